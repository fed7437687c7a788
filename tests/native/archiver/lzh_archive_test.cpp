// Headers and archive updates of the LZH core, read back by our own reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "archive_files.h"
#include "crc16.h"
#include "lzh_header.h"
#include "lzh_header_write.h"

namespace {

using lzhtest::Sandbox;
using Bytes = std::vector<std::uint8_t>;

struct HeaderCase {
  const char* name;
  lzh::EntryMeta meta;
};

lzh::EntryMeta Meta(lzh::Method method, std::vector<std::string> path, std::uint64_t packed, std::uint64_t original) {
  lzh::EntryMeta meta;
  meta.method = method;
  meta.path = std::move(path);
  meta.packedSize = packed;
  meta.originalSize = original;
  meta.dataCrc = 0x1234;
  meta.unixTime = 1700000000;
  meta.attributes = 0x21;
  meta.times = lzh::FileTimes{1, 2, 3};
  return meta;
}

// Every field comes back, sizes above 4 GiB included, and the header CRC and pad rule hold.
TEST(LzhHeader, WritesWhatTheReaderReadsBack) {
  std::vector<HeaderCase> cases = {
      {"plain", Meta(lzh::Method::kLh5, {"readme.txt"}, 10, 20)},
      {"nested", Meta(lzh::Method::kStored, {"data", "2024", "x.dat"}, 5, 5)},
      // Shift-JIS with 0x5C trail bytes (ソ, 表): must not be taken for separators.
      {"sjis", Meta(lzh::Method::kLh5, {"\x83\x5C\x83\x74\x83\x67", "\x95\x5C.txt"}, 1, 2)},
      {"large", Meta(lzh::Method::kLh5, {"big.bin"}, 5000000000ull, 6000000000ull)},
      {"directory", Meta(lzh::Method::kDirectory, {"sub", "deeper"}, 0, 0)},
  };
  cases.back().meta.dataCrc = 0;
  cases[0].meta.comment = "C:\\Varnel\\";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes header;
    ASSERT_TRUE(lzh::BuildLevel2Header(c.meta, header));
    EXPECT_NE(header.size() & 0xFF, 0u);
    lzh::HeaderInfo info;
    ASSERT_EQ(lzh::ParseLevel2Header(header.data(), header.size(), info), lzh::HeaderStatus::kOk);
    EXPECT_EQ(info.method, c.meta.method);
    EXPECT_EQ(info.packedSize, c.meta.packedSize);
    EXPECT_EQ(info.originalSize, c.meta.originalSize);
    EXPECT_EQ(info.dataCrc, c.meta.dataCrc);
    EXPECT_EQ(info.unixTime, c.meta.unixTime);
    EXPECT_EQ(info.attributes, 0x21);
    EXPECT_EQ(info.lastWriteTime, 2u);
    EXPECT_EQ(lzh::EntryPath(info), c.meta.path);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.comment), info.commentSize), c.meta.comment);
    EXPECT_EQ(header[19], 0x20);
    EXPECT_EQ(header[20], 2);
    EXPECT_EQ(header[23], 'M');
  }
}

// A header whose total would end in 0x00 gets one pad byte; one that would not, none.
TEST(LzhHeader, PadsOnlyWhenTheSizeEndsInZero) {
  for (std::size_t nameLength = 1; nameLength < 600; ++nameLength) {
    Bytes header;
    ASSERT_TRUE(lzh::BuildLevel2Header(Meta(lzh::Method::kStored, {std::string(nameLength, 'n')}, 0, 0), header));
    lzh::HeaderInfo info;
    ASSERT_EQ(lzh::ParseLevel2Header(header.data(), header.size(), info), lzh::HeaderStatus::kOk);
    ASSERT_NE(header[0], 0) << nameLength;
  }
}

TEST(LzhHeader, DetectsDamage) {
  Bytes header;
  ASSERT_TRUE(lzh::BuildLevel2Header(Meta(lzh::Method::kLh5, {"dir", "file.txt"}, 10, 20), header));
  lzh::HeaderInfo info;
  for (std::size_t i = 2; i < header.size(); ++i) {
    Bytes damaged = header;
    damaged[i] ^= 0x01;
    EXPECT_NE(lzh::ParseLevel2Header(damaged.data(), damaged.size(), info), lzh::HeaderStatus::kOk) << i;
  }
  EXPECT_EQ(lzh::ParseLevel2Header(header.data(), header.size() - 1, info), lzh::HeaderStatus::kBroken);
}

TEST(LzhHeader, RefusesFieldsTooLongForReaders) {
  Bytes header;
  EXPECT_FALSE(lzh::BuildLevel2Header(Meta(lzh::Method::kLh5, {std::string(5000, 'n')}, 1, 1), header));
  EXPECT_FALSE(lzh::BuildLevel2Header(Meta(lzh::Method::kLh5, {}, 1, 1), header));
}

// 0xFF separates directories in a level-2 header: a name holding it is refused when written and
// is damage when read, never split into folders.
TEST(LzhHeader, ANameHolding0xFFIsRefusedAndReadAsDamage) {
  Bytes header;
  EXPECT_FALSE(lzh::BuildLevel2Header(Meta(lzh::Method::kLh5, {"caf\xFF", "x.txt"}, 1, 1), header));
  EXPECT_FALSE(lzh::BuildLevel2Header(Meta(lzh::Method::kLh5, {"a\xFF" "b.txt"}, 1, 1), header));
  EXPECT_FALSE(lzh::BuildLevel2Header(Meta(lzh::Method::kDirectory, {"sub", "\xFF"}, 0, 0), header));

  ASSERT_TRUE(lzh::BuildLevel2Header(Meta(lzh::Method::kLh5, {"dir", "aZb.txt"}, 10, 20), header));
  lzh::HeaderInfo info;
  ASSERT_EQ(lzh::ParseLevel2Header(header.data(), header.size(), info), lzh::HeaderStatus::kOk);
  // The same header with 0xFF in the name and a CRC that matches again.
  Bytes damaged = header;
  const auto z = std::find(damaged.begin() + 26, damaged.end(), 'Z');
  ASSERT_NE(z, damaged.end());
  *z = 0xFF;
  ASSERT_EQ(damaged[26], 0x00);  // the CRC header comes first: its body is at 27
  damaged[27] = damaged[28] = 0;
  const std::uint16_t crc = lzh::UpdateCrc16(0, damaged.data(), damaged.size());
  damaged[27] = static_cast<std::uint8_t>(crc);
  damaged[28] = static_cast<std::uint8_t>(crc >> 8);
  EXPECT_EQ(lzh::ParseLevel2Header(damaged.data(), damaged.size(), info), lzh::HeaderStatus::kBroken);
}

// Nothing is written when one of the items cannot be stored: not the entries before it, not
// those of an existing archive.
TEST(LzhArchive, AnItemNamedWith0xFFLeavesTheOutputEmpty) {
  Sandbox box;
  auto base = box.path() / "base";
  lzhtest::WriteFile(base / "a.txt", Bytes(100, 'a'));
  lzhtest::WriteFile(base / "caf\xFF.txt", Bytes(10, 'c'));
  auto archive = box.path() / "w.lzh";
  ASSERT_EQ(lzhtest::AddToArchive(archive, base, {"a.txt"}), lzh::ArchiveError::kNone);
  const Bytes before = lzhtest::ReadFile(archive);

  lzhtest::FolderOpener opener(base);
  std::vector<lzh::SourceItem> items = {opener.Item("a.txt"), opener.Item("caf\xFF.txt")};
  auto written = box.path() / "out.lzh";
  {
    lzhtest::FileArchiveOutput out(written);
    lzhtest::FileSource existing(archive);
    EXPECT_EQ(lzh::UpdateArchive(&existing, out, items, opener, "", [](const auto& a, const auto& b) { return a == b; }),
              lzh::ArchiveError::kBadName);
    out.Close();
  }
  EXPECT_TRUE(lzhtest::ReadFile(written).empty());
  EXPECT_EQ(lzhtest::AddToArchive(archive, base, {"caf\xFF.txt"}), lzh::ArchiveError::kBadName);
  EXPECT_EQ(lzhtest::ReadFile(archive), before);
}

// Bytes of an archive of a.txt and b.txt with the second entry replaced by `entry`.
Bytes WithSecondEntry(const Bytes& archive, const Bytes& entry) {
  const std::size_t firstSize = archive[0] | (archive[1] << 8);
  lzh::HeaderInfo info;
  EXPECT_EQ(lzh::ParseLevel2Header(archive.data(), firstSize, info), lzh::HeaderStatus::kOk);
  const std::size_t second = firstSize + static_cast<std::size_t>(info.packedSize);
  Bytes out(archive.begin(), archive.begin() + static_cast<long>(second));
  out.insert(out.end(), entry.begin(), entry.end());
  return out;
}

// A crafted size can send no reader outside the file or back to an earlier header: every size a
// header gives is checked against the bytes the source still holds.
TEST(LzhArchive, HeaderSizesAreCheckedAgainstWhatTheSourceHolds) {
  Sandbox box;
  auto base = box.path() / "base";
  lzhtest::WriteFile(base / "a.txt", Bytes(3000, 'a'));
  lzhtest::WriteFile(base / "b.txt", Bytes(10, 'b'));
  auto archive = box.path() / "w.lzh";
  ASSERT_EQ(lzhtest::AddToArchive(archive, base, {"a.txt", "b.txt"}), lzh::ArchiveError::kNone);
  const Bytes good = lzhtest::ReadFile(archive);

  auto entry = [](std::uint64_t packed, std::uint64_t original, std::size_t dataBytes) {
    lzh::EntryMeta meta = Meta(lzh::Method::kLh5, {"crafted.bin"}, 0, original);
    meta.largeSizes = true;  // the header's length does not depend on the values
    Bytes header;
    EXPECT_TRUE(lzh::BuildLevel2Header(meta, header));
    // A negative packed size (mod 2^64) leads from the data back to this header's first byte.
    meta.packedSize = packed != 0 ? packed : ~std::uint64_t{0} - header.size() + 1;
    EXPECT_TRUE(lzh::BuildLevel2Header(meta, header));
    header.insert(header.end(), dataBytes, 0x5A);
    header.push_back(0);
    return header;
  };
  const Bytes wrapping = WithSecondEntry(good, entry(0, 0, 0));
  const Bytes pastTheEnd = WithSecondEntry(good, entry(1000000, 10, 40));
  const Bytes headerCut(wrapping.begin(), wrapping.end() - 20);
  struct Case {
    const char* name;
    const Bytes& bytes;
  };
  for (const Case& c : {Case{"packed size wrapping to its own header", wrapping}, Case{"packed data past the end", pastTheEnd},
                        Case{"header cut off by the end", headerCut}}) {
    SCOPED_TRACE(c.name);
    lzhtest::WriteFile(archive, c.bytes);
    struct NullSink final : lzh::ByteSink {
      bool Write(const std::uint8_t*, std::size_t) override { return true; }
    } sink;
    for (bool verify : {false, true}) {
      lzhtest::FileSource source(archive);
      EXPECT_EQ(lzh::CopyCheckedArchive(source, sink, verify), lzh::ArchiveError::kHeaderBroken) << verify;
    }
    // The reader itself, given what follows the second header's first byte.
    const std::size_t second = WithSecondEntry(good, {}).size();
    struct Memory {
      const Bytes* bytes;
      std::size_t pos;
      static std::size_t Read(void* context, std::uint8_t* buffer, std::size_t size) {
        auto* m = static_cast<Memory*>(context);
        const std::size_t n = std::min(size, m->bytes->size() - m->pos);
        std::memcpy(buffer, m->bytes->data() + m->pos, n);
        m->pos += n;
        return n;
      }
    } memory{&c.bytes, second};
    Bytes buffer(lzh::kMaxHeaderSize + 1);
    lzh::HeaderInfo info;
    EXPECT_EQ(lzh::ReadNextHeader(&Memory::Read, &memory, buffer.data(), info, c.bytes.size() - second),
              lzh::HeaderStatus::kBroken);
  }
}

struct Entry {
  lzh::PathComponents path;
  lzh::Method method;
  Bytes data;
};

// Our own reader over a whole archive, decoding every entry.
std::vector<Entry> ReadArchive(const lzhtest::fs::path& archive) {
  lzhtest::FileSource source(archive);
  struct Capture final : lzh::ByteSink {
    bool Write(const std::uint8_t*, std::size_t) override { return true; }
  } sink;
  EXPECT_EQ(lzh::CopyCheckedArchive(source, sink, true), lzh::ArchiveError::kNone);
  std::vector<Entry> entries;
  Bytes bytes = lzhtest::ReadFile(archive);
  std::size_t pos = 0;
  while (pos < bytes.size() && bytes[pos] != 0) {
    lzh::HeaderInfo info;
    std::size_t size = bytes[pos] | (bytes[pos + 1] << 8);
    EXPECT_EQ(lzh::ParseLevel2Header(&bytes[pos], size, info), lzh::HeaderStatus::kOk);
    entries.push_back({lzh::EntryPath(info), info.method, {}});
    pos += size + info.packedSize;
  }
  return entries;
}

// A second add keeps the other entries and replaces the one of the same name.
TEST(LzhArchive, SecondAddReplacesSameNameAndKeepsOthers) {
  Sandbox box;
  auto base = box.path() / "base";
  lzhtest::WriteFile(base / "a.txt", Bytes(100, 'a'));
  lzhtest::WriteFile(base / "sub/b.txt", Bytes(5000, 'b'));
  auto archive = box.path() / "w.lzh";
  ASSERT_EQ(lzhtest::AddToArchive(archive, base, {"a.txt", "sub/b.txt"}), lzh::ArchiveError::kNone);
  lzhtest::WriteFile(base / "a.txt", Bytes(7, 'A'));
  lzhtest::WriteFile(base / "c.bin", {});
  ASSERT_EQ(lzhtest::AddToArchive(archive, base, {"a.txt", "c.bin"}), lzh::ArchiveError::kNone);
  auto entries = ReadArchive(archive);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].path, (lzh::PathComponents{"sub", "b.txt"}));
  EXPECT_EQ(entries[0].method, lzh::Method::kLh5);
  EXPECT_EQ(entries[1].path, (lzh::PathComponents{"a.txt"}));
  EXPECT_EQ(entries[2].path, (lzh::PathComponents{"c.bin"}));
  EXPECT_EQ(entries[2].method, lzh::Method::kStored);  // empty
}

// What sits under the archive's name must be an archive of ours, or it is left alone.
TEST(LzhArchive, RefusesToExtendWhatIsNoArchive) {
  Sandbox box;
  auto base = box.path() / "base";
  lzhtest::WriteFile(base / "a.txt", Bytes(10, 'a'));
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', ' ', 'a', 'n', 'd', ' ', 'm', 'o', 'r', 'e', ' ', 't', 'e', 'x', 't', ' ', '.'}},
      {"empty file", Bytes{}},
      {"zero byte then data", Bytes{0, 1, 2, 3}},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    auto archive = box.path() / "x.lzh";
    lzhtest::WriteFile(archive, bytes);
    EXPECT_EQ(lzhtest::AddToArchive(archive, base, {"a.txt"}), lzh::ArchiveError::kNotArchive);
    EXPECT_EQ(lzhtest::ReadFile(archive), bytes);
  }
}

// Damage to an archive is reported by the check that runs before a self-extractor is built.
TEST(LzhArchive, CheckedCopyReportsDamage) {
  Sandbox box;
  auto base = box.path() / "base";
  Bytes text;
  for (int i = 0; i < 20000; ++i) text.push_back(static_cast<std::uint8_t>('a' + (i * 7 + i / 13) % 26));
  lzhtest::WriteFile(base / "t.txt", text);
  auto archive = box.path() / "w.lzh";
  ASSERT_EQ(lzhtest::AddToArchive(archive, base, {"t.txt"}), lzh::ArchiveError::kNone);
  const Bytes good = lzhtest::ReadFile(archive);
  struct NullSink final : lzh::ByteSink {
    bool Write(const std::uint8_t*, std::size_t) override { return true; }
  } sink;
  auto check = [&](const Bytes& bytes) {
    lzhtest::WriteFile(archive, bytes);
    lzhtest::FileSource source(archive);
    return lzh::CopyCheckedArchive(source, sink, true);
  };
  EXPECT_EQ(check(good), lzh::ArchiveError::kNone);
  Bytes dataFlip = good;
  dataFlip[good.size() / 2] ^= 0x10;
  EXPECT_EQ(check(dataFlip), lzh::ArchiveError::kDataCrc);
  Bytes headerFlip = good;
  headerFlip[30] ^= 0x10;
  EXPECT_EQ(check(headerFlip), lzh::ArchiveError::kNotArchive);
  Bytes truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  EXPECT_NE(check(truncated), lzh::ArchiveError::kNone);
}

}  // namespace
