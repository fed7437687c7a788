// Writes the seed archives of the LZH fuzz targets with our own writer: stored and -lh5- entries,
// folders, Shift-JIS names, a comment, 64-bit size fields, an empty file, several blocks, and an
// archive updated in place of an entry. Usage: fuzz_lzh_seedgen OUTPUT_FOLDER
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "crc16.h"
#include "lzh_archive.h"
#include "lzh_header_write.h"
#include "lzh_memory.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Opener final : lzh::SourceOpener {
  std::vector<Bytes> contents;  // by item index
  std::vector<lzh::SourceItem>* items = nullptr;
  std::unique_ptr<lzh::RewindableSource> Open(const lzh::SourceItem& item) override {
    const auto index = static_cast<std::size_t>(&item - items->data());
    return std::make_unique<fuzzlzh::MemorySource>(contents[index].data(), contents[index].size());
  }
};

struct File {
  std::vector<std::string> path;
  Bytes content;
  bool folder = false;
};

Bytes Text(std::size_t size) {
  static const std::string line = "COPY=$DP\\DATA\\CODES.DAT,$I\\CODES.DAT ; Varnel 5.20\r\n";
  Bytes out;
  for (std::size_t i = 0; out.size() < size; ++i) out.push_back(static_cast<std::uint8_t>(line[i % line.size()] + (i / 997) % 3));
  return out;
}

Bytes Random(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes out(size);
  for (auto& b : out) b = static_cast<std::uint8_t>(random());
  return out;
}

Bytes Archive(const std::vector<File>& files, const Bytes* existing = nullptr, const std::string& comment = "") {
  std::vector<lzh::SourceItem> items;
  Opener opener;
  for (const File& f : files) {
    lzh::SourceItem item;
    item.storedPath = f.path;
    item.isDirectory = f.folder;
    item.size = f.content.size();
    item.attributes = f.folder ? 0x10 : 0x20;
    item.times.lastWrite = lzh::FileTimeFromUnixTime(1767225600);
    items.push_back(item);
    opener.contents.push_back(f.content);
  }
  opener.items = &items;
  fuzzlzh::MemoryOutput out;
  std::unique_ptr<fuzzlzh::MemorySource> in;
  if (existing) in = std::make_unique<fuzzlzh::MemorySource>(existing->data(), existing->size());
  const auto error = lzh::UpdateArchive(in.get(), out, items, opener, comment,
                                        [](const lzh::PathComponents& a, const lzh::PathComponents& b) { return a == b; });
  if (error != lzh::ArchiveError::kNone) {
    std::fprintf(stderr, "seed archive not written (error %d)\n", static_cast<int>(error));
    std::exit(1);
  }
  return out.bytes;
}

// A stored entry whose header carries the 64-bit size field, as entries over 4 GiB have.
Bytes LargeSizeFields() {
  const Bytes content = Text(300);
  lzh::EntryMeta meta;
  meta.method = lzh::Method::kStored;
  meta.packedSize = meta.originalSize = content.size();
  meta.dataCrc = lzh::UpdateCrc16(0, content.data(), content.size());
  meta.path = {"BIG", "HUGE.DAT"};
  meta.attributes = 0x20;
  meta.times = lzh::FileTimes{1, 2, 3};
  meta.largeSizes = true;
  Bytes out;
  if (!lzh::BuildLevel2Header(meta, out)) std::exit(1);
  out.insert(out.end(), content.begin(), content.end());
  out.push_back(0);
  return out;
}

void Save(const std::string& folder, const std::string& name, const Bytes& bytes) {
  std::ofstream(folder + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                             static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  const std::string sjisName = "\x83\x66\x81\x5B\x83\x5E.TXT";  // データ.TXT
  const std::string sjisFolder = "\x95\xDB\x8C\xAF";             // 保険 (second byte 0x5C-free)
  Save(dir, "text_lh5.lzh", Archive({{{"README.TXT"}, Text(8000)}}));
  Save(dir, "random_stored.lzh", Archive({{{"CODES.DAT"}, Random(2000, 7)}}));
  Save(dir, "empty_file.lzh", Archive({{{"EMPTY.DAT"}, {}}}));
  Save(dir, "tree_sjis.lzh",
       Archive({{{"DATA"}, {}, true},
                {{"DATA", "SUB"}, {}, true},
                {{"DATA", "SUB", sjisName}, Text(700)},
                {{sjisFolder, "\x83\x5C.DAT"}, Random(64, 3)},  // ソ: trail byte 0x5C is '\'
                {{"VARNEL.CFG"}, Text(120)}},
               nullptr, "C:\\VARNEL\\"));
  Save(dir, "large_size_fields.lzh", LargeSizeFields());
  Bytes many = Random(30000, 11);
  const Bytes text = Text(130000);
  many.insert(many.end(), text.begin(), text.end());
  Save(dir, "blocks_lh5.lzh", Archive({{{"MIXED.BIN"}, many}}));
  const Bytes first = Archive({{{"A.TXT"}, Text(500)}, {{"B.TXT"}, Text(900)}});
  Save(dir, "updated.lzh", Archive({{{"A.TXT"}, Random(300, 5)}}, &first));
  return 0;
}
