// Windows file plumbing of the archiver: code-page conversion, long paths, the archive and
// source files behind the core's stream interfaces, temporary files.
#pragma once
#include <windows.h>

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
  bool Close();

 private:
  HANDLE file_;
};

class WinFileSource final : public lzh::RewindableSource {
 public:
  explicit WinFileSource(HANDLE file) : file_(file) {}
  ~WinFileSource() override;
  std::size_t Read(std::uint8_t* buffer, std::size_t size) override;
  bool Failed() const override { return failed_; }
  bool Rewind() override;

 private:
  HANDLE file_;
  bool failed_ = false;
};

HANDLE OpenForReading(const std::wstring& path);

// Creates a new file "<folder>\LHTMP<hex><extension>" that did not exist before.
struct TempFile {
  std::wstring path;
  HANDLE handle = INVALID_HANDLE_VALUE;
};
std::optional<TempFile> CreateTempFile(const std::wstring& folder, const wchar_t* extension);

// Puts `temp` in place of `target` in one step (same folder or volume).
bool ReplaceWith(const std::wstring& temp, const std::wstring& target);

}  // namespace unlha
