// Append of a 200 MB file against the platform's copy of the same file: throughput ratio and
// the growth of the peak working set.   bench_commands_append [FOLDER]   (default D:\)
#include <string>
#include <vector>

#include "bench_util.h"
#include "fake_operator.h"
#include "setup/commands/file_ops.h"

// Writes a patterned source file, then in each round times the system's copy of it and an append
// of it to a one-byte file. The shortest time of each side and the largest rise in peak memory
// survive the rounds and feed the two printed lines. File names are joined straight onto the
// folder argument, so it must end with a backslash.
int wmain(int argc, wchar_t** argv) {
  const std::wstring folder = argc > 1 ? argv[1] : L"D:\\";
  const std::wstring src = folder + L"bench_append_src.bin", copy = folder + L"bench_append_copy.bin",
                     dst = folder + L"bench_append_dst.bin";
  constexpr std::size_t kSize = 200u << 20;
  {
    HANDLE h = CreateFileW(src.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    std::vector<char> block(1 << 20);
    // 131 is odd, so the low byte takes all 256 values before repeating: 7, 138, 13 and so on.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
    DWORD n = 0;
    for (std::size_t done = 0; done < kSize; done += block.size())
      WriteFile(h, block.data(), static_cast<DWORD>(block.size()), &n, nullptr);
    CloseHandle(h);
  }
  fakes::FakeOperator ui;
  std::wstring pending;
  double platform = 1e9, append = 1e9;
  SIZE_T peakGrowth = 0;
  // Best of three each, alternating, so a cache warmed by one side helps both.
  for (int round = 0; round < 3; ++round) {
    DeleteFileW(copy.c_str());
    double t0 = bench::Seconds();
    CopyFileW(src.c_str(), copy.c_str(), FALSE);
    platform = std::min(platform, bench::Seconds() - t0);

    // Truncating to one byte makes each round append at offset 1 instead of growing the last
    // round's result.
    HANDLE h = CreateFileW(dst.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    WriteFile(h, "x", 1, &n, nullptr);
    CloseHandle(h);
    // The process peak never falls, so the difference below counts only what the append adds
    // beyond earlier rounds.
    const SIZE_T before = bench::PeakWorkingSet();
    t0 = bench::Seconds();
    if (!fileops::CopyOneFile(src, dst, true, ui, pending)) {
      fwprintf(stderr, L"append failed: %ls\n", pending.c_str());
      return 1;
    }
    append = std::min(append, bench::Seconds() - t0);
    peakGrowth = std::max(peakGrowth, bench::PeakWorkingSet() - before);
  }
  const double mb = static_cast<double>(kSize) / (1 << 20);
  // Throughput is inverse to time, hence platform over append: 2.0 s against 2.5 s gives 0.80.
  wprintf(L"append 200 MB: platform copy %.1f MB/s, append %.1f MB/s, append/platform throughput %.2f (goal >= 0.80)\n",
          mb / platform, mb / append, platform / append);
  wprintf(L"peak working set growth during append: %.2f MB for a %.0f MB file (ratio %.4f)\n",
          static_cast<double>(peakGrowth) / (1 << 20), mb, static_cast<double>(peakGrowth) / kSize);
  DeleteFileW(src.c_str());
  DeleteFileW(copy.c_str());
  DeleteFileW(dst.c_str());
  return 0;
}
