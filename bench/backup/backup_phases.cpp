// Where the time of the backup goes, natively: the archiver core on the host, on the same files
// and entries as the setup engine's backup, one phase at a time, with the threads the DLL uses.
//   backup_phases DATA WORKDIR ENTRY...
// An entry is a folder below DATA (stored with everything in it) or a pattern of files directly in
// DATA ("*.CFG"), as the archiver's add command takes them. Phases, each printed as
//   phase NAME wall S user S sys S bytes N writes N threads T1+T2+...
// (threads: CPU seconds of each thread that ran in the phase, sampled from /proc every 10 ms)
// read       every file read in 64 KiB chunks
// crc        the same with the CRC-16 of the data
// encode     the same through the -lh5- encoder into a sink that only counts (one thread)
// encode_probe (with PROBE=1) the same, but a file whose first 64 KiB do not shrink is only read
// single_add all entries written as one archive by one add (the DLL's threads)
// add        one add per entry, as the DLL runs them: the first writes a new archive, each further
//            one opens it, lists its entries (list.N), appends in place and flushes it (flush.N)
// copy       the archive copied entry by entry without decoding (the convert without its check)
// verify     the archive copied with every entry decoded and its CRC checked (the convert of an
//            archive this process did not write)
// verify_known the convert after the adds of the same process: each entry's packed bytes checked
//            against the CRC-32 of what the add decoded in memory
// The archive is written with one write() per sink call, as the DLL's output does with WriteFile.
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "crc16.h"
#include "lh5_encoder.h"
#include "lzh_archive.h"

namespace fs = std::filesystem;

namespace {


// CPU ticks of every thread of this process, sampled: threads the archiver starts and ends within
// a phase are seen by their last sample.
class ThreadSampler {
 public:
  ThreadSampler() : self_(static_cast<long>(gettid())), thread_([this] { Loop(); }) {}
  ~ThreadSampler() {
    stop_ = true;
    thread_.join();
  }
  std::map<long, long> Snapshot() {
    Sample();
    std::lock_guard<std::mutex> lock(mutex_);
    return ticks_;
  }
  long sampler() const { return sampler_; }

 private:
  void Loop() {
    sampler_ = static_cast<long>(gettid());
    while (!stop_) {
      Sample();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  void Sample() {
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return;
    std::map<long, long> now;
    while (dirent* e = readdir(dir)) {
      if (e->d_name[0] == '.') continue;
      char path[300];
      std::snprintf(path, sizeof path, "/proc/self/task/%s/stat", e->d_name);
      FILE* f = std::fopen(path, "r");
      if (!f) continue;
      char line[1024];
      const bool got = std::fgets(line, sizeof line, f) != nullptr;
      std::fclose(f);
      if (!got) continue;
      const char* p = std::strrchr(line, ')');
      if (!p) continue;
      long user = 0, sys = 0;
      // After ") ": state, then fields 4..13, then utime (14) and stime (15).
      if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &user, &sys) == 2)
        now[std::atol(e->d_name)] = user + sys;
    }
    closedir(dir);
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [tid, ticks] : now) ticks_[tid] = std::max(ticks_[tid], ticks);
  }

  long self_;
  std::atomic<long> sampler_{0};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::map<long, long> ticks_;
  std::thread thread_;
};

ThreadSampler* sampler = nullptr;

struct Clock {
  std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
  rusage usage{};
  std::map<long, long> threads;
  Clock() {
    getrusage(RUSAGE_SELF, &usage);
    if (sampler) threads = sampler->Snapshot();
  }
};

double Tv(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

std::uint64_t writeCalls = 0;

void Report(const char* name, const Clock& start, std::uint64_t bytes) {
  Clock end;
  std::string threads;
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  std::vector<double> each;
  for (const auto& [tid, ticks] : end.threads) {
    if (sampler && tid == sampler->sampler()) continue;
    const auto before = start.threads.find(tid);
    const long used = ticks - (before == start.threads.end() ? 0 : before->second);
    if (used > 0) each.push_back(used / tick);
  }
  std::sort(each.rbegin(), each.rend());
  for (double s : each) threads += (threads.empty() ? "" : "+") + std::to_string(s).substr(0, std::to_string(s).find('.') + 3);
  std::printf("phase %s wall %.3f user %.3f sys %.3f bytes %llu writes %llu threads %s\n", name,
              std::chrono::duration<double>(end.wall - start.wall).count(), Tv(end.usage.ru_utime) - Tv(start.usage.ru_utime),
              Tv(end.usage.ru_stime) - Tv(start.usage.ru_stime), static_cast<unsigned long long>(bytes),
              static_cast<unsigned long long>(writeCalls), threads.empty() ? "0" : threads.c_str());
  std::fflush(stdout);
  writeCalls = 0;
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "backup_phases: %s\n", what.c_str());
  std::exit(1);
}

class FileOutput final : public lzh::ArchiveOutput {
 public:
  explicit FileOutput(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644)) {
    if (fd_ < 0) Fail("cannot create " + path);
  }
  ~FileOutput() { close(fd_); }
  bool Write(const std::uint8_t* d, std::size_t n) override {
    ++writeCalls;
    while (n > 0) {
      ssize_t w = write(fd_, d, n);
      if (w <= 0) return false;
      d += w;
      n -= static_cast<std::size_t>(w);
    }
    return true;
  }
  std::uint64_t Position() override { return static_cast<std::uint64_t>(lseek(fd_, 0, SEEK_CUR)); }
  bool Seek(std::uint64_t p) override { return lseek(fd_, static_cast<off_t>(p), SEEK_SET) >= 0; }
  bool TruncateHere() override { return ftruncate(fd_, lseek(fd_, 0, SEEK_CUR)) == 0; }

 private:
  int fd_;
};

// An existing archive opened for an in-place append: its headers read and its entries skipped,
// then written from its end marker on.
class FileArchive final : public lzh::ArchiveOutput, public lzh::SkippableSource {
 public:
  explicit FileArchive(const std::string& path) : fd_(open(path.c_str(), O_RDWR)) {
    if (fd_ < 0) Fail("cannot open " + path);
  }
  ~FileArchive() { close(fd_); }
  std::size_t Read(std::uint8_t* b, std::size_t n) override {
    ssize_t got = read(fd_, b, n);
    if (got < 0) failed_ = true;
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  }
  bool Failed() const override { return failed_; }
  std::uint64_t Available() override {
    struct stat st{};
    off_t here = lseek(fd_, 0, SEEK_CUR);
    if (fstat(fd_, &st) != 0 || here < 0 || here > st.st_size) return 0;
    return static_cast<std::uint64_t>(st.st_size - here);
  }
  bool Skip(std::uint64_t n) override { return lseek(fd_, static_cast<off_t>(n), SEEK_CUR) >= 0; }
  bool Write(const std::uint8_t* d, std::size_t n) override {
    ++writeCalls;
    while (n > 0) {
      ssize_t w = write(fd_, d, n);
      if (w <= 0) return false;
      d += w;
      n -= static_cast<std::size_t>(w);
    }
    return true;
  }
  std::uint64_t Position() override { return static_cast<std::uint64_t>(lseek(fd_, 0, SEEK_CUR)); }
  bool Seek(std::uint64_t p) override { return lseek(fd_, static_cast<off_t>(p), SEEK_SET) >= 0; }
  bool TruncateHere() override { return ftruncate(fd_, lseek(fd_, 0, SEEK_CUR)) == 0; }
  bool Flush() { return fsync(fd_) == 0; }

 private:
  int fd_;
  bool failed_ = false;
};

class FileSource final : public lzh::RewindableSource {
 public:
  explicit FileSource(int fd) : fd_(fd) {}
  ~FileSource() override { close(fd_); }
  std::size_t Read(std::uint8_t* b, std::size_t n) override {
    ssize_t got = read(fd_, b, n);
    if (got < 0) failed_ = true;
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  }
  bool Failed() const override { return failed_; }
  std::uint64_t Available() override {
    struct stat st{};
    off_t here = lseek(fd_, 0, SEEK_CUR);
    if (fstat(fd_, &st) != 0 || here < 0 || here > st.st_size) return 0;
    return static_cast<std::uint64_t>(st.st_size - here);
  }
  bool Rewind() override { return lseek(fd_, 0, SEEK_SET) == 0; }

 private:
  int fd_;
  bool failed_ = false;
};

std::unique_ptr<FileSource> OpenSource(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY);
  return fd < 0 ? nullptr : std::make_unique<FileSource>(fd);
}

class Opener final : public lzh::SourceOpener {
 public:
  explicit Opener(fs::path base) : base_(std::move(base)) {}
  std::unique_ptr<lzh::RewindableSource> Open(const lzh::SourceItem& item) override {
    fs::path p = base_;
    for (const auto& c : item.storedPath) p /= c;
    return OpenSource(p.string());
  }

 private:
  fs::path base_;
};

class CountingSink final : public lzh::ByteSink {
 public:
  bool Write(const std::uint8_t*, std::size_t n) override {
    bytes += n;
    return true;
  }
  std::uint64_t bytes = 0;
};

lzh::SourceItem ItemFor(const fs::path& base, const fs::path& path) {
  lzh::SourceItem item;
  for (const auto& c : fs::relative(path, base)) item.storedPath.push_back(c.string());
  item.isDirectory = fs::is_directory(path);
  item.size = item.isDirectory ? 0 : fs::file_size(path);
  item.attributes = item.isDirectory ? 0x10 : 0x20;
  return item;
}

// The items of one entry in the order the add command stores them: a folder, then what is in it.
std::vector<lzh::SourceItem> ItemsOf(const fs::path& base, const std::string& entry) {
  std::vector<lzh::SourceItem> items;
  if (entry.find_first_of("*?") != std::string::npos) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(base))
      if (e.is_regular_file() && fnmatch(entry.c_str(), e.path().filename().c_str(), FNM_CASEFOLD) == 0) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) items.push_back(ItemFor(base, f));
    return items;
  }
  std::vector<fs::path> paths{base / entry};
  if (!fs::is_directory(base / entry)) {
    items.push_back(ItemFor(base, base / entry));
    return items;
  }
  for (const auto& e : fs::recursive_directory_iterator(base / entry)) paths.push_back(e.path());
  std::sort(paths.begin() + 1, paths.end());
  for (const auto& p : paths) items.push_back(ItemFor(base, p));
  return items;
}

bool Same(const lzh::PathComponents& a, const lzh::PathComponents& b) { return a == b; }

std::uint64_t FileSize(const std::string& path) { return fs::file_size(path); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: backup_phases DATA WORKDIR ENTRY...\n");
    return 2;
  }
  const fs::path base = argv[1];
  const std::string work = argv[2];
  std::vector<std::vector<lzh::SourceItem>> entries;
  std::uint64_t total = 0, files = 0;
  for (int i = 3; i < argc; ++i) {
    entries.push_back(ItemsOf(base, argv[i]));
    for (const auto& item : entries.back())
      if (!item.isDirectory) total += item.size, ++files;
  }
  std::printf("data files %llu bytes %llu entries %d\n", static_cast<unsigned long long>(files),
              static_cast<unsigned long long>(total), argc - 3);
  ThreadSampler threads;
  sampler = &threads;
  Opener opener(base);
  std::vector<std::uint8_t> buffer(64 << 10);

  auto eachFile = [&](auto&& use) {
    for (const auto& entry : entries)
      for (const auto& item : entry) {
        if (item.isDirectory) continue;
        auto source = opener.Open(item);
        if (!source) Fail("cannot open a data file");
        use(*source);
      }
  };

  {
    Clock start;
    std::uint64_t bytes = 0;
    eachFile([&](lzh::RewindableSource& s) {
      for (std::size_t got; (got = s.Read(buffer.data(), buffer.size())) > 0;) bytes += got;
    });
    Report("read", start, bytes);
  }
  {
    Clock start;
    std::uint64_t bytes = 0;
    std::uint16_t crc = 0;
    eachFile([&](lzh::RewindableSource& s) {
      for (std::size_t got; (got = s.Read(buffer.data(), buffer.size())) > 0;) {
        crc = lzh::UpdateCrc16(crc, buffer.data(), got);
        bytes += got;
      }
    });
    Report("crc", start, bytes + (crc & 0));
  }
  {
    Clock start;
    CountingSink sink;
    std::uint64_t kept = 0;  // what the archive holds: a file that does not shrink is stored
    eachFile([&](lzh::RewindableSource& s) {
      lzh::Lh5Encoder encoder(sink);
      const std::uint64_t before = sink.bytes;
      std::uint64_t original = 0;
      std::uint16_t crc = 0;
      for (std::size_t got; (got = s.Read(buffer.data(), buffer.size())) > 0;) {
        crc = lzh::UpdateCrc16(crc, buffer.data(), got);
        encoder.Write(buffer.data(), got);
        original += got;
      }
      encoder.Finish();
      kept += std::min(sink.bytes - before, original);
    });
    std::printf("encode: %llu bytes kept with files that do not shrink stored\n", static_cast<unsigned long long>(kept));
    Report("encode", start, sink.bytes);
  }
  if (const char* wanted = std::getenv("PROBE"); wanted && std::strcmp(wanted, "1") == 0) {
    // What judging a file by its first 64 KiB would cost and lose: a larger file whose first
    // 64 KiB do not shrink by 2 % is counted as stored (read and CRC only), any other encoded whole.
    Clock start;
    std::uint64_t bytes = 0, storedFiles = 0;
    std::vector<std::uint8_t> probe(64 << 10);
    eachFile([&](lzh::RewindableSource& s) {
      std::size_t head = 0;
      for (std::size_t got; head < probe.size() && (got = s.Read(probe.data() + head, probe.size() - head)) > 0;) head += got;
      std::uint16_t crc = lzh::UpdateCrc16(0, probe.data(), head);
      std::uint64_t original = head;
      if (head == probe.size()) {
        CountingSink trial;
        lzh::Lh5Encoder judge(trial);
        judge.Write(probe.data(), head);
        judge.Finish();
        if (trial.bytes * 100 >= head * 98) {
          for (std::size_t got; (got = s.Read(buffer.data(), buffer.size())) > 0;) {
            crc = lzh::UpdateCrc16(crc, buffer.data(), got);
            original += got;
          }
          bytes += original;
          ++storedFiles;
          return;
        }
      }
      CountingSink sink;
      lzh::Lh5Encoder encoder(sink);
      encoder.Write(probe.data(), head);
      for (std::size_t got; (got = s.Read(buffer.data(), buffer.size())) > 0;) {
        crc = lzh::UpdateCrc16(crc, buffer.data(), got);
        encoder.Write(buffer.data(), got);
        original += got;
      }
      encoder.Finish();
      bytes += std::min<std::uint64_t>(sink.bytes, original);
    });
    std::printf("probe: %llu files judged incompressible\n", static_cast<unsigned long long>(storedFiles));
    Report("encode_probe", start, bytes);
  }

  const unsigned workers = lzh::DefaultWorkers();
  std::printf("threads of an add and of the convert's check: %u\n", workers);
  const std::string single = work + "/single.lzh";
  {
    std::vector<lzh::SourceItem> all;
    for (const auto& entry : entries) all.insert(all.end(), entry.begin(), entry.end());
    Clock start;
    FileOutput out(single);
    if (lzh::UpdateArchive(nullptr, out, all, opener, "", &Same, workers) != lzh::ArchiveError::kNone) Fail("single add failed");
    Report("single_add", start, FileSize(single));
  }

  // One add per entry, as the DLL makes them.
  const std::string archive = work + "/seq.lzh";
  const bool flushEach = !std::getenv("NO_FLUSH");
  lzh::CheckedEntries checked;  // what the adds decoded, for the convert's check as the DLL makes it
  {
    std::remove(archive.c_str());
    std::uint64_t addCalls = 0;
    // The parts of an add: their write calls stay counted in the add's.
    auto part = [&](const std::string& name, const Clock& from, std::uint64_t bytes) {
      const std::uint64_t writes = writeCalls;
      Report(name.c_str(), from, bytes);
      writeCalls = writes;
    };
    Clock start;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      Clock one;
      const std::string n = std::to_string(i + 1);
      if (i == 0) {
        const std::string next = work + "/seq.tmp";
        {
          FileOutput out(next);
          if (lzh::UpdateArchive(nullptr, out, entries[i], opener, "", &Same, workers, nullptr, &checked.entries) !=
              lzh::ArchiveError::kNone)
            Fail("add " + std::string(argv[3 + i]) + " failed");
        }
        if (std::rename(next.c_str(), archive.c_str()) != 0) Fail("cannot name the archive");
      } else {
        FileArchive file(archive);
        Clock listing;
        std::vector<lzh::PathComponents> paths;
        std::uint64_t endMarkerAt = 0;
        if (lzh::ListEntries(file, paths, endMarkerAt) != lzh::ArchiveError::kNone) Fail("cannot list the archive");
        part("list." + n, listing, paths.size());
        Clock appending;
        std::vector<lzh::CheckedEntry> added;
        if (lzh::AppendToArchive(file, endMarkerAt, entries[i], opener, "", workers, &added) != lzh::ArchiveError::kNone)
          Fail("add " + std::string(argv[3 + i]) + " failed");
        checked.entries.insert(checked.entries.end(), added.begin(), added.end());
        part("append." + n, appending, FileSize(archive));
        if (flushEach) {
          Clock flushing;
          if (!file.Flush()) Fail("cannot flush the archive");
          part("flush." + n, flushing, 0);
        }
      }
      addCalls += writeCalls;
      Report(("add." + n).c_str(), one, FileSize(archive));
    }
    writeCalls = addCalls;
    Report("add", start, FileSize(archive));
  }

  // The plain copy, the check that decodes every entry, and the check of the convert after the
  // adds of the same process (each entry's packed bytes against what the add decoded).
  for (const char* phase : {"copy", "verify", "verify_known"}) {
    const bool verify = std::string(phase) != "copy";
    const bool known = std::string(phase) == "verify_known";
    auto in = OpenSource(archive);
    const std::string copy = work + "/copy.bin";
    Clock start;
    {
      FileOutput out(copy);
      if (lzh::CopyCheckedArchive(*in, out, verify, workers, known ? &checked : nullptr) != lzh::ArchiveError::kNone)
        Fail("copy of the archive failed");
    }
    Report(phase, start, FileSize(copy));
    std::remove(copy.c_str());
  }
  std::remove(single.c_str());
  std::remove(archive.c_str());
  return 0;
}
