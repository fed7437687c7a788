#include "huffman.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace lzh {

int BuildCodeLengths(const std::uint32_t* freq, int n, int maxLength, std::uint8_t* lengths) {
  std::fill(lengths, lengths + n, std::uint8_t{0});
  std::vector<int> symbols;
  for (int i = 0; i < n; ++i)
    if (freq[i] != 0) symbols.push_back(i);
  const int used = static_cast<int>(symbols.size());
  if (used < 2) return used;

  // Ascending by frequency; ties by symbol so the result does not depend on the sort.
  std::sort(symbols.begin(), symbols.end(),
            [&](int a, int b) { return freq[a] != freq[b] ? freq[a] < freq[b] : a < b; });

  // Two-queue Huffman: leaves in sorted order, internal nodes are created in non-decreasing
  // weight order, so the next smallest is always at the front of one of the queues.
  const int nodes = 2 * used - 1;
  std::vector<std::uint64_t> weight(nodes);
  std::vector<int> parent(nodes, -1);
  for (int i = 0; i < used; ++i) weight[i] = freq[symbols[i]];
  int leaf = 0, inner = used, next = used;
  auto takeSmallest = [&]() {
    if (leaf < used && (inner >= next || weight[leaf] <= weight[inner])) return leaf++;
    return inner++;
  };
  while (next < nodes) {
    int a = takeSmallest();
    int b = takeSmallest();
    weight[next] = weight[a] + weight[b];
    parent[a] = parent[b] = next;
    ++next;
  }
  std::vector<int> depth(nodes, 0);
  for (int i = nodes - 2; i >= 0; --i) depth[i] = depth[parent[i]] + 1;

  // Count leaves per depth, folding everything deeper than the limit onto the limit.
  std::vector<std::uint32_t> count(static_cast<std::size_t>(std::max(maxLength, 1)) + 1, 0);
  bool overflow = false;
  for (int i = 0; i < used; ++i) {
    if (depth[i] > maxLength) overflow = true;
    ++count[std::min(depth[i], maxLength)];
  }
  if (overflow) {
    // Kraft sum in units of 2^-maxLength. Each step drops one code from the longest length and
    // splits a shorter one: the sum falls by exactly one until the code is complete again.
    std::uint64_t total = 0;
    for (int len = 1; len <= maxLength; ++len) total += std::uint64_t{count[len]} << (maxLength - len);
    while (total > (std::uint64_t{1} << maxLength)) {
      --count[maxLength];
      for (int len = maxLength - 1; len >= 1; --len) {
        if (count[len] != 0) {
          --count[len];
          count[len + 1] += 2;
          break;
        }
      }
      --total;
    }
  }
  // Hand out the lengths: the most frequent symbols (end of the sorted list) get the shortest.
  int index = used - 1;
  for (int len = 1; len <= maxLength; ++len)
    for (std::uint32_t k = 0; k < count[len]; ++k) lengths[symbols[index--]] = static_cast<std::uint8_t>(len);
  return used;
}

void BuildCanonicalCodes(const std::uint8_t* lengths, int n, std::uint16_t* codes) {
  std::uint32_t count[18] = {};
  for (int i = 0; i < n; ++i) ++count[lengths[i]];
  count[0] = 0;
  std::uint32_t next[18] = {};
  std::uint32_t code = 0;
  for (int len = 1; len <= 16; ++len) {
    code = (code + count[len - 1]) << 1;
    next[len] = code;
  }
  for (int i = 0; i < n; ++i) codes[i] = lengths[i] ? static_cast<std::uint16_t>(next[lengths[i]]++) : 0;
}

}  // namespace lzh
