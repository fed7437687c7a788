#include <windows.h>

#include "tools/lstcheck/messages.h"

namespace lstcheck {

// The display language the user chose, whatever the system's code page.
Lang SystemLanguage() {
  return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE ? Lang::kJa : Lang::kEn;
}

}  // namespace lstcheck
