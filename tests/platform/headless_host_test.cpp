// The headless host and what the program reads through it: key scripts
// turned into keyboard bytes, keys pressed only while the program waits,
// shots, the virtual clock, the DOS date and time, crt's key reading, and
// the graphics start.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/bgi.h"
#include "platform/crt.h"
#include "platform/dos.h"
#include "platform/headless_host.h"
#include "platform/keyboard_port.h"
#include "platform/vga.h"
#include "support/keyboard_driver.h"
#include "base/png.h"
#include "platform/files.h"

namespace plat = platform;

namespace {

struct ScriptEnded {};

plat::DateTime At(int year, int month, int day, int hour, int minute, int second) {
  plat::DateTime t;
  t.year = year, t.month = month, t.day = day, t.hour = hour, t.minute = minute, t.second = second;
  return t;
}

std::vector<plat::ScriptToken> Script(const char* text) {
  plat::ParsedKeyScript parsed = plat::ParseKeyScript(text);
  EXPECT_TRUE(parsed.ok()) << parsed.error;
  return parsed.tokens;
}

// A run of the program's key reading over a host with the given script: the
// driver installed, the end of the script ending the run with ScriptEnded.
class HeadlessRun : public ::testing::Test {
 protected:
  void Start(const char* script, plat::DateTime start = At(2026, 3, 5, 9, 7, 2)) {
    host_ = std::make_unique<plat::HeadlessHost>(Script(script), start);
    plat::SetHost(host_.get());
    plat::SetProgramHooks({.quit = [] { throw ScriptEnded{}; }});
    support::InitKeyboardState();
    support::InstallKeyboard();
    plat::crt::InitCrt();
  }
  void TearDown() override {
    support::RemoveKeyboard();
    plat::SetProgramHooks({});
    plat::SetHost(nullptr);
  }
  std::unique_ptr<plat::HeadlessHost> host_;
};

std::string TempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("kv_host_" + std::to_string(::getpid()) + "_" + name)).string();
}

}  // namespace

TEST(KeyScript, WordsBecomeTheBytesTheKeyboardSends) {
  struct Case {
    const char* word;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"A", {0x1E, 0x9E}},
      {"z", {0x2C, 0xAC}},
      {"0", {0x0B, 0x8B}},
      {"Space", {0x39, 0xB9}},
      {"Alt+Q", {0x38, 0x10, 0x90, 0xB8}},
      {"Shift+Tab", {0x2A, 0x0F, 0x8F, 0xAA}},
      {"Ctrl+Alt+Z", {0x1D, 0x38, 0x2C, 0xAC, 0xB8, 0x9D}},
      {"Up", {0xE0, 0x48, 0xE0, 0xC8}},
      {"Shift+PgDn", {0x2A, 0xE0, 0x51, 0xE0, 0xD1, 0xAA}},
      {"KP+", {0x4E, 0xCE}},
      {"Alt+KP+", {0x38, 0x4E, 0xCE, 0xB8}},
      {"F11", {0x57, 0xD7}},
      {"CapsLock", {0x3A, 0xBA}},
      {"'", {0x28, 0xA8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    plat::ParsedKeyScript parsed = plat::ParseKeyScript(c.word);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    ASSERT_EQ(parsed.tokens.size(), 1u);
    EXPECT_EQ(parsed.tokens[0].kind, plat::ScriptToken::Kind::kKey);
    EXPECT_EQ(parsed.tokens[0].scan_codes, c.bytes);
  }
}

TEST(KeyScript, BlanksCommentsShotsAndBadWords) {
  plat::ParsedKeyScript parsed = plat::ParseKeyScript("# the first task\nA\tS  # two moves\r\nshot:out/t1.png\n\nEsc#end");
  ASSERT_TRUE(parsed.ok()) << parsed.error;
  ASSERT_EQ(parsed.tokens.size(), 4u);
  EXPECT_EQ(parsed.tokens[1].text, "S");
  EXPECT_EQ(parsed.tokens[2].kind, plat::ScriptToken::Kind::kShot);
  EXPECT_EQ(parsed.tokens[2].path, "out/t1.png");
  EXPECT_EQ(parsed.tokens[3].text, "Esc");
  EXPECT_TRUE(plat::ParseKeyScript("  # nothing\n").tokens.empty());

  for (const char* bad : {"Foo", "Shift+", "Shift+Foo", "Meta+A", "F13", "AA", "shot:"}) {
    SCOPED_TRACE(bad);
    const std::string script = std::string("A ") + bad + " S";
    parsed = plat::ParseKeyScript(script);
    EXPECT_FALSE(parsed.ok());
    EXPECT_TRUE(parsed.tokens.empty());
    if (std::string(bad) != "shot:") {
      EXPECT_NE(parsed.error.find(std::string("'") + bad + "'"), std::string::npos) << parsed.error;
    }
  }
}

// A script read in pieces cut anywhere, even within a word or a comment,
// reads as the whole text does, its faults too; a word past the longest a
// script may have is refused, however the script is cut.
TEST(KeyScript, PiecesReadAsTheWholeText) {
  const std::string scripts[] = {
      "Esc shot:out/a.png # a comment, with Foo in it\n@+1.50\ntest:2 Space\r\nclock@+2.00 Alt+Q",
      "A B # comment without its end",
      "@+1.00 @+2.00 A",
      "A Foo B",
      "@+1.00",
      std::string(70000, 'A'),
  };
  for (const std::string& text : scripts) {
    const plat::ParsedKeyScript whole = plat::ParseKeyScript(text);
    for (std::size_t piece : {1u, 3u, 10u, 100000u}) {
      plat::KeyScriptReader reader;
      std::vector<plat::ScriptToken> tokens;
      bool good = true;
      for (std::size_t at = 0; at < text.size() && good; at += piece)
        good = reader.Read(std::string_view(text).substr(at, piece), tokens);
      good = good && reader.End(tokens);
      SCOPED_TRACE(text.substr(0, 40) + " in pieces of " + std::to_string(piece));
      EXPECT_EQ(reader.Error(), whole.error);
      if (!good) continue;
      ASSERT_EQ(tokens.size(), whole.tokens.size());
      for (std::size_t i = 0; i < tokens.size(); ++i) {
        EXPECT_EQ(tokens[i].text, whole.tokens[i].text);
        EXPECT_EQ(tokens[i].at_milliseconds, whole.tokens[i].at_milliseconds);
        EXPECT_EQ(tokens[i].tests, whole.tokens[i].tests);
      }
    }
  }
  EXPECT_EQ(plat::ParseKeyScript(std::string(70000, 'A')).error, "a word longer than 65536 bytes");
}

TEST(KeyScript, StartTimesAreRealDates) {
  plat::DateTime t;
  ASSERT_TRUE(plat::ParseDateTime("2024-02-29 23:59:59", t));
  EXPECT_EQ(t.year, 2024);
  EXPECT_EQ(t.day, 29);
  EXPECT_EQ(t.second, 59);
  for (const char* bad : {"2026-02-29 10:00:00", "2026-03-05 24:00:00", "2026-03-05 09:60:00", "2026-3-5 9:07:02",
                          "2026-03-05T09:07:02", "1979-12-31 00:00:00", "2026-13-01 00:00:00", ""}) {
    EXPECT_FALSE(plat::ParseDateTime(bad, t)) << bad;
  }
}

TEST_F(HeadlessRun, ClockAdvancesByFramesAndDelaysWithoutDrift) {
  Start("", At(2025, 12, 31, 23, 59, 58));
  EXPECT_EQ(plat::dos::GetTime().second, 58);
  for (int i = 0; i < 59; ++i) plat::CurrentHost().WaitFrame();
  plat::dos::Time t = plat::dos::GetTime();
  EXPECT_EQ(t.second, 58);
  EXPECT_EQ(t.hundredths, 98);
  plat::CurrentHost().WaitFrame();  // 60 frames: exactly one second
  t = plat::dos::GetTime();
  EXPECT_EQ(t.second, 59);
  EXPECT_EQ(t.hundredths, 0);
  plat::crt::Delay(1010);  // past midnight and into the new year
  t = plat::dos::GetTime();
  plat::dos::Date d = plat::dos::GetDate();
  EXPECT_EQ(d.year, 2026);
  EXPECT_EQ(d.month, 1);
  EXPECT_EQ(d.day, 1);
  EXPECT_EQ(d.day_of_week, 4);  // a Thursday
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(t.minute, 0);
  EXPECT_EQ(t.second, 0);
  EXPECT_EQ(t.hundredths, 1);
  EXPECT_EQ(host_->Frames(), 60u);
  EXPECT_EQ(host_->DelayMilliseconds(), 1010u);
  EXPECT_EQ(host_->Delays(), 1u);

  // A day of frames is a day to the hundredth.
  for (int i = 0; i < 24 * 60 * 60 * 60 - 60; ++i) plat::CurrentHost().WaitFrame();
  t = plat::dos::GetTime();
  EXPECT_EQ(plat::dos::GetDate().day, 1);
  EXPECT_EQ(t.hour, 23);
  EXPECT_EQ(t.minute, 59);
  EXPECT_EQ(t.second, 59);
  EXPECT_EQ(t.hundredths, 1);
}

TEST_F(HeadlessRun, ReadKeyGivesCharactersAndBothHalvesOfExtendedKeys) {
  Start("Alt+Q F1 1 Shift+Tab A");
  // Keys are pressed only when the program waits, not when it tests.
  EXPECT_FALSE(plat::crt::KeyPressed());
  EXPECT_EQ(host_->TokensLeft(), 5u);

  EXPECT_EQ(plat::crt::ReadKey(), 0);
  EXPECT_TRUE(plat::crt::KeyPressed());  // the scan code half is waiting
  EXPECT_EQ(plat::crt::ReadKey(), 0x10);
  EXPECT_FALSE(plat::crt::KeyPressed());
  EXPECT_EQ(plat::crt::ReadKey(), 0);
  EXPECT_EQ(plat::crt::ReadKey(), 0x3B);
  // The digit gives no key, so the wait goes on to the next word.
  EXPECT_EQ(plat::crt::ReadKey(), 0);
  EXPECT_EQ(plat::crt::ReadKey(), 0x0F);
  EXPECT_EQ(plat::crt::ReadKey(), 'A');
  EXPECT_EQ(host_->TokensLeft(), 0u);
  EXPECT_EQ(platform::keyboard::BiosFlags1(), 0);  // every modifier released again
  EXPECT_THROW(plat::crt::ReadKey(), ScriptEnded);
}

TEST_F(HeadlessRun, ShotsShowThePictureWhenTheProgramWaits) {
  const std::string first = TempPath("first.png");
  const std::string second = TempPath("second.png");
  Start(("shot:" + first + " A shot:" + second).c_str());
  plat::vga::SetGraphicsMode();
  plat::vga::SetMasked(0, 0x80, 6);  // top-left pixel: colour 6, register 20, brown
  EXPECT_EQ(plat::crt::ReadKey(), 'A');
  ASSERT_TRUE(std::filesystem::exists(first));
  EXPECT_FALSE(std::filesystem::exists(second));

  plat::vga::WriteDac(plat::vga::PaletteRegister(6), {63, 32, 1});
  EXPECT_THROW(plat::crt::ReadKey(), ScriptEnded);  // the shot, then the end

  base::IndexedImage image;
  std::string error;
  ASSERT_TRUE(platform::files::ReadIndexedPng(first, image, &error)) << error;
  EXPECT_EQ(image.width, 640);
  EXPECT_EQ(image.height, 480);
  ASSERT_EQ(image.palette.size(), 16u);
  EXPECT_EQ(image.pixels[0], 6);
  EXPECT_EQ(image.pixels[1], 0);
  EXPECT_EQ(image.palette[6], (std::array<uint8_t, 3>{170, 85, 0}));
  EXPECT_EQ(image.palette[15], (std::array<uint8_t, 3>{255, 255, 255}));
  ASSERT_TRUE(platform::files::ReadIndexedPng(second, image, &error)) << error;
  EXPECT_EQ(image.palette[6], (std::array<uint8_t, 3>{255, 130, 4}));
  std::filesystem::remove(first);
  std::filesystem::remove(second);
}

TEST_F(HeadlessRun, GraphicsStartDisplayCheckAndTextMode) {
  Start("");
  EXPECT_EQ(plat::crt::DisplayCombinationCode(), 8);
  EXPECT_GE(plat::bgi::RegisterBgiDriver(), 0);
  plat::vga::WritePlane(0, 0, 0xFF);
  plat::bgi::InitGraph(plat::bgi::kVga, plat::bgi::kVgaHi);
  EXPECT_EQ(plat::bgi::GraphResult(), plat::bgi::kGrOk);
  EXPECT_TRUE(host_->GraphicsOpen());
  EXPECT_EQ(plat::vga::ReadPlane(0, 0), 0);  // the mode set clears video memory
  EXPECT_EQ(plat::vga::PaletteRegister(6), 20);
  plat::crt::SetTextMode();
  EXPECT_FALSE(host_->GraphicsOpen());

  // A host that cannot show graphics: the library reports no adapter, once.
  struct NoScreen : plat::HeadlessHost {
    using HeadlessHost::HeadlessHost;
    bool OpenGraphics() override { return false; }
  } no_screen({}, At(2026, 1, 1, 0, 0, 0));
  plat::SetHost(&no_screen);
  plat::bgi::InitGraph(plat::bgi::kVga, plat::bgi::kVgaHi);
  EXPECT_EQ(plat::bgi::GraphResult(), plat::bgi::kGrNotDetected);
  EXPECT_EQ(plat::bgi::GraphResult(), plat::bgi::kGrOk);
  plat::SetHost(host_.get());
}

TEST(KeyScript, TheWordsOfARecording) {
  plat::ParsedKeyScript parsed = plat::ParseKeyScript(
      "session:2026-03-05T09:07:02.95 lesson:%D1%83%20a%23b%25.kve fnv1a64:00ff00ff00ff00fF\n"
      "clock@+0.00 @+1.5 A @+12.345 test:3 Alt+Q clock@-0.01 test:1 S");
  ASSERT_TRUE(parsed.ok()) << parsed.error;
  ASSERT_EQ(parsed.tokens.size(), 8u);
  EXPECT_EQ(parsed.tokens[0].kind, plat::ScriptToken::Kind::kSession);
  EXPECT_EQ(plat::SessionStartWord(parsed.tokens[0].start), "2026-03-05T09:07:02.95");
  EXPECT_EQ(parsed.tokens[1].path, "\xD1\x83 a#b%.kve");
  // Letters stay as they are; what would end the word is written as %XX.
  EXPECT_EQ(plat::EncodeNameWord(parsed.tokens[1].path), "\xD1\x83%20a%23b%25.kve");
  EXPECT_EQ(parsed.tokens[2].digest, 0x00ff00ff00ff00ffull);
  EXPECT_EQ(parsed.tokens[3].at_milliseconds, 0);
  EXPECT_EQ(parsed.tokens[4].at_milliseconds, 1500);
  EXPECT_EQ(parsed.tokens[4].tests, 0u);
  EXPECT_EQ(parsed.tokens[5].at_milliseconds, 12345);
  EXPECT_EQ(parsed.tokens[5].tests, 3u);
  EXPECT_EQ(parsed.tokens[6].at_milliseconds, -10);
  EXPECT_FALSE(parsed.tokens[7].at_milliseconds);
  EXPECT_EQ(parsed.tokens[7].tests, 1u);
  EXPECT_EQ(plat::TimeWord(12345), "+12.34");
  EXPECT_EQ(plat::TimeWord(-10), "-0.01");

  struct Bad {
    const char* script;
    const char* error;
  };
  const Bad bad[] = {
      {"@+1.5", "'@+1.5' is not followed by a key"},
      {"@+1.5 shot:a.png A", "'@+1.5' is not followed by a key"},
      {"@+1 @+2 A", "two times for one key"},
      {"@1.5 A", "bad time '@1.5'"},
      {"@+1.2345 A", "bad time"},
      {"@+1. A", "bad time"},
      {"test:0 A", "bad key test 'test:0'"},
      {"clock@+x", "bad clock reading"},
      {"session:2026-03-05 09:07:02", "bad session start"},
      {"session:2026-02-30T09:07:02.00", "bad session start"},
      {"lesson:a%2", "bad lesson name"},
      {"fnv1a64:123", "bad lesson digest"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.script);
    parsed = plat::ParseKeyScript(b.script);
    EXPECT_FALSE(parsed.ok());
    EXPECT_NE(parsed.error.find(b.error), std::string::npos) << parsed.error;
  }
}

// A recording's times set the clock when its keys are pressed, its readings
// are what the program's reads of the clock give, a key found by a key test
// comes at that test, and the readings after the last key stay for the end.
TEST_F(HeadlessRun, ARecordingDrivesTheClockAndThePressOfItsKeys) {
  Start("session:2026-03-05T09:07:02.50 lesson:x.kve fnv1a64:0000000000000001 "
        "clock@+0.00 @+1.25 A clock@+3.40 @+10.00 test:2 S clock@+10.02",
        At(2026, 3, 5, 9, 7, 2));
  auto time = [] {
    const plat::dos::Time t = plat::dos::GetTime();
    return t.second * 100 + t.hundredths;
  };
  for (int i = 0; i < 30; ++i) plat::CurrentHost().WaitFrame();
  EXPECT_EQ(time(), 200);  // the recorded reading, not the frames since
  EXPECT_EQ(time(), 200);  // a key comes next: the clock as it runs
  EXPECT_EQ(plat::crt::ReadKey(), 'A');
  EXPECT_EQ(plat::CurrentHost().Now().second * 100 + plat::CurrentHost().Now().hundredths, 325);
  for (int i = 0; i < 6; ++i) plat::CurrentHost().WaitFrame();
  EXPECT_EQ(time(), 540);
  EXPECT_FALSE(plat::crt::KeyPressed());
  EXPECT_TRUE(plat::crt::KeyPressed());
  EXPECT_EQ(plat::crt::ReadKey(), 'S');
  EXPECT_THROW(plat::crt::ReadKey(), ScriptEnded);
  EXPECT_EQ(time(), 1202);
  EXPECT_EQ(host_->KeysPressed(), 2u);
  EXPECT_EQ(host_->ClockReadingsPassed(), 0u);
}

TEST_F(HeadlessRun, ASecondSessionEndsTheRun) {
  Start("session:2026-03-05T09:07:02.00 lesson:x fnv1a64:0000000000000001 @+1 A "
        "session:2026-03-05T10:00:00.00 lesson:x fnv1a64:0000000000000001 @+1 S");
  EXPECT_EQ(plat::crt::ReadKey(), 'A');
  EXPECT_THROW(plat::crt::ReadKey(), ScriptEnded);
  EXPECT_EQ(host_->KeysPressed(), 1u);
}
