// The language the user asks for, as the system tells it: the environment
// (LANGUAGE, LC_ALL, LC_MESSAGES, LANG, in that order, as GNU programs read
// them) and on Windows, when none of them is set, the user's interface
// language.
#pragma once

#include <string>

namespace platform {

// The language's two-letter code in lower case ("ru", "en"), or empty when
// nothing names one (or only "C" or "POSIX" does).
std::string UserLanguage();

}  // namespace platform
