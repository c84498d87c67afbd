// The plural rule of a catalog's header: the rules of real languages over a
// table of counts, the faults of a rule that must be refused, and the forms a
// catalog gives by its rule.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/message_catalog.h"
#include "base/plural_rule.h"

namespace {

using base::PluralRule;

constexpr const char* kRussian =
    " nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2);";

TEST(PluralRule, ChoosesTheFormsOfRealLanguages) {
  const struct {
    const char* rule;
    std::vector<std::pair<unsigned long, int>> counts;
  } cases[] = {
      {kRussian,
       {{0, 2}, {1, 0}, {2, 1}, {4, 1}, {5, 2}, {11, 2}, {12, 2}, {14, 2}, {21, 0}, {22, 1}, {25, 2}, {101, 0},
        {111, 2}, {112, 2}, {122, 1}, {1000001, 0}}},
      {"nplurals=2; plural=(n != 1);", {{0, 1}, {1, 0}, {2, 1}, {21, 1}}},
      {"nplurals=2; plural=n>1;", {{0, 0}, {1, 0}, {2, 1}}},
      {"nplurals=1; plural=0;", {{0, 0}, {1, 0}, {7, 0}}},
      // Without spaces, with ! and nested conditions, as Polish and Arabic
      // write theirs.
      {"nplurals=3;plural=n==1?0:n%10>=2&&n%10<=4&&(n%100<10||n%100>=20)?1:2;", {{1, 0}, {3, 1}, {13, 2}, {24, 1}}},
      {"nplurals=6; plural=n==0 ? 0 : n==1 ? 1 : n==2 ? 2 : n%100>=3 && n%100<=10 ? 3 : n%100>=11 ? 4 : 5;",
       {{0, 0}, {1, 1}, {2, 2}, {5, 3}, {15, 4}, {100, 5}, {102, 5}}},
      {"nplurals=2; plural=!(n==1);", {{1, 0}, {2, 1}}},
      // Arithmetic binds tighter than comparison, comparison than equality.
      {"nplurals=2; plural=n*2-1 > 5 == 1;", {{3, 0}, {4, 1}}},
      // A division by zero gives 0 instead of failing; a value past the last
      // form takes the last form.
      {"nplurals=2; plural=n/0 + n%0;", {{5, 0}}},
      {"nplurals=2; plural=n;", {{0, 0}, {1, 1}, {9, 1}}},
  };
  for (const auto& c : cases) {
    const auto rule = PluralRule::Parse(c.rule);
    ASSERT_TRUE(rule) << c.rule;
    for (const auto& [n, form] : c.counts) EXPECT_EQ(rule->FormOf(n), form) << c.rule << " n=" << n;
  }
  EXPECT_EQ(PluralRule().FormOf(1), 0);
  EXPECT_EQ(PluralRule().FormOf(2), 1);
}

TEST(PluralRule, RefusesWhatIsNotARule) {
  const std::string deep = "nplurals=2; plural=" + std::string(200, '(') + "n" + std::string(200, ')') + ";";
  const std::string many_nots = "nplurals=2; plural=" + std::string(500, '!') + "n;";
  for (const std::string& bad : {std::string("plural=n!=1;"), std::string("nplurals=2;"),
                                 std::string("nplurals=0; plural=0;"), std::string("nplurals=9; plural=0;"),
                                 std::string("nplurals=2; plural=n !=;"), std::string("nplurals=2; plural=(n;"),
                                 std::string("nplurals=2; plural=n ? 1;"), std::string("nplurals=2; plural=m;"),
                                 std::string("nplurals=2; plural=system(\"x\");"),
                                 std::string("nplurals=2; plural=n=1;"), std::string("nplurals=2; plural=n; x"),
                                 std::string("nplurals=2; plural=99999999999999;"), deep, many_nots})
    EXPECT_FALSE(PluralRule::Parse(bad)) << bad;
}

TEST(PluralRule, ComesFromTheCatalogsHeader) {
  const auto rule = PluralRule::FromHeader(std::string("Language: ru\nPlural-Forms:") + kRussian + "\nX-Other: 1\n");
  ASSERT_TRUE(rule);
  EXPECT_EQ(rule->forms(), 3);
  EXPECT_FALSE(PluralRule::FromHeader("Language: ru\n"));
}

// The tools' Russian catalog as the build makes it: the counts agree with
// their nouns.
TEST(PluralRule, TheRussianCatalogsCountsAgree) {
  const std::filesystem::path mo = std::filesystem::path(KV_BINARY_DIR) / "bin/locale/ru/LC_MESSAGES/kvtool.mo";
  std::ifstream in(mo, std::ios::binary);
  ASSERT_TRUE(in) << mo;
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto catalog = base::MessageCatalog::Parse(bytes);
  ASSERT_TRUE(catalog);
  const char* one = "bases {0} and {1} are {2} move apart";
  const char* many = "bases {0} and {1} are {2} moves apart";
  const struct {
    unsigned long n;
    const char* text;
  } cases[] = {
      {1, "ходе"}, {21, "ходе"}, {2, "ходах"}, {22, "ходах"}, {5, "ходах"}, {11, "ходах"}, {111, "ходах"},
  };
  for (const auto& c : cases) {
    const std::string form(catalog->TranslatePlural(one, many, c.n));
    EXPECT_NE(form.find(std::string("{2} ") + c.text), std::string::npos) << c.n << ": " << form;
  }
  // Texts the catalog does not hold keep the English forms.
  EXPECT_EQ(catalog->TranslatePlural("{0} cat", "{0} cats", 1), "{0} cat");
  EXPECT_EQ(catalog->TranslatePlural("{0} cat", "{0} cats", 21), "{0} cats");
}

}  // namespace
