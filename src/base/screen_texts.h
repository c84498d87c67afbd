// The language of the program's own screens: the help, the conditions box's
// and the menus' titles, the event messages, the menus, the congratulation,
// the opening and waiting texts, the instruments' labels. The program holds
// them in Russian, in code page 866, as it always shows them; an English
// catalog (po/screens/en.po, built into the program) gives each its English
// form. Russian is the default, and then every text is the one the code
// holds, byte for byte. The protocol's lines are never translated: teachers'
// files and other programs read them in Russian.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base {

enum class ScreenLanguage : unsigned char { kRussian, kEnglish };

// The language of a code ("ru", "en", case-insensitive, a region such as
// "en-GB" or "en_US.UTF-8" allowed), or none for another one.
std::optional<ScreenLanguage> ScreenLanguageNamed(std::string_view code);
// The language's code: "ru" or "en".
const char* ScreenLanguageCode(ScreenLanguage language);

// The Russian text (code page 866, as the code holds it) in the language,
// in code page 866 too; a text that the catalog lacks stays Russian.
std::string_view ScreenTextIn(ScreenLanguage language, std::string_view russian);
// Whether the English catalog holds the text.
bool HasEnglishScreenText(std::string_view russian);
// Every Russian text of the English catalog, for its checks.
std::vector<std::string> EnglishScreenCatalogTexts();

// The language the current run shows its screens in; the start-up of each
// run sets it (Russian unless the run is asked for another), so that no run
// inherits the one before.
void UseScreenLanguage(ScreenLanguage language);
ScreenLanguage CurrentScreenLanguage();
// The text in the current run's language.
inline std::string_view OnScreen(std::string_view russian) {
  return ScreenTextIn(CurrentScreenLanguage(), russian);
}
// A text of the screens' catalog that the program says in UTF-8 rather than
// draws (the chart's description, which the pupil reads and hears), in the
// current run's language and in UTF-8 too; a text that the catalog lacks
// stays Russian.
std::string_view SaidOnScreen(std::string_view russian);
// The same with {0}, {1}, ... replaced by the values; a translation may put
// them in another order.
std::string SaidOnScreen(std::string_view russian, std::initializer_list<std::string_view> values);
// Marks a text of a table for the screens' catalog without translating it
// where it stands; it is translated where it is shown, with OnScreen.
template <typename Text>
constexpr const Text& ScreenN_(const Text& russian) {
  return russian;
}

}  // namespace base
