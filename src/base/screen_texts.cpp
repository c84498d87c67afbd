// The English catalog of the screens, read once from the bytes the build
// embeds (generated/screen_catalog.cpp) and held with both sides in code
// page 866, so that a lookup compares the bytes the program draws.
#include "base/screen_texts.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "base/cp866.h"
#include "base/message_catalog.h"

namespace base {

// The catalog's .mo file, as the build makes it from po/screens/en.po.
extern const unsigned char kEnglishScreenCatalog[];
extern const std::size_t kEnglishScreenCatalogSize;

namespace {

// One plain variable shared by the whole process, with no lock around it; OnScreen and
// SaidOnScreen consult it at each call.
ScreenLanguage g_language = ScreenLanguage::kRussian;

// The catalog's entries as it holds them, in UTF-8.
const std::unordered_map<std::string, std::string>& EnglishTextsUtf8() {
  static const std::unordered_map<std::string, std::string> texts = [] {
    const std::vector<uint8_t> bytes(kEnglishScreenCatalog, kEnglishScreenCatalog + kEnglishScreenCatalogSize);
    const auto catalog = MessageCatalog::Parse(bytes);
    // A catalog that fails to parse becomes an empty map, so each lookup falls back to the Russian
    // text instead of failing.
    return catalog ? catalog->Entries() : std::unordered_map<std::string, std::string>();
  }();
  return texts;
}

const std::unordered_map<std::string, std::string>& EnglishTexts() {
  static const std::unordered_map<std::string, std::string> texts = [] {
    std::unordered_map<std::string, std::string> out;
    // Keys are converted as well as values, because callers look up with code page 866 bytes.
    // Should two keys convert to the same bytes, emplace keeps the first.
    for (const auto& [russian, english] : EnglishTextsUtf8()) out.emplace(FromUtf8(russian), FromUtf8(english));
    return out;
  }();
  return texts;
}

}  // namespace

std::optional<ScreenLanguage> ScreenLanguageNamed(std::string_view code) {
  std::string two;
  for (std::size_t i = 0; i < code.size() && i < 3; ++i) two += static_cast<char>(std::tolower(static_cast<unsigned char>(code[i])));
  // The third character only proves that the code ends after two letters: "en-GB" is read as "en-"
  // and passes, "eng" is refused.
  if (two.size() == 3 && two[2] != '-' && two[2] != '_' && two[2] != '.') return std::nullopt;
  // The min keeps a one-letter code from being padded with a zero byte.
  two.resize(std::min<std::size_t>(two.size(), 2));
  if (two == "ru") return ScreenLanguage::kRussian;
  if (two == "en") return ScreenLanguage::kEnglish;
  return std::nullopt;
}

const char* ScreenLanguageCode(ScreenLanguage language) {
  return language == ScreenLanguage::kEnglish ? "en" : "ru";
}

std::string_view ScreenTextIn(ScreenLanguage language, std::string_view russian) {
  // Russian returns before the catalog is touched, so it needs no parsing.
  if (language == ScreenLanguage::kRussian) return russian;
  const auto& texts = EnglishTexts();
  const auto found = texts.find(std::string(russian));
  // The view points either into the static map, which lives until the program exits, or at the
  // caller's own bytes, which must outlive it.
  return found == texts.end() ? russian : std::string_view(found->second);
}

std::string_view SaidOnScreen(std::string_view russian) {
  if (g_language == ScreenLanguage::kRussian) return russian;
  // The key here is UTF-8, so Russian letters in code page 866 would find nothing.
  const auto& texts = EnglishTextsUtf8();
  const auto found = texts.find(std::string(russian));
  return found == texts.end() ? russian : std::string_view(found->second);
}

std::string SaidOnScreen(std::string_view russian, std::initializer_list<std::string_view> values) {
  // The lookup comes before the filling, since the catalog's key is the text with its
  // placeholders.
  return FillPlaceholders(SaidOnScreen(russian), values);
}

bool HasEnglishScreenText(std::string_view russian) { return EnglishTexts().contains(std::string(russian)); }

std::vector<std::string> EnglishScreenCatalogTexts() {
  std::vector<std::string> out;
  // The order is that of a hash map, hence unspecified.
  for (const auto& [russian, english] : EnglishTexts()) out.push_back(russian);
  return out;
}

void UseScreenLanguage(ScreenLanguage language) { g_language = language; }

ScreenLanguage CurrentScreenLanguage() { return g_language; }

}  // namespace base
