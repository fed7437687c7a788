#include <cstdlib>

#include "tools/lstcheck/messages.h"

namespace lstcheck {

Lang SystemLanguage() {
  return LanguageOfLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

}  // namespace lstcheck
