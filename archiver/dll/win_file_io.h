// Windows file plumbing of the archiver: code-page conversion, long paths, the archive and
// source files behind the core's stream interfaces, temporary files.
#pragma once
#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "lzh_archive.h"

namespace unlha {

std::wstring FromAnsi(const std::string& text);
// Nothing when the text has a character the ANSI code page cannot express.
std::optional<std::string> ToAnsiExact(const std::wstring& text);

// The absolute form of `path` with the \\?\ prefix, so paths beyond MAX_PATH work.
std::wstring ExtendedPath(const std::wstring& path);

class WinArchiveOutput final : public lzh::ArchiveOutput {
 public:
  explicit WinArchiveOutput(HANDLE file) : file_(file) {}
  ~WinArchiveOutput() { Close(); }
  bool Write(const std::uint8_t* data, std::size_t size) override;
  std::uint64_t Position() override;
  bool Seek(std::uint64_t position) override;
  bool TruncateHere() override;
  // Puts what was written on the disk before the call reports success.
  bool Flush() { return FlushFileBuffers(file_) != 0; }
  bool Close();
  HANDLE handle() const { return file_; }

 private:
  HANDLE file_;
};

// An existing archive opened to be appended to: its headers read and its entries skipped, then
// written from its end marker on.
class WinArchiveFile final : public lzh::ArchiveOutput, public lzh::SkippableSource {
 public:
  explicit WinArchiveFile(HANDLE file) : output_(file), file_(file) {}
  std::size_t Read(std::uint8_t* buffer, std::size_t size) override;
  bool Failed() const override { return failed_; }
  std::uint64_t Available() override;
  bool Skip(std::uint64_t bytes) override;
  bool Write(const std::uint8_t* data, std::size_t size) override { return output_.Write(data, size); }
  std::uint64_t Position() override { return output_.Position(); }
  bool Seek(std::uint64_t position) override { return output_.Seek(position); }
  bool TruncateHere() override { return output_.TruncateHere(); }
  // Not flushed to the disk: the work archive lives until the convert, whose program is.
  bool Close() { return output_.Close(); }

 private:
  WinArchiveOutput output_;  // owns the handle
  HANDLE file_;
  bool failed_ = false;
};

class WinFileSource final : public lzh::RewindableSource {
 public:
  explicit WinFileSource(HANDLE file) : file_(file) {}
  ~WinFileSource() override;
  std::size_t Read(std::uint8_t* buffer, std::size_t size) override;
  bool Failed() const override { return failed_; }
  std::uint64_t Available() override;
  bool Rewind() override;

 private:
  HANDLE file_;
  bool failed_ = false;
};

HANDLE OpenForReading(const std::wstring& path);

// The name of this process's temporaries: "LHTMP" + process id (8 upper-case hex digits) + "-",
// so that a caller cleaning up after a failed call can remove its own and no one else's.
std::wstring TempNamePrefix();

// A new file "<folder>\LHTMP<pid>-<4 hex digits><extension>" that did not exist before. Closed
// and deleted when the object goes, whatever way the call ends, unless Keep() was called after
// it was put in place.
class TempFile {
 public:
  static std::unique_ptr<TempFile> Create(const std::wstring& folder, const wchar_t* extension);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::wstring& path() const { return path_; }
  HANDLE handle() const { return handle_; }
  // The handle now belongs to a writer that closes it.
  HANDLE Release();
  void Keep() { keep_ = true; }

 private:
  TempFile(std::wstring path, HANDLE handle) : path_(std::move(path)), handle_(handle) {}
  std::wstring path_;
  HANDLE handle_;
  bool keep_ = false;
};

// Puts `temp` in place of `target` in one step (same folder or volume).
bool ReplaceWith(const std::wstring& temp, const std::wstring& target);

}  // namespace unlha
