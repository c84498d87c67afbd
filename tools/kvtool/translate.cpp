// The catalog of the chosen language, found beside the executable or in the
// installed data.
#include "translate.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "base/message_catalog.h"
#include "platform/file_identity.h"
#include "platform/files.h"
#include "platform/user_language.h"

namespace kvtool {
namespace {

// Holds "ru" until StartTranslations runs and either "ru" or "en" after it; Language hands out a
// reference to this string.
std::string g_language = "ru";

std::optional<base::MessageCatalog> LoadCatalog(const std::string& language) {
  namespace fs = std::filesystem;
  const std::string folder = platform::files::ExecutableFolder();
  // With an empty folder the paths below would be relative and searched for in the working
  // directory.
  if (folder.empty()) return std::nullopt;
  const fs::path exe = platform::files::PathOf(folder);
  const fs::path relative = fs::path(language) / "LC_MESSAGES" / "kvtool.mo";
  // For a program in /usr/bin and the language "ru" this tries
  // /usr/bin/locale/ru/LC_MESSAGES/kvtool.mo, then /usr/share/locale/ru/LC_MESSAGES/kvtool.mo. A
  // file that does not open or does not parse only moves the search on.
  for (const fs::path& base : {exe / "locale", exe.parent_path() / "share" / "locale"}) {
    std::ifstream in(base / relative, std::ios::binary);
    if (!in) continue;
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (auto catalog = base::MessageCatalog::Parse(bytes)) return catalog;
  }
  return std::nullopt;
}

}  // namespace

void StartTranslations() {
  // Russian is the teachers' language; English where the user asks for it.
  g_language = platform::UserLanguage() == "en" ? "en" : "ru";
  // English needs no catalog, as the texts in the code are English already.
  base::SetMessageCatalog(g_language == "en" ? std::nullopt : LoadCatalog(g_language));
}

const std::string& Language() { return g_language; }

bool ReadScreenLanguage(const std::optional<std::string>& value, base::ScreenLanguage& language, std::string& fault) {
  // Set before any check, so the caller has Russian both without a value and after a refused one.
  language = base::ScreenLanguage::kRussian;
  if (!value) return true;
  const auto named = base::ScreenLanguageNamed(*value);
  if (!named) {
    fault = Tr("--language wants ru or en, not {0}", {*value});
    return false;
  }
  language = *named;
  return true;
}

const char* ScreenLanguageHelp() {
  return Tr("  --language ru|en   the language of the program's own screens (help, messages, menus); Russian\n"
            "                     by default. The protocol stays in Russian.\n");
}

}  // namespace kvtool
