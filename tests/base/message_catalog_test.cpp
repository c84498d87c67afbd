// The reader of message catalogs: the file msgfmt builds for the tools, and
// small catalogs made here in either byte order, whole and damaged.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "base/message_catalog.h"

namespace {

using base::MessageCatalog;

// A catalog of the pairs (already sorted by their English text, as msgfmt sorts them).
std::vector<uint8_t> Catalog(const std::vector<std::pair<std::string, std::string>>& pairs, bool big) {
  std::vector<uint8_t> out;
  auto word = [&](uint32_t v) {
    // The shift picks the byte order: 28 goes out as 00 00 00 1C when `big`, otherwise as 1C 00 00
    // 00.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(big ? v >> (24 - 8 * i) : v >> (8 * i)));
  };
  const uint32_t n = static_cast<uint32_t>(pairs.size());
  // The header is seven words, 28 bytes, and each table takes 8 bytes a pair (length, then
  // offset). With four pairs the translations' table starts at 60 and the texts at 92.
  const uint32_t english_table = 28, translations = english_table + 8 * n;
  uint32_t text = translations + 8 * n;
  word(0x950412de);
  word(0);
  word(n);
  word(english_table);
  word(translations);
  word(0);
  word(0);
  // Texts are gathered apart because both tables must be written out before the first of them;
  // `text` runs ahead as the file offset each one will get.
  std::string texts;
  for (int table = 0; table < 2; ++table) {
    for (const auto& [english, translation] : pairs) {
      const std::string& s = table == 0 ? english : translation;
      word(static_cast<uint32_t>(s.size()));
      word(text);
      // The stored length leaves out the closing NUL, but the offset has to step over it.
      text += static_cast<uint32_t>(s.size()) + 1;
      texts += s;
      texts.push_back('\0');
    }
  }
  out.insert(out.end(), texts.begin(), texts.end());
  return out;
}

TEST(MessageCatalog, FindsTranslationsInEitherByteOrderAndGivesTheOriginalOtherwise) {
  // A plural entry holds its forms in one text with NULs between them. The NUL is added as a char,
  // since a literal converted to std::string would end there.
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"", "Content-Type: text/plain; charset=UTF-8\n"},
      {"Commands:", "Команды:"},
      {"empty", ""},
      {std::string("one file") + '\0' + "{0} files", std::string("один файл") + '\0' + "{0} файла"}};
  for (bool big : {false, true}) {
    const auto catalog = MessageCatalog::Parse(Catalog(pairs, big));
    ASSERT_TRUE(catalog) << big;
    EXPECT_EQ(catalog->Translate("Commands:"), "Команды:");
    EXPECT_EQ(catalog->Translate("empty"), "empty") << "an empty translation leaves the English text";
    EXPECT_EQ(catalog->Translate("one file"), "один файл") << "the first form of a plural entry";
    EXPECT_EQ(catalog->Translate("not there"), "not there");
    EXPECT_EQ(catalog->Translate(""), "") << "the header is no translation";
  }
}

TEST(MessageCatalog, RefusesWhatIsNotACatalog) {
  // One pair gives 48 bytes: tables at 28 and 36, "a" at 44, "b" at 46. The byte positions changed
  // below count on little-endian words.
  std::vector<uint8_t> good = Catalog({{"a", "b"}}, false);
  std::vector<uint8_t> bad_magic = good;
  bad_magic[0] ^= 1;
  std::vector<uint8_t> cut = good;
  cut.resize(cut.size() - 2);  // the last text runs beyond the end
  std::vector<uint8_t> far_table = good;
  far_table[12] = 0xF0;  // the table of English texts beyond the end
  std::vector<uint8_t> revision = good;
  // The major revision is the upper half of the word at 4, so byte 6 is its low byte.
  revision[6] = 2;  // major revision 2
  for (const auto& bytes : {std::vector<uint8_t>{}, bad_magic, cut, far_table, revision})
    EXPECT_FALSE(MessageCatalog::Parse(bytes));
  // The undamaged bytes must parse, or the refusals above would prove nothing.
  EXPECT_TRUE(MessageCatalog::Parse(good));
}

TEST(MessageCatalog, ReadsTheToolsRussianCatalogAsTheBuildMakesIt) {
  const std::filesystem::path mo = std::filesystem::path(KV_BINARY_DIR) / "bin/locale/ru/LC_MESSAGES/kvtool.mo";
  std::ifstream in(mo, std::ios::binary);
  ASSERT_TRUE(in) << mo;
  // The extra parentheses keep this from being read as a function declaration.
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto catalog = MessageCatalog::Parse(bytes);
  ASSERT_TRUE(catalog);
  EXPECT_EQ(catalog->Translate("Commands:"), "Команды:");
}

}  // namespace
