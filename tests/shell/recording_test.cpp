// The recording: its name beside the protocol, the words its keys are written
// as, which keys it takes (not those a box drops unread), and the reading of
// recordings that were cut off or damaged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../fixtures.h"
#include "platform/crt.h"
#include "platform/headless_host.h"
#include "platform/host.h"
#include "platform/keyboard_port.h"
#include "shell/recording.h"
#include "support/keyboard_driver.h"

namespace {

struct ScriptEnded {};

struct Taken {
  uint16_t value;
  unsigned tests;
};
std::vector<Taken> g_taken;

// The keys that the program takes with the driver installed, through the
// handler the recording uses.
class Keys : public ::testing::Test {
 protected:
  void SetUp() override {
    g_taken.clear();
    platform::SetProgramHooks({.quit = [] { throw ScriptEnded{}; },
                               .key_taken = [](uint16_t value, unsigned tests) { g_taken.push_back({value, tests}); }});
    support::InitKeyboardState();
    support::InstallKeyboard();
    platform::crt::InitCrt();
  }
  void TearDown() override {
    support::RemoveKeyboard();
    platform::SetProgramHooks({});
  }
  // Every key the script gives, read until the script ends.
  static std::vector<uint16_t> ReadAll(const std::string& script) {
    g_taken.clear();
    kvtest::HostScope host(script);
    try {
      for (;;) platform::crt::ReadKey();
    } catch (const ScriptEnded&) {
    }
    std::vector<uint16_t> values;
    for (const Taken& t : g_taken) values.push_back(t.value);
    return values;
  }
};

}  // namespace

TEST(RecordingName, TheProtocolsExtensionBecomesKeys) {
  struct Case {
    const char* protocol;
    const char* recording;
  };
  const Case cases[] = {
      {"P.txt", "P.keys"},          {"out/p.TXT", "out/p.keys"}, {"protocol", "protocol.keys"},
      {"a.b/protocol", "a.b/protocol.keys"}, {"c:\\school\\p.log", "c:\\school\\p.keys"},
      {"dir/.txt", "dir/.txt.keys"},           {"p.keys", ""},              {"P.KEYS", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(shell::RecordingNameFor(c.protocol), c.recording) << c.protocol;
}

// Every key of a script reads as a value whose word presses a key that
// reads the same, modifiers and extended keys included.
TEST_F(Keys, EveryKeyWordPressesTheKeyItNames) {
  std::string script;
  const std::string names = platform::KeyNameList();
  for (const char* modifier : {"", "Shift+", "Alt+", "Ctrl+", "Alt+Shift+"}) {
    std::size_t at = 0;
    while (at < names.size()) {
      std::size_t end = names.find(' ', at);
      if (end == std::string::npos) end = names.size();
      script += modifier + names.substr(at, end - at) + " ";
      at = end + 1;
    }
  }
  const std::vector<uint16_t> values = ReadAll(script);
  ASSERT_GT(values.size(), 70u);
  std::string words;
  for (uint16_t v : values) {
    const std::string word = shell::KeyWord(v);
    ASSERT_FALSE(word.empty()) << v;
    words += word + " ";
  }
  EXPECT_EQ(ReadAll(words), values) << words;
  EXPECT_EQ(shell::KeyWord(0x1000), "Alt+Q");
  EXPECT_EQ(shell::KeyWord(0x0F00), "Shift+Tab");
  EXPECT_EQ(shell::KeyWord(0x1E41), "A");
}

// A key typed before a box showed is dropped unread and not taken; a key
// that a key test found is taken with the number of that test.
TEST_F(Keys, KeysDroppedUnreadAreNotTaken) {
  kvtest::HostScope host("S");
  for (uint8_t byte : {0x1E, 0x9E}) platform::keyboard::DeliverScanCode(byte);  // A, typed ahead
  platform::crt::DiscardWaitingKeys();
  EXPECT_TRUE(g_taken.empty());
  EXPECT_FALSE(platform::crt::KeyPressed());
  for (uint8_t byte : {0x2C, 0xAC}) platform::keyboard::DeliverScanCode(byte);  // Z
  EXPECT_TRUE(platform::crt::KeyPressed());
  EXPECT_EQ(platform::crt::ReadKey(), 'Z');
  EXPECT_EQ(platform::crt::ReadKey(), 'S');
  ASSERT_EQ(g_taken.size(), 2u);
  EXPECT_EQ(g_taken[0].tests, 2u);
  EXPECT_EQ(g_taken[1].tests, 0u);
}

TEST(RecordingReader, DamageEndsItsSessionAndTheNextOneIsRead) {
  const std::string header1 = "session:2026-03-05T09:07:02.00 lesson:a.kve fnv1a64:0000000000000001\n";
  const std::string header2 = "session:2026-03-05T10:00:00.50 lesson:b%20c.kve fnv1a64:00000000000000ff\n";
  const std::string keys = "clock@+0.00\n@+1.00 A\n@+2.00 test:1 Space\nclock@+2.00\n";
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::size_t> keys;  // of each session
    std::vector<std::string> damage;
  };
  const Case cases[] = {
      {"whole", header1 + keys + header2 + keys, {2, 2}, {"", ""}},
      {"the last line without its end", header1 + keys + header2 + "@+1.00 A\n@+2.00 Spa", {2, 1},
       {"", "line 8 is cut off (the recording ends within it)"}},
      {"a line cut off and a session after it",
       header1 + "@+1.00 A\n@+2.00 S " + std::string(shell::kCutOffMark) + "\n" + header2 + keys, {1, 2},
       {"line 3 was cut off (its session did not end properly)", ""}},
      {"a word that is no word of a recording", header1 + "@+1.00 A\n@+2.00 Foo\n@+3.00 S\n" + header2 + keys, {1, 2},
       {"line 3: unknown key 'Foo'", ""}},
      {"a key without a time", header1 + "@+1.00 A\nS\n", {1}, {"line 3: the key 'S' has no time"}},
      {"a shot has no place", header1 + "shot:a.png\n", {0}, {"line 2: 'shot:a.png' has no place in a recording"}},
      {"an empty file", "", {}, {}},
      {"a line longer than any line of a recording",
       header1 + "@+1.00 A\n" + std::string(70000, 'A') + "\n" + header2 + keys, {1, 2},
       {"line 3 is longer than 65536 bytes, as no line of a recording is", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const shell::Recording r = shell::ReadRecording(c.text);
    EXPECT_TRUE(r.damage.empty()) << r.damage;
    ASSERT_EQ(r.sessions.size(), c.keys.size());
    for (std::size_t i = 0; i < r.sessions.size(); ++i) {
      EXPECT_EQ(r.sessions[i].keys, c.keys[i]);
      EXPECT_EQ(r.sessions[i].damage, c.damage[i]);
    }
    // Read in pieces, wherever they are cut, it reads the same; a reader
    // that keeps no words still counts them.
    for (std::size_t piece : {1u, 7u, 4096u}) {
      shell::RecordingReader reader([](int session) { return session == 2; });
      for (std::size_t at = 0; at < c.text.size(); at += piece) reader.Read(std::string_view(c.text).substr(at, piece));
      const shell::Recording p = reader.End();
      ASSERT_EQ(p.sessions.size(), r.sessions.size()) << piece;
      for (std::size_t i = 0; i < p.sessions.size(); ++i) {
        EXPECT_EQ(p.sessions[i].keys, r.sessions[i].keys);
        EXPECT_EQ(p.sessions[i].damage, r.sessions[i].damage);
        EXPECT_EQ(p.sessions[i].first_line, r.sessions[i].first_line);
        EXPECT_EQ(p.sessions[i].tokens.size(), i == 1 ? r.sessions[i].tokens.size() : 3u);
        EXPECT_EQ(c.text.substr(p.sessions[i].offset, 8), "session:");
      }
    }
  }
  const shell::Recording r = shell::ReadRecording(header1 + keys + header2 + keys);
  EXPECT_EQ(r.sessions[1].lesson, "b c.kve");
  EXPECT_EQ(r.sessions[1].digest, 0xFFu);
  EXPECT_EQ(r.sessions[1].first_line, 6u);
  EXPECT_EQ(r.sessions[1].start.hundredths, 50);
  EXPECT_EQ(r.sessions[1].tokens.size(), 3u + 4u);
  EXPECT_EQ(r.sessions[1].tokens[5].tests, 1u);

  EXPECT_EQ(shell::ReadRecording("@+1.00 A\n" + header1).damage, "line 1: keys before the first session's header");
}
