#include "archive_files.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <random>

namespace lzhtest {

bool FileArchiveOutput::TruncateHere() {
  long position = std::ftell(file_);
  return std::fflush(file_) == 0 && ftruncate(fileno(file_), position) == 0;
}

namespace {
fs::path HostPath(const fs::path& base, const lzh::PathComponents& storedPath) {
  fs::path path = base;
  for (const auto& part : storedPath) path /= part;
  return path;
}

// "a/b/c" as components (test paths use '/' and never contain it inside a name).
lzh::PathComponents Split(const std::string& path) {
  lzh::PathComponents parts;
  std::string part;
  for (char c : path) {
    if (c == '/') {
      parts.push_back(part);
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  parts.push_back(part);
  return parts;
}
}  // namespace

std::unique_ptr<lzh::RewindableSource> FolderOpener::Open(const lzh::SourceItem& item) {
  auto source = std::make_unique<FileSource>(HostPath(base_, item.storedPath));
  if (!source->ok()) return nullptr;
  return source;
}

lzh::SourceItem FolderOpener::Item(const std::string& storedPath) const {
  lzh::SourceItem item;
  item.storedPath = Split(storedPath);
  const fs::path full = HostPath(base_, item.storedPath);
  item.isDirectory = fs::is_directory(full);
  item.size = item.isDirectory ? 0 : fs::file_size(full);
  item.attributes = item.isDirectory ? 0x10 : 0x20;
  item.times.lastWrite = item.times.creation = item.times.lastAccess = 133000000000000000ull;  // in 2022
  return item;
}

lzh::ArchiveError AddToArchive(const fs::path& archive, const fs::path& base, const std::vector<std::string>& paths) {
  FolderOpener opener(base);
  std::vector<lzh::SourceItem> items;
  for (const auto& p : paths) items.push_back(opener.Item(p));
  fs::path temp = archive;
  temp += ".tmp";
  lzh::ArchiveError error;
  {
    FileArchiveOutput out(temp);
    std::unique_ptr<FileSource> existing;
    if (fs::exists(archive)) existing = std::make_unique<FileSource>(archive);
    error = lzh::UpdateArchive(existing.get(), out, items, opener, "BASE", [](const lzh::PathComponents& a, const lzh::PathComponents& b) {
      return a == b;
    });
    if (!out.Close() && error == lzh::ArchiveError::kNone) error = lzh::ArchiveError::kWrite;
  }
  if (error == lzh::ArchiveError::kNone)
    fs::rename(temp, archive);
  else
    fs::remove(temp);
  return error;
}

void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

int RunCommand(const std::string& command, std::string* output) {
  std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return -1;
  std::string text;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  int status = pclose(pipe);
  if (output) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Sandbox::Sandbox() {
  std::random_device rd;
  path_ = fs::temp_directory_path() / ("lzhtest-" + std::to_string(rd()));
  fs::create_directories(path_);
}

Sandbox::~Sandbox() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

}  // namespace lzhtest
