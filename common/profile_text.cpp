#include "common/profile_text.h"

namespace profile {

std::size_t ValueLength(std::size_t n, std::size_t capacity) { return n < capacity ? n : capacity - 1; }

bool KeyListComplete(std::size_t n, std::size_t size, std::size_t maxSize, std::size_t& keep) {
  // The call answers size - 2 when it had to cut the list.
  if (n + 2 < size || size >= maxSize) {
    keep = n < size ? n : size - 1;
    return true;
  }
  return false;
}

std::vector<std::wstring> SplitKeyList(std::wstring_view list) {
  std::vector<std::wstring> names;
  for (std::size_t start = 0; start < list.size();) {
    std::size_t end = list.find(L'\0', start);
    if (end == std::wstring_view::npos) end = list.size();
    names.emplace_back(list.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

}  // namespace profile
