// Benchmark driver: packs the files below a folder into one LZH archive with our core, the way
// UNLHA32.DLL does (one -lh5- entry per file, stored when compressing does not help).
//   lzhpack ARCHIVE FOLDER
#include <cstdio>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include "lzh_archive.h"

namespace fs = std::filesystem;

namespace {

class Output final : public lzh::ArchiveOutput {
 public:
  explicit Output(std::FILE* f) : f_(f) {}
  bool Write(const std::uint8_t* d, std::size_t n) override { return std::fwrite(d, 1, n, f_) == n; }
  std::uint64_t Position() override { return static_cast<std::uint64_t>(ftello(f_)); }
  bool Seek(std::uint64_t p) override { return fseeko(f_, static_cast<off_t>(p), SEEK_SET) == 0; }
  // The flush comes first because ftruncate works on the descriptor: bytes still in the stdio
  // buffer would otherwise be written after the cut. The new end is the current position, not the
  // highest one written.
  bool TruncateHere() override { return std::fflush(f_) == 0 && ftruncate(fileno(f_), ftello(f_)) == 0; }

 private:
  std::FILE* f_;
};

// Owns its FILE and closes it on destruction, unlike Output, whose FILE main closes after the
// update.
class Source final : public lzh::RewindableSource {
 public:
  explicit Source(std::FILE* f) : f_(f) {}
  ~Source() override { std::fclose(f_); }
  std::size_t Read(std::uint8_t* b, std::size_t n) override { return std::fread(b, 1, n, f_); }
  // Read returns a short count both at the end and on an error; this tells the two apart.
  bool Failed() const override { return std::ferror(f_) != 0; }
  // fseek clears the end-of-file mark but not the error mark, so Failed stays true after a rewind.
  bool Rewind() override { return std::fseek(f_, 0, SEEK_SET) == 0; }

 private:
  std::FILE* f_;
};

class Opener final : public lzh::SourceOpener {
 public:
  explicit Opener(fs::path base) : base_(std::move(base)) {}
  // Rebuilds the path from the components main stored, and returns null when the file cannot be
  // opened.
  std::unique_ptr<lzh::RewindableSource> Open(const lzh::SourceItem& item) override {
    fs::path p = base_;
    for (const auto& c : item.storedPath) p /= c;
    std::FILE* f = std::fopen(p.c_str(), "rb");
    return f ? std::make_unique<Source>(f) : nullptr;
  }

 private:
  fs::path base_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: lzhpack ARCHIVE FOLDER\n");
    return 2;
  }
  const fs::path base = argv[2];
  std::vector<lzh::SourceItem> items;
  for (const auto& e : fs::recursive_directory_iterator(base)) {
    if (!e.is_regular_file()) continue;
    lzh::SourceItem item;
    // Stored relative to FOLDER, one element per level: FOLDER/a/b.txt becomes "a", "b.txt".
    for (const auto& c : fs::relative(e.path(), base)) item.storedPath.push_back(c.string());
    item.size = e.file_size();
    item.attributes = 0x20;
    items.push_back(item);
  }
  // The list is complete before this creates the archive, so a new archive inside FOLDER does not
  // list itself.
  std::FILE* f = std::fopen(argv[1], "w+b");
  if (!f) return 1;
  Output out(f);
  Opener opener(base);
  lzh::ArchiveError error = lzh::UpdateArchive(nullptr, out, items, opener, "", [](const auto& a, const auto& b) { return a == b; });
  std::fclose(f);
  return error == lzh::ArchiveError::kNone ? 0 : 1;
}
