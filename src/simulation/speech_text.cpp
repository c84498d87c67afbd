// The pronunciation table and its use on a text.
#include "simulation/speech_text.h"

#include <array>
#include <utility>

#include "base/screen_texts.h"
#include "simulation/description_texts.h"

namespace simulation {

namespace text = describe_text;

namespace {

// The texts in the run's screen language.
std::string Tr(const char* russian) { return std::string(base::SaidOnScreen(russian)); }
std::string Tr(const char* russian, std::initializer_list<std::string_view> values) {
  return base::SaidOnScreen(russian, values);
}

// What may stand before and after a key's name for it to stand alone.
bool OpensWord(char c) { return c == ' ' || c == '(' || c == ',' || c == '"'; }
bool ClosesWord(std::string_view rest) {
  if (rest.empty()) return true;
  const char c = rest.front();
  // A final full stop closes a sentence, not the name: "... F9." is F9.
  return c == ' ' || c == ',' || c == ')' || c == '"' || c == ':' || (c == '.' && (rest.size() == 1 || rest[1] == ' '));
}

// The key names said as they are written, after the word for a key.
constexpr std::array<std::string_view, 19> kNamedKeys = {
    "F10", "F11", "F12", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9",
    "Esc", "Enter", "Ins", "Del", "Home", "PgUp", "PgDn"};

// The signs said by a word of their own.
const char* SignWord(char c) {
  switch (c) {
    case '\'': return text::kQuoteSpoken;
    case '/': return text::kSlashSpoken;
    case ';': return text::kSemicolonSpoken;
    case '.': return text::kPeriodSpoken;
    default: return nullptr;
  }
}

}  // namespace

std::string SpokenText(std::string_view in) {
  constexpr std::string_view kTimes = "\xC2\xB7";  // the product sign, in UTF-8
  std::string out;
  for (std::size_t i = 0; i < in.size();) {
    const bool alone_before = i == 0 || OpensWord(in[i - 1]);
    if (in.substr(i, kTimes.size()) == kTimes) {
      out += Tr(text::kTimesSpoken);
      i += kTimes.size();
      continue;
    }
    if (alone_before) {
      std::string_view name;
      for (std::string_view key : kNamedKeys)
        if (in.substr(i, key.size()) == key && ClosesWord(in.substr(i + key.size()))) {
          name = key;
          break;
        }
      if (name.empty() && in[i] >= 'A' && in[i] <= 'Z' && ClosesWord(in.substr(i + 1))) name = in.substr(i, 1);
      if (!name.empty()) {
        out += Tr(text::kKeySpoken, {name});
        i += name.size();
        continue;
      }
      if (const char* word = SignWord(in[i]); word != nullptr && ClosesWord(in.substr(i + 1))) {
        out += Tr(text::kKeySpoken, {Tr(word)});
        ++i;
        continue;
      }
    }
    out.push_back(in[i]);
    ++i;
  }
  return out;
}

}  // namespace simulation
