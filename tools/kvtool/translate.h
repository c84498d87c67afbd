// The teacher-facing texts of kvtool in the user's language: Russian unless
// the locale asks for English. The texts are written in English in the code
// (marked with base::Tr, or base::N_ where a table holds them) and translated
// through the message catalogs of po/, built into
// locale/LANG/LC_MESSAGES/kvtool.mo beside the programs (or in the installed
// share/locale) and read by our own reader of the format, so that the
// language does not depend on which locales the system has generated.
#pragma once

#include <optional>
#include <string>

#include "base/message_catalog.h"
#include "base/screen_texts.h"

namespace kvtool {

using base::N_;
using base::Tr;

// Chooses the language and loads its catalog; once, at the start.
void StartTranslations();
// The chosen language ("ru" or "en").
const std::string& Language();

// Reads the value of --language, the language of the program's own screens
// that play, replay and preview show: Russian without one. False, with the
// fault, for another value.
bool ReadScreenLanguage(const std::optional<std::string>& value, base::ScreenLanguage& language, std::string& fault);
// The line of a command's help that tells of --language.
const char* ScreenLanguageHelp();

}  // namespace kvtool
