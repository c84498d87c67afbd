// The pronunciation table: a key named in a text is said as a key, and
// espeak-ng, the desktop's synthesizer, then says it at all (a lone quote
// it says not at all, a lone Latin letter as a sound of English).
#include "simulation/speech_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

TEST(SpokenText, KeysAreSaidAsKeysAndTheRestAsWritten) {
  const struct {
    const char* written;
    const char* spoken;
  } cases[] = {
      {"A, Z - тяга левого двигателя, ', / - тяга правого двигателя,",
       "клавиша A, клавиша Z - тяга левого двигателя, клавиша кавычка, клавиша косая черта - тяга правого "
       "двигателя,"},
      {"Пробел - запуск. F1 - подсказка. F10 - сначала.", "Пробел - запуск. клавиша F1 - подсказка. клавиша F10 - сначала."},
      {"S, X, ;, . - карандаш", "клавиша S, клавиша X, клавиша точка с запятой, клавиша точка - карандаш"},
      // Sums, points and sentences are no keys; the product is a product.
      {"Запуск: левый 3, правый 1: 3·(1; 0) + 1·(0; 1) = (3; 1). Корабль в точке (3; 1).",
       "Запуск: левый 3, правый 1: 3 умножить на (1; 0) + 1 умножить на (0; 1) = (3; 1). Корабль в точке (3; 1)."},
      {"Задача 1. Маршрут. ABC, Ах, Enter", "Задача 1. Маршрут. ABC, Ах, клавиша Enter"},
  };
  for (const auto& c : cases) EXPECT_EQ(simulation::SpokenText(c.written), c.spoken) << c.written;
}

// espeak-ng's phonemes for a text in its Russian voice; none when the
// program is not there.
std::string Phonemes(const std::string& text, bool* found) {
  // In the shell's quotes, a quote inside is closed, escaped and opened again.
  std::string quoted;
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  const std::string command = "espeak-ng -v ru -q -x '" + quoted + "' 2>/dev/null";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  if (pipe == nullptr) return out;
  std::array<char, 256> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) out += buffer.data();
  *found = ::pclose(pipe) == 0;
  return out;
}

TEST(SpokenText, EspeakSaysEveryKeyOfTheTable) {
  bool found = false;
  Phonemes("а", &found);
  if (!found) GTEST_SKIP() << "espeak-ng is not installed (Debian: espeak-ng)";
  const std::string key = Phonemes("клавиша", &found);
  ASSERT_FALSE(key.empty());
  const std::string key_word = key.substr(0, key.find_first_of("# \n"));
  // The quote and the slash as written: nothing, or an English word.
  EXPECT_EQ(Phonemes("'", &found).find_first_not_of(" \n"), std::string::npos);
  const struct {
    const char* written;
    const char* sound;  // what the spoken form must contain
  } keys[] = {{"A", "'eI"}, {"/", "kVs'Aja"}, {"'", "kav'ytS"}, {";", "s"}};
  for (const auto& k : keys) {
    const std::string said = Phonemes(simulation::SpokenText(k.written), &found);
    EXPECT_NE(said.find(key_word), std::string::npos) << k.written << ": " << said;
    EXPECT_NE(said.find(k.sound), std::string::npos) << k.written << ": " << said;
  }
}

}  // namespace
