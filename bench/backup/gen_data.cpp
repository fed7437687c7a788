// Writes a product data folder of about SIZE_MB MiB for the backup benchmark, the same bytes on
// every run (each file's content depends only on its kind and number):
//   gen_data FOLDER SIZE_MB            the mixed folder
//   gen_data FOLDER SIZE_MB onefile    one database-like file
//   gen_data FOLDER manyfiles COUNT    two sets of COUNT small files
// Folders, one backup entry each: DB (database files of 8 KiB pages of fixed records), LEDGER (CSV
// exports), LOGS (program logs), DOCS (Shift-JIS documents), IMAGES and SCANS (already-compressed
// pictures: a JPEG header and incompressible bytes), FORMS (many small templates); a few *.CFG
// files at the top. File names are ASCII so every tool compared stores them alike.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Rng {
  std::uint64_t s;
  explicit Rng(std::uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
  std::uint64_t Next() {  // splitmix64
    std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(Next() % n); }
  // Sizes spread over orders of magnitude, as file sizes are.
  std::size_t LogUniform(double lo, double hi) { return static_cast<std::size_t>(lo * std::pow(hi / lo, (Next() >> 11) * 0x1p-53)); }
};

// Shift-JIS names and phrases (bytes as CP932 writes them), so text compresses like Japanese data.
const char* const kNames[] = {
    "\x8e\x52\x93\x63\x20\x91\xbe\x98\x59", "\x8d\xb2\x93\xa1\x20\x89\xd4\x8e\x71", "\x93\x63\x92\x86\x20\x88\xea\x98\x59",
    "\x97\xe9\x96\xd8\x20\x8f\x83", "\x8d\x82\x8b\xb4\x20\x8b\x9e\x8e\x71", "\x88\xc9\x93\xa1\x20\x90\xb3",
    "\x93\x6e\x95\xd3\x20\x97\x54\x89\xee", "\x8f\xac\x97\xd1\x20\x8d\x4e\x88\xea", "\x89\xc1\x93\xa1\x20\x90\x5e\x94\xfc",
    "\x8b\x67\x93\x63\x20\x8f\x7c\x89\xee"};
const char* const kPhrases[] = {
    "\x94\xed\x95\xdb\x8c\xaf\x8e\xd2\x82\xcc\x8e\x91\x8a\x69\x82\xcc\x8e\xe6\x93\xbe\x8b\x79\x82\xd1\x91\x72\x8e\xb8\x82\xc9\x8a\xd6\x82\xb7\x82\xe9\x8e\x96\x96\xb1\x82\xf0\x92\xe8\x82\xdf\x82\xe9\x81\x42",
    "\x95\xdb\x8c\xaf\x97\xbf\x82\xcc\x8e\x5a\x92\xe8\x82\xcd\x81\x41\x91\x4f\x94\x4e\x93\x78\x82\xcc\x8f\x8a\x93\xbe\x82\xc9\x82\xe6\x82\xe8\x8d\x73\x82\xa4\x81\x42",
    "\x90\x5c\x90\xbf\x8f\x91\x82\xcd\x81\x41\x8e\x73\x8b\xe6\x92\xac\x91\xba\x82\xcc\x91\x8b\x8c\xfb\x82\xc9\x92\xf1\x8f\x6f\x82\xb7\x82\xe9\x82\xb1\x82\xc6\x81\x42",
    "\x8b\x8b\x95\x74\x82\xcc\x8a\x7a\x82\xcd\x81\x41\x95\xca\x95\x5c\x82\xcc\x82\xc6\x82\xa8\x82\xe8\x82\xc6\x82\xb7\x82\xe9\x81\x42",
};
const char* const kLogMessages[] = {
    "INFO  session opened by terminal", "INFO  record updated", "WARN  lock wait exceeded 500 ms, retrying",
    "INFO  batch export finished", "ERROR connection reset by peer; reconnecting", "INFO  print job queued",
};

class Writer {
 public:
  explicit Writer(const std::string& path) : f_(std::fopen(path.c_str(), "wb")) {
    if (!f_) Fail(path);
    path_ = path;
  }
  ~Writer() {
    if (std::fclose(f_) != 0) Fail(path_);
  }
  void Put(const void* p, std::size_t n) {
    if (std::fwrite(p, 1, n, f_) != n) Fail(path_);
    written += n;
  }
  void Put(const std::string& s) { Put(s.data(), s.size()); }
  std::size_t written = 0;

 private:
  [[noreturn]] static void Fail(const std::string& path) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::FILE* f_;
  std::string path_;
};

void Le32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// 8 KiB pages: a header, fixed 128-byte records (id, code, name, date, amounts, flags), free space.
void DatabaseFile(const std::string& path, std::size_t size, Rng& r) {
  Writer w(path);
  std::uint8_t page[8192];
  std::uint32_t id = r.Below(100000);
  for (std::uint32_t pageNo = 0; w.written < size; ++pageNo) {
    std::memset(page, 0, sizeof page);
    Le32(page, 0x44425047);  // "GPBD"
    Le32(page + 4, pageNo);
    Le32(page + 8, static_cast<std::uint32_t>(r.Next()));  // page checksum: noise
    const int records = 40 + static_cast<int>(r.Below(24));  // 62-100 % full
    Le32(page + 12, static_cast<std::uint32_t>(records));
    for (int i = 0; i < records; ++i) {
      std::uint8_t* rec = page + 64 + 128 * i;
      Le32(rec, ++id);
      std::snprintf(reinterpret_cast<char*>(rec + 4), 9, "%08u", 10000000 + r.Below(3000) * 7);
      const char* name = kNames[r.Below(10)];
      std::memset(rec + 12, ' ', 24);
      std::memcpy(rec + 12, name, std::strlen(name));
      std::snprintf(reinterpret_cast<char*>(rec + 36), 9, "20%02u%02u%02u", 19 + r.Below(8), 1 + r.Below(12), 1 + r.Below(28));
      Le32(rec + 44, r.Below(500000));
      Le32(rec + 48, r.Below(3) == 0 ? 0 : r.Below(100000));
      rec[52] = static_cast<std::uint8_t>(r.Below(4));
    }
    w.Put(page, std::min(sizeof page, size - w.written));
  }
}

void LedgerFile(const std::string& path, std::size_t size, Rng& r) {
  Writer w(path);
  w.Put("id,code,name,date,amount,tax,status\r\n");
  char line[160];
  for (std::uint32_t id = r.Below(50000); w.written < size; ++id) {
    const std::uint32_t amount = r.Below(300000);
    int n = std::snprintf(line, sizeof line, "%u,%08u,%s,20%02u/%02u/%02u,%u,%u,%c\r\n", id, 10000000 + r.Below(3000) * 7,
                          kNames[r.Below(10)], 19 + r.Below(8), 1 + r.Below(12), 1 + r.Below(28), amount, amount / 10,
                          "AAAPC"[r.Below(5)]);
    w.Put(line, std::min<std::size_t>(n, size - w.written));
  }
}

void LogFile(const std::string& path, std::size_t size, Rng& r) {
  Writer w(path);
  char line[200];
  std::uint32_t seconds = r.Below(86400 * 365);
  while (w.written < size) {
    seconds += 1 + r.Below(40);
    int n = std::snprintf(line, sizeof line, "2025-%02u-%02u %02u:%02u:%02u [%04u] %s (user=U%04u, host=WS%03u)\r\n",
                          1 + seconds / (86400 * 31) % 12, 1 + seconds / 86400 % 28, seconds / 3600 % 24, seconds / 60 % 60,
                          seconds % 60, r.Below(9000), kLogMessages[r.Below(6)], r.Below(400), r.Below(60));
    w.Put(line, std::min<std::size_t>(n, size - w.written));
  }
}

void DocumentFile(const std::string& path, std::size_t size, Rng& r) {
  Writer w(path);
  std::string text;
  for (std::uint32_t article = 1; w.written < size; ++article) {
    char head[64];
    std::snprintf(head, sizeof head, "\x91\xe6%u\x8f\xf0 ", article);  // "第n条 "
    text = head;
    text += kPhrases[r.Below(4)];
    text += kNames[r.Below(10)];
    text += kPhrases[r.Below(4)];
    text += "\r\n";
    w.Put(text.data(), std::min(text.size(), size - w.written));
  }
}

// A JPEG's markers and then entropy-coded bytes: what a compressor cannot shrink.
void ImageFile(const std::string& path, std::size_t size, Rng& r) {
  Writer w(path);
  static const std::uint8_t kHeader[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01,
                                         0x01, 0x01, 0x00, 0x48, 0x00, 0x48, 0x00, 0x00, 0xFF, 0xDB, 0x00, 0x43};
  w.Put(kHeader, std::min(sizeof kHeader, size));
  std::uint64_t block[1024];
  while (w.written < size) {
    for (auto& b : block) b = r.Next();
    w.Put(block, std::min(sizeof block, size - w.written));
  }
}

void FormFile(const std::string& path, std::size_t size, Rng& r) {
  Writer w(path);
  char line[200];
  for (int field = 1; w.written < size; ++field) {
    int n = std::snprintf(line, sizeof line, "FIELD%03d=%s,X=%u,Y=%u,W=%u,H=%u,FONT=MS Gothic,SIZE=%u\r\n", field,
                          kNames[r.Below(10)], r.Below(800), r.Below(1100), 20 + r.Below(300), 12 + r.Below(20), 9 + r.Below(4));
    w.Put(line, std::min<std::size_t>(n, size - w.written));
  }
}

void MakeDir(const std::string& path) {
  if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

struct Kind {
  const char* folder;
  const char* stem;
  const char* ext;
  double share;            // of the bytes
  double minSize, maxSize; // bytes, log-uniform
  void (*write)(const std::string&, std::size_t, Rng&);
};

// Shares and size ranges give about 3,000 files per GiB.
const Kind kKinds[] = {
    {"DB", "T", "DB", 0.40, 256e3, 48e6, DatabaseFile},
    {"LEDGER", "L", "CSV", 0.10, 20e3, 6e6, LedgerFile},
    {"LOGS", "G", "LOG", 0.07, 8e3, 3e6, LogFile},
    {"DOCS", "D", "TXT", 0.05, 2e3, 1e6, DocumentFile},
    {"IMAGES", "P", "JPG", 0.17, 30e3, 3e6, ImageFile},
    {"SCANS", "S", "JPG", 0.17, 100e3, 4e6, ImageFile},
    {"FORMS", "F", "FRM", 0.04, 1e3, 64e3, FormFile},
};

// Two sets of COUNT small files each (a few hundred bytes to a few KiB of text), A and B, each over
// six folders: what two backup entries of many small files look like.
int ManyFiles(const std::string& root, unsigned long count) {
  MakeDir(root);
  void (*const writers[])(const std::string&, std::size_t, Rng&) = {FormFile, LedgerFile, LogFile, DocumentFile};
  constexpr unsigned long kFolders = 6;
  std::size_t bytes = 0;
  for (const char set : {'A', 'B'}) {
    const std::string folder = root + "/" + set;
    MakeDir(folder);
    Rng sizes(set);
    for (unsigned long i = 0; i < count; ++i) {
      char sub[16], name[32];
      std::snprintf(sub, sizeof sub, "/K%lu", i % kFolders);
      if (i < kFolders) MakeDir(folder + sub);
      std::snprintf(name, sizeof name, "/R%06lu.TXT", i);
      const std::size_t size = sizes.LogUniform(200, 6000);
      Rng content((static_cast<std::uint64_t>(set) << 32) | i);
      writers[i % 4](folder + sub + name, size, content);
      bytes += size;
    }
  }
  std::printf("%lu files, %zu bytes\n", 2 * count, bytes);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[2], "manyfiles") == 0) return ManyFiles(argv[1], std::strtoul(argv[3], nullptr, 10));
  if (argc != 3 && !(argc == 4 && std::strcmp(argv[3], "onefile") == 0)) {
    std::fprintf(stderr, "usage: gen_data FOLDER SIZE_MB [onefile] | gen_data FOLDER manyfiles COUNT\n");
    return 2;
  }
  const std::string root = argv[1];
  const double total = std::atof(argv[2]) * 1048576.0;
  MakeDir(root);
  if (argc == 4) {
    // One database-like file of the whole size (8 KiB pages of fixed records).
    Rng content(4242);
    DatabaseFile(root + "/MAIN.DB", static_cast<std::size_t>(total), content);
    std::printf("1 file, %zu bytes\n", static_cast<std::size_t>(total));
    return 0;
  }
  std::size_t files = 0, bytes = 0;
  for (std::size_t k = 0; k < sizeof kKinds / sizeof kKinds[0]; ++k) {
    const Kind& kind = kKinds[k];
    const std::string folder = root + "/" + kind.folder;
    MakeDir(folder);
    Rng sizes(1000 + k);
    const double budget = total * kind.share;
    std::size_t used = 0;
    for (std::uint32_t i = 0; used < budget; ++i) {
      std::size_t size = std::min<std::size_t>(sizes.LogUniform(kind.minSize, kind.maxSize), static_cast<std::size_t>(budget - used) + 1);
      // Two folder levels: a year and a group of 50 files.
      char sub[32], name[64];
      std::snprintf(sub, sizeof sub, "/%u", 2019 + i / 50 % 8);
      MakeDir(folder + sub);
      std::snprintf(sub + std::strlen(sub), sizeof sub - std::strlen(sub), "/G%03u", i / 400);
      MakeDir(folder + sub);
      std::snprintf(name, sizeof name, "/%s%05u.%s", kind.stem, i, kind.ext);
      Rng content((static_cast<std::uint64_t>(k) << 32) | i);
      kind.write(folder + sub + name, size, content);
      used += size;
      ++files;
    }
    bytes += used;
  }
  for (int i = 0; i < 4; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/SITE%d.CFG", i);
    Rng content(99 + i);
    FormFile(root + name, 2000 + 1000 * i, content);
    bytes += 2000 + 1000 * i;
    ++files;
  }
  std::printf("%zu files, %zu bytes\n", files, bytes);
  return 0;
}
