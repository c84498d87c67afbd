// The user's language from the environment or the Windows interface language.
#include "platform/user_language.h"

#include <cctype>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace platform {
namespace {

// "ru_RU.UTF-8", "en_US", "en:ru" and the like give their first language.
std::string LanguageOf(const char* value) {
  if (value == nullptr) return {};
  std::string code;
  for (const char* p = value; *p != '\0' && std::isalpha(static_cast<unsigned char>(*p)); ++p)
    code.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*p))));
  if (code == "c" || code == "posix" || code.size() < 2) return {};
  return code.substr(0, 2);
}

}  // namespace

std::string UserLanguage() {
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const std::string code = LanguageOf(std::getenv(name));
    if (!code.empty()) return code;
  }
#ifdef _WIN32
  // The primary language of the interface, by its Windows number.
  switch (PRIMARYLANGID(GetUserDefaultUILanguage())) {
    case LANG_ENGLISH: return "en";
    case LANG_RUSSIAN: return "ru";
    default: return {};
  }
#else
  return {};
#endif
}

}  // namespace platform
