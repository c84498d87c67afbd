// The teacher-facing texts of kvtool in the user's language: Russian unless
// the locale asks for English. The texts are written in English in the code
// and translated through the message catalogs of po/ (built into
// locale/LANG/LC_MESSAGES/kvtool.mo beside the programs, or in the installed
// share/locale), read by our own reader of the format, so that the language
// does not depend on which locales the system has generated.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace kvtool {

// Chooses the language and loads its catalog; once, at the start.
void StartTranslations();
// The text in the chosen language.
const char* Tr(const char* english);
// The text with {0}, {1}, ... replaced by the values, in their order of
// appearance in the translation.
std::string Tr(const char* english, std::initializer_list<std::string_view> values);
// The chosen language ("ru" or "en").
const std::string& Language();

}  // namespace kvtool
