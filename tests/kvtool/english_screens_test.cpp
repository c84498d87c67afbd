// The program's own screens in English (kvtool play --language en): one run
// that reaches every event message, the help, the conditions, both menus
// with the number edit and the congratulation, each screen compared by the
// digest of its pixels with the one it had when it was checked by eye; and
// the English catalog's texts against the layout rules of the screens and
// the letters the fonts hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "../fixtures.h"
#include "base/cp866.h"
#include "base/digest.h"
#include "base/png.h"
#include "base/screen_texts.h"
#include "dialogs/help.h"
#include "dialogs/menus.h"
#include "dialogs/message_box.h"
#include "dialogs/messages.h"
#include "raster/fonts.h"

namespace {

namespace fs = std::filesystem;
using namespace base::literals;
using base::ScreenLanguage;

// Seven small tasks, each reaching one kind of event.
constexpr const char* kLesson = R"(title = "English"
[[task]]
conditions = """
Задача 1.
Маршрут.
"""
instruments = true
fuel = 5
route = [[1, 0], [2, 0]]
[[task]]
conditions = "Задача 2."
instruments = true
bases = [{ at = [1, 0] }]
[[task]]
conditions = "Задача 3."
bases = [{ at = [1, 0] }]
[[task]]
conditions = "Задача 4."
bases = [{ at = [1, 0], hidden = true }, { at = [3, 3] }]
[[task]]
conditions = "Задача 5."
aid = "pencil"
route = [[1, 0]]
[[task]]
conditions = "Задача 6."
chart = { x = [100, 0], y = [0, -100] }
thrust_range = 3
route = [[1, 1]]
[[task]]
conditions = "Задача 7."
instruments = true
fuel = 1
route = [[2, 0]]
)";

constexpr const char* kKeys = R"(shot:opening.png Space
shot:conditions.png Esc
F1 shot:help.png Esc
A Space shot:leg.png Esc
Space shot:route.png Esc
Esc A Space shot:base-instruments.png Esc
Esc A Space shot:base.png Esc
Esc A Space Enter shot:submarine.png Esc Alt+Q Enter
Esc A Space shot:predict.png Esc S . Space Esc
Esc A A A Space shot:edge.png Esc Alt+Q Enter
Esc A Space shot:fuel.png Esc
Esc Alt+Q shot:teacher.png Down Down Enter shot:number.png Esc Up Up Enter
shot:congratulation.png Alt+Q shot:final.png Esc
)";

std::string PixelDigest(const std::string& file) {
  const std::string text = kvtest::ReadText(file);
  base::IndexedImage image;
  std::string error;
  if (!base::DecodeIndexedPng(std::vector<uint8_t>(text.begin(), text.end()), image, &error)) return "unreadable: " + error;
  return base::DigestText(base::Fnv1a64(image.pixels));
}

TEST(EnglishScreens, EveryMessageAndMenuLooksAsCheckedByEye) {
  kvtest::ScratchFolder folder;
  fs::copy_file(fs::path(KV_BINARY_DIR) / "bin/KVERTI.PCD", "KVERTI.PCD");
  kvtest::WriteBytes("english.toml", std::vector<uint8_t>(kLesson, kLesson + std::char_traits<char>::length(kLesson)));
  kvtest::WriteBytes("keys.txt", std::vector<uint8_t>(kKeys, kKeys + std::char_traits<char>::length(kKeys)));
  const std::string kvtool = "'" + std::string(KV_BINARY_DIR) + "/bin/kvtool' play --start '2026-01-02 10:00:00' ";
  const kvtest::CommandRun run =
      kvtest::RunCommand(kvtool + "--language en --keys keys.txt english.toml protocol.txt 2>&1");
  EXPECT_EQ(run.code, 1) << run.output;
  // The protocol keeps its Russian lines.
  EXPECT_NE(kvtest::ReadText("protocol.txt").find("Закончил участок маршрута номер 1"_cp.str()), std::string::npos);
  const struct {
    const char* shot;
    const char* digest;
  } shots[] = {
      {"conditions.png", "73f1355cacc175b4"},
      {"help.png", "26c3dc2eff6f4959"},
      {"leg.png", "b539fc3e5e6aa644"},
      {"route.png", "b4b4acd635aa4887"},
      {"base-instruments.png", "d45b71ab09fa7f59"},
      {"base.png", "d797dc8d0fe260fc"},
      {"submarine.png", "bad515d88656f15f"},
      {"predict.png", "e3e94499b0d717e4"},
      {"edge.png", "c661218199523dc7"},
      {"fuel.png", "bc620bde673dc7bb"},
      {"teacher.png", "fe473169632bc011"},
      {"number.png", "7ec9b7fa996fe0fa"},
      {"congratulation.png", "555ef51adeabb229"},
      {"final.png", "82f88ab3652907d7"},
  };
  for (const auto& s : shots) EXPECT_EQ(PixelDigest(s.shot), s.digest) << s.shot;

  // The same keys without --language show the Russian screens: every one
  // of them differs from its English one.
  const kvtest::CommandRun russian = kvtest::RunCommand(kvtool + "--keys keys.txt english.toml protocol.txt 2>&1");
  EXPECT_EQ(russian.code, 1) << russian.output;
  for (const auto& s : shots) EXPECT_NE(PixelDigest(s.shot), s.digest) << s.shot;
}

// A character the English texts may use: one that every font draws (or the
// blank), and neither a Cyrillic letter nor one of the block characters.
bool Drawable(unsigned char c) {
  if (c == ' ') return true;
  if (c >= 0x80) return false;
  return raster::GlyphMustShow(1, c) && raster::GlyphMustShow(2, c) && raster::GlyphMustShow(3, c);
}

TEST(EnglishScreens, TheCatalogsTextsKeepTheScreensRules) {
  const auto texts = base::EnglishScreenCatalogTexts();
  ASSERT_FALSE(texts.empty());
  for (const std::string& russian : texts) {
    const std::string_view english = base::ScreenTextIn(ScreenLanguage::kEnglish, russian);
    EXPECT_NE(english, russian) << base::ToUtf8(russian);
    for (unsigned char c : english) EXPECT_TRUE(Drawable(c)) << base::ToUtf8(english) << ": " << int(c);
  }

  base::UseScreenLanguage(ScreenLanguage::kEnglish);
  // Event messages: each line within the 39 characters a box shows.
  for (int m = 0; m <= static_cast<int>(dialogs::Message::kFuelOut); ++m) {
    const std::vector<uint8_t> lines = dialogs::MessageLines(static_cast<dialogs::Message>(m));
    std::size_t length = 0;
    for (uint8_t b : lines) {
      if (b == dialogs::kLineEnd || b == dialogs::kListEnd) {
        EXPECT_LE(length, 39u) << "message " << m;
        length = 0;
      } else {
        ++length;
      }
    }
  }
  // Help lines: the box's 54 columns, the texts in one column after the keys.
  for (std::string_view russian : dialogs::HelpLines()) {
    if (russian.empty()) continue;
    const std::string_view english = base::OnScreen(russian);
    EXPECT_TRUE(base::HasEnglishScreenText(russian)) << base::ToUtf8(russian);
    EXPECT_LE(dialogs::VisibleLength(english), 54) << english;
    const std::size_t close = english.find('~', 1);
    ASSERT_NE(close, std::string_view::npos) << english;
    EXPECT_EQ(english.find_first_not_of(' ', close + 1) - 2, 8u) << english;
  }
  // The menus' items have one length each, so that the highlight bar does.
  dialogs::ResetMenus();
  for (const auto items : {dialogs::TeacherMenuItems(), dialogs::FinalMenuItems()}) {
    for (const std::string& item : items) {
      EXPECT_EQ(item.size(), items[0].size()) << item;
      for (unsigned char c : item) EXPECT_TRUE(c < 0x80 || c == 0xFF) << item;
    }
  }
  base::UseScreenLanguage(ScreenLanguage::kRussian);
  dialogs::ResetMenus();
}

TEST(EnglishScreens, TheLanguageIsNamedByItsCode) {
  const struct {
    const char* code;
    std::optional<ScreenLanguage> language;
  } cases[] = {{"ru", ScreenLanguage::kRussian}, {"en", ScreenLanguage::kEnglish}, {"EN", ScreenLanguage::kEnglish},
               {"en-GB", ScreenLanguage::kEnglish}, {"en_US.UTF-8", ScreenLanguage::kEnglish},
               {"ru-RU", ScreenLanguage::kRussian}, {"de", std::nullopt}, {"eng", std::nullopt}, {"", std::nullopt},
               {"e", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(base::ScreenLanguageNamed(c.code), c.language) << c.code;
}

}  // namespace
