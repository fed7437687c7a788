#include "tools/lstcheck/known_names.h"

#include "common/text.h"

namespace lstcheck {

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() && text::StartsWithNoCase(a, b);
}

}  // namespace lstcheck
