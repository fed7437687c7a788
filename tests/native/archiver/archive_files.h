// Host-side file plumbing for the LZH core in tests: archives and sources as stdio files, a
// folder tree as the source of items, and running lhasa.
#pragma once
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "lzh_archive.h"

namespace lzhtest {

namespace fs = std::filesystem;

class FileArchiveOutput final : public lzh::ArchiveOutput {
 public:
  explicit FileArchiveOutput(const fs::path& path) : file_(std::fopen(path.c_str(), "w+b")) {}
  ~FileArchiveOutput() { Close(); }
  bool ok() const { return file_ != nullptr; }
  bool Close() {
    bool ok = file_ && std::fclose(file_) == 0;
    file_ = nullptr;
    return ok;
  }
  bool Write(const std::uint8_t* data, std::size_t size) override {
    return std::fwrite(data, 1, size, file_) == size;
  }
  std::uint64_t Position() override { return static_cast<std::uint64_t>(std::ftell(file_)); }
  bool Seek(std::uint64_t position) override { return std::fseek(file_, static_cast<long>(position), SEEK_SET) == 0; }
  bool TruncateHere() override;

 private:
  std::FILE* file_;
};

class FileSource final : public lzh::RewindableSource {
 public:
  explicit FileSource(const fs::path& path) : file_(std::fopen(path.c_str(), "rb")) {}
  ~FileSource() override {
    if (file_) std::fclose(file_);
  }
  bool ok() const { return file_ != nullptr; }
  std::size_t Read(std::uint8_t* buffer, std::size_t size) override { return std::fread(buffer, 1, size, file_); }
  bool Failed() const override { return std::ferror(file_) != 0; }
  std::uint64_t Available() override {
    const long here = std::ftell(file_);
    if (here < 0 || std::fseek(file_, 0, SEEK_END) != 0) return 0;
    const long end = std::ftell(file_);
    std::fseek(file_, here, SEEK_SET);
    return end >= here ? static_cast<std::uint64_t>(end - here) : 0;
  }
  bool Rewind() override { return std::fseek(file_, 0, SEEK_SET) == 0; }

 private:
  std::FILE* file_;
};

// Items are paths relative to `base` written with '/' (bytes as they are on the host).
class FolderOpener final : public lzh::SourceOpener {
 public:
  explicit FolderOpener(fs::path base) : base_(std::move(base)) {}
  std::unique_ptr<lzh::RewindableSource> Open(const lzh::SourceItem& item) override;
  lzh::SourceItem Item(const std::string& storedPath) const;

 private:
  fs::path base_;
};

// Builds or extends `archive` from the '/'-separated paths below `base` (comment "BASE").
lzh::ArchiveError AddToArchive(const fs::path& archive, const fs::path& base, const std::vector<std::string>& paths);

void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> ReadFile(const fs::path& path);

// Runs a shell command; returns its exit status and what it printed.
int RunCommand(const std::string& command, std::string* output = nullptr);

// A fresh folder below the system temp folder, removed again by the destructor.
class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

}  // namespace lzhtest
