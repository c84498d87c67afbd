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
#include "platform/user_language.h"

namespace kvtool {
namespace {

std::string g_language = "ru";
std::optional<base::MessageCatalog> g_catalog;

std::optional<base::MessageCatalog> LoadCatalog(const std::string& language) {
  namespace fs = std::filesystem;
  const std::string folder = platform::files::ExecutableFolder();
  if (folder.empty()) return std::nullopt;
  const fs::path exe(folder);
  const fs::path relative = fs::path(language) / "LC_MESSAGES" / "kvtool.mo";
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
  if (g_language != "en") g_catalog = LoadCatalog(g_language);
}

const char* Tr(const char* english) {
  if (!g_catalog) return english;
  return g_catalog->Translate(english).data();
}

std::string Tr(const char* english, std::initializer_list<std::string_view> values) {
  const std::string_view pattern = Tr(english);
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 2] == '}' && pattern[i + 1] >= '0' &&
        pattern[i + 1] <= '9') {
      const std::size_t k = static_cast<std::size_t>(pattern[i + 1] - '0');
      if (k < values.size()) out.append(*(values.begin() + k));
      i += 2;
      continue;
    }
    out.push_back(pattern[i]);
  }
  return out;
}

const std::string& Language() { return g_language; }

}  // namespace kvtool
