// The headless host: the key script's parser, the virtual clock, and the
// delivery of script keys as the scan code bytes a PC keyboard sends.
#include "platform/headless_host.h"

#include "base/cp866.h"
#include "base/message_catalog.h"
#include "base/scan_codes.h"

#include <cctype>
#include <optional>
#include <chrono>
#include <deque>
#include <memory>
#include <iostream>
#include <utility>

#include "base/key_table.h"
#include "platform/crt.h"
#include "platform/keyboard_port.h"
#include "platform/file_identity.h"
#include "platform/screenshot.h"
#include "platform/signals.h"

namespace platform {

namespace {

// Blanks are a fixed set of ASCII characters, so no locale decides where a script's word ends and
// no byte of a UTF-8 letter is taken for a separator.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Reads exactly the given count of digits; a sign, a blank or the end of the text makes it fail,
// with out left holding what was read so far. Nothing here guards against overflow, so callers
// keep the count small: six digits at most in this file.
bool ReadNumber(std::string_view text, size_t at, size_t digits, int& out) {
  out = 0;
  for (size_t i = at; i < at + digits; ++i) {
    // The cast matters: a byte of a Cyrillic letter may be a negative char, and std::isdigit is
    // undefined for negative values other than EOF.
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    out = out * 10 + (text[i] - '0');
  }
  return true;
}


// "+12.345" or "-0.5": a signed time in seconds with at most three decimals,
// as milliseconds.
bool ParseTime(std::string_view text, int64_t& milliseconds) {
  if (text.size() < 2 || (text[0] != '+' && text[0] != '-')) return false;
  const bool negative = text[0] == '-';
  size_t i = 1;
  int64_t seconds = 0;
  size_t digits = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    // Twelve digits of seconds keep the arithmetic within 64 bits: below 10^15 as milliseconds,
    // and below 6 * 10^16 after the host multiplies by 60 for its own clock units.
    if (++digits > 12) return false;
    seconds = seconds * 10 + (text[i++] - '0');
  }
  if (digits == 0) return false;
  int64_t fraction = 0;
  if (i < text.size()) {
    if (text[i++] != '.') return false;
    size_t decimals = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      if (++decimals > 3) return false;
      fraction = fraction * 10 + (text[i++] - '0');
    }
    // A point needs a digit after it, and nothing may follow the decimals: "+12." and "+1.5s" are
    // both refused.
    if (decimals == 0 || i != text.size()) return false;
    // Pads the fraction to milliseconds: in "-0.5" the one decimal gives 5, then 50, then 500, and
    // the result is -500.
    for (; decimals < 3; ++decimals) fraction *= 10;
  }
  // The sign is applied last, to seconds and fraction together; a sign carried by the seconds
  // alone would be lost in "-0.5", where they are zero.
  milliseconds = (seconds * 1000 + fraction) * (negative ? -1 : 1);
  return true;
}

// "2026-12-21T10:00:00.95".
bool ParseSessionStart(std::string_view text, DateTime& out) {
  if (text.size() != 22 || text[10] != 'T' || text[19] != '.') return false;
  std::string date(text.substr(0, 19));
  // The first 19 characters differ from ParseDateTime's form only by the "T"; with a space in its
  // place that function checks the ranges and the calendar for both forms. The two digits after
  // the point are then read separately, since ParseDateTime sets the hundredths to zero.
  date[10] = ' ';
  int hundredths = 0;
  if (!ParseDateTime(date, out) || !ReadNumber(text, 20, 2, hundredths)) return false;
  out.hundredths = hundredths;
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes EncodeNameWord: "a%20b" becomes "a b". A "%" without two hexadecimal digits after it
// fails, and so does an empty result, because a lesson word must name something.
bool DecodeName(std::string_view text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return false;
    const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
    if (high < 0 || low < 0) return false;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return !out.empty();
}

bool ParseDigest(std::string_view text, uint64_t& digest) {
  // Exactly 16 hexadecimal digits fill the 64 bits, so the multiplication below cannot push a
  // digit out; a shorter digest is refused, not padded.
  if (text.size() != 16) return false;
  digest = 0;
  for (char c : text) {
    const int v = HexValue(c);
    if (v < 0) return false;
    digest = digest * 16 + static_cast<uint64_t>(v);
  }
  return true;
}

// Places a date and time on one continuous line without any time zone, so that two of them can be
// subtracted across midnight or a month's end. The fields are not checked here.
std::chrono::sys_time<std::chrono::milliseconds> TimePoint(const DateTime& t) {
  using namespace std::chrono;
  const sys_days day{year_month_day{year{t.year}, month{static_cast<unsigned>(t.month)}, std::chrono::day{static_cast<unsigned>(t.day)}}};
  return day + hours{t.hour} + minutes{t.minute} + seconds{t.second} + milliseconds{t.hundredths * 10};
}

}  // namespace

// Makes a script's word fit for a one-line message. The limit counts characters, not bytes, so a
// long Cyrillic word is cut between letters and what is printed stays valid UTF-8.
std::string QuoteWord(std::string_view word) {
  constexpr std::size_t kLongest = 60;
  std::string out = "'";
  std::size_t characters = 0;
  for (std::size_t i = 0; i < word.size();) {
    if (characters == kLongest) {
      out += "...";
      break;
    }
    const std::size_t start = i;
    const char32_t c = base::DecodeUtf8(word, i);
    // A control byte would move the terminal's cursor or end the line of
    // the message; a byte that is no character would garble it.
    if (c < 0x20 || c == 0x7F || c == 0xFFFD) {
      out += '?';
    } else {
      out.append(word.substr(start, i - start));
    }
    ++characters;
  }
  return out + "'";
}

// Keeps the message and returns false, so that a caller can fail in one statement. The kept error
// is lasting: Read and End refuse to go on once it is set.
bool KeyScriptReader::Fail(std::string message) {
  error_ = std::move(message);
  return false;
}

// Turns one whole word into a token, or into a condition for the key to come. "@" and "test:"
// words add no token; they wait in the pending fields until a key takes them, as in "@+1.5 test:3"
// before a key's name. The word must not be empty, as its first character is read unchecked; Read
// and End pass none that is.
bool KeyScriptReader::Word(std::string_view word, std::vector<ScriptToken>& out) {
  ScriptToken token;
  token.text = std::string(word);
  int64_t milliseconds = 0;
  if (word[0] == '@') {
    if (pending_time_)
      return Fail(base::Tr("two times for one key: {0} and {1}", {QuoteWord(pending_word_), QuoteWord(word)}));
    if (!ParseTime(word.substr(1), milliseconds)) return Fail(base::Tr("bad time {0}", {QuoteWord(word)}));
    pending_time_ = milliseconds;
    // The first of the waiting words is remembered for the message, should no key follow; it also
    // serves as the sign that something is waiting.
    if (pending_word_.empty()) pending_word_ = std::string(word);
    return true;
  }
  if (word.substr(0, 5) == "test:") {
    int n = 0;
    const std::string_view digits = word.substr(5);
    if (digits.empty() || digits.size() > 6 || !ReadNumber(digits, 0, digits.size(), n) || n == 0)
      return Fail(base::Tr("bad key test {0}", {QuoteWord(word)}));
    // Counts start at 1, since a token with 0 tests is a key bound to no key test, which Poll
    // leaves for WaitForInput.
    pending_tests_ = static_cast<unsigned>(n);
    if (pending_word_.empty()) pending_word_ = std::string(word);
    return true;
  }
  if (word.substr(0, 5) == "shot:") {
    token.kind = ScriptToken::Kind::kShot;
    token.path = std::string(word.substr(5));
    if (token.path.empty()) return Fail(base::Tr("shot: without a file name"));
  } else if (word.substr(0, 6) == "clock@") {
    token.kind = ScriptToken::Kind::kClock;
    if (!ParseTime(word.substr(6), milliseconds)) return Fail(base::Tr("bad clock reading {0}", {QuoteWord(word)}));
    token.at_milliseconds = milliseconds;
  } else if (word.substr(0, 8) == "session:") {
    token.kind = ScriptToken::Kind::kSession;
    if (!ParseSessionStart(word.substr(8), token.start))
      return Fail(base::Tr("bad session start {0}", {QuoteWord(word)}));
  } else if (word.substr(0, 7) == "lesson:") {
    token.kind = ScriptToken::Kind::kLesson;
    if (!DecodeName(word.substr(7), token.path)) return Fail(base::Tr("bad lesson name {0}", {QuoteWord(word)}));
  } else if (word.substr(0, 8) == "fnv1a64:") {
    token.kind = ScriptToken::Kind::kDigest;
    if (!ParseDigest(word.substr(8), token.digest)) return Fail(base::Tr("bad lesson digest {0}", {QuoteWord(word)}));
  } else if (auto strokes = base::keys::StrokeBytes(word)) {
    // The key takes over the waiting time and test count, and all three pending fields are cleared
    // together; one left behind would pass to the next key or raise a false "not followed by a
    // key".
    token.scan_codes = std::move(*strokes);
    token.at_milliseconds = pending_time_;
    token.tests = pending_tests_;
    pending_time_.reset();
    pending_tests_ = 0;
    pending_word_.clear();
  } else {
    return Fail(base::Tr("unknown key {0}", {QuoteWord(word)}));
  }
  // A time or test count must stand directly before its key: a shot, clock, session, lesson or
  // digest word between them is an error. A key has cleared the pending word by now.
  if (token.kind != ScriptToken::Kind::kKey && !pending_word_.empty())
    return Fail(base::Tr("{0} is not followed by a key", {QuoteWord(pending_word_)}));
  out.push_back(std::move(token));
  return true;
}

// Accepts the script in pieces cut anywhere, even inside a word or a comment: partial_ and
// in_comment_ carry the state from one call to the next. Tokens finished before an error stay in
// out, so a caller that wants all or nothing clears them itself, as ParseKeyScript does.
bool KeyScriptReader::Read(std::string_view piece, std::vector<ScriptToken>& out) {
  if (!error_.empty()) return false;
  size_t i = 0;
  while (i < piece.size()) {
    if (in_comment_) {
      while (i < piece.size() && piece[i] != '\n') ++i;
      // The line feed is not consumed here; the next turn of the loop skips it as a blank. A
      // comment that reaches the end of the piece stays open for the next one.
      if (i < piece.size()) in_comment_ = false;
      continue;
    }
    // Blanks and "#" are skipped only between words. With a word left over from the previous piece
    // they must reach the code below, which ends that word even when this piece adds no byte to
    // it.
    if (partial_.empty()) {
      if (IsBlank(piece[i])) {
        ++i;
        continue;
      }
      if (piece[i] == '#') {
        in_comment_ = true;
        continue;
      }
    }
    const size_t start = i;
    while (i < piece.size() && !IsBlank(piece[i]) && piece[i] != '#') ++i;
    // The limit covers the part kept from earlier pieces too, so input without blanks cannot make
    // partial_ grow without end.
    if (partial_.size() + (i - start) > kMaxScriptWordBytes)
      return Fail(base::Tr("a word longer than {0} bytes", {std::to_string(kMaxScriptWordBytes)}));
    if (i == piece.size()) {
      // The word may go on in the next piece.
      partial_.append(piece.substr(start, i - start));
      break;
    }
    if (partial_.empty()) {
      if (!Word(piece.substr(start, i - start), out)) return false;
    } else {
      partial_.append(piece.substr(start, i - start));
      const std::string word = std::move(partial_);
      // A moved-from string has no promised content, so it is cleared before the next word is
      // gathered in it.
      partial_.clear();
      if (!Word(word, out)) return false;
    }
  }
  return true;
}

// Must follow the last Read: a final word with no blank after it is still in partial_, and only
// here is it known that a waiting time or test count will get no key.
bool KeyScriptReader::End(std::vector<ScriptToken>& out) {
  if (!error_.empty()) return false;
  if (!partial_.empty()) {
    const std::string word = std::move(partial_);
    partial_.clear();
    if (!Word(word, out)) return false;
  }
  if (!pending_word_.empty()) return Fail(base::Tr("{0} is not followed by a key", {QuoteWord(pending_word_)}));
  return true;
}

ParsedKeyScript ParseKeyScript(std::string_view text) {
  ParsedKeyScript result;
  KeyScriptReader reader;
  if (!reader.Read(text, result.tokens) || !reader.End(result.tokens)) {
    result.error = reader.Error();
    result.tokens.clear();
  }
  return result;
}

// Walks backwards, so that each clock reading learns whether a key comes later in its own session.
// For key, clock, session, clock, key the second reading is marked true and the first false,
// because the session word between them resets the flag. WaitForInput relies on these marks.
void MarkKeysThatFollow(std::vector<ScriptToken>& tokens) {
  bool key_follows = false;
  for (auto token = tokens.rbegin(); token != tokens.rend(); ++token) {
    if (token->kind == ScriptToken::Kind::kClock) token->key_follows = key_follows;
    if (token->kind == ScriptToken::Kind::kKey) key_follows = true;
    if (token->kind == ScriptToken::Kind::kSession) key_follows = false;
  }
}

// Writes a time with two decimals, dropping the last digit of the milliseconds: 12345 gives
// "+12.34". The sign is written apart from the number, so -500 gives "-0.50".
std::string TimeWord(int64_t milliseconds) {
  const int64_t hundredths = (milliseconds < 0 ? -milliseconds : milliseconds) / 10;
  const std::string fraction = std::to_string(100 + hundredths % 100).substr(1);
  return std::string(milliseconds < 0 ? "-" : "+") + std::to_string(hundredths / 100) + "." + fraction;
}

std::string SessionStartWord(const DateTime& t) {
  // Adding 100 and dropping the first digit keeps the leading zero: 5 becomes 105, then "05". It
  // holds for 0 to 99.
  auto two = [](int n) { return std::to_string(100 + n).substr(1); };
  return std::to_string(t.year) + "-" + two(t.month) + "-" + two(t.day) + "T" + two(t.hour) + ":" + two(t.minute) +
         ":" + two(t.second) + "." + two(t.hundredths);
}

std::string EncodeNameWord(std::string_view name) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (char c : name) {
    const auto b = static_cast<unsigned char>(c);
    // Escapes what would end the word or start a comment in Read, and "%" itself so that
    // DecodeName can undo it: "a b#1" becomes "a%20b%231". Bytes above 0x7F pass unchanged, which
    // leaves Cyrillic names readable.
    if (b <= 0x20 || b == 0x7F || c == '#' || c == '%') {
      out += '%';
      out += kDigits[b >> 4];
      out += kDigits[b & 15];
    } else {
      out += c;
    }
  }
  return out;
}

// Positive when b is the later one: from 10:00:00.95 to 10:00:01.05 it is 100.
int64_t MillisecondsBetween(const DateTime& a, const DateTime& b) { return (TimePoint(b) - TimePoint(a)).count(); }

std::string KeyNameList() { return base::keys::NameList(); }

std::optional<uint8_t> KeyNameScan(std::string_view name) {
  const base::keys::Key* key = base::keys::KeyNamed(name);
  if (key == nullptr) return std::nullopt;
  return key->scan;
}

bool ParseDateTime(std::string_view text, DateTime& out) {
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
      text[16] != ':') {
    return false;
  }
  DateTime t;
  if (!ReadNumber(text, 0, 4, t.year) || !ReadNumber(text, 5, 2, t.month) || !ReadNumber(text, 8, 2, t.day) ||
      !ReadNumber(text, 11, 2, t.hour) || !ReadNumber(text, 14, 2, t.minute) ||
      !ReadNumber(text, 17, 2, t.second)) {
    return false;
  }
  // The years that the system date can hold: its calendar begins in 1980
  // and ends with 2099.
  if (t.year < 1980 || t.year > 2099) return false;
  const std::chrono::year_month_day date{std::chrono::year{t.year}, std::chrono::month{static_cast<unsigned>(t.month)},
                                         std::chrono::day{static_cast<unsigned>(t.day)}};
  // The calendar check refuses days that pass as numbers, such as 30 February. Since out is
  // assigned only after it, a failure leaves the caller's value untouched.
  if (!date.ok() || t.hour > 23 || t.minute > 59 || t.second > 59) return false;
  t.hundredths = 0;
  out = t;
  return true;
}

namespace {

// A script held whole: its words are handed over at once.
class WholeScript : public ScriptSource {
 public:
  explicit WholeScript(std::vector<ScriptToken> tokens) : tokens_(std::move(tokens)) { MarkKeysThatFollow(tokens_); }
  bool More(std::deque<ScriptToken>& out) override {
    // False tells Peek that the script is used up. The words are handed over in one go, so the
    // second call already returns it.
    if (tokens_.empty()) return false;
    for (ScriptToken& t : tokens_) out.push_back(std::move(t));
    tokens_.clear();
    tokens_.shrink_to_fit();
    return true;
  }

 private:
  std::vector<ScriptToken> tokens_;
};

}  // namespace

HeadlessHost::HeadlessHost(std::vector<ScriptToken> script, DateTime start)
    : HeadlessHost(start, std::make_unique<WholeScript>(std::move(script))) {}

HeadlessHost::HeadlessHost(DateTime start, std::unique_ptr<ScriptSource> source)
    : source_(std::move(source)), start_(start) {
  // The header of the script's first session names the run; a later one
  // begins another run.
  bool session = false;
  // Looks ahead without taking anything, so header_end_ is both an index into the window and the
  // number of words SkipHeader will later drop. Lesson and digest words count even without a
  // session word; a second session word stops the count.
  while (const ScriptToken* token = Peek(header_end_)) {
    const ScriptToken::Kind kind = token->kind;
    if (kind == ScriptToken::Kind::kSession && !session) {
      session = true;
    } else if (kind != ScriptToken::Kind::kLesson && kind != ScriptToken::Kind::kDigest) {
      break;
    }
    ++header_end_;
  }
}

HeadlessHost::~HeadlessHost() = default;

// Draws from the source only until the wanted word is in the window; null means the script ends
// before it. The pointer is good until that word is taken or the window cleared.
const ScriptToken* HeadlessHost::Peek(size_t ahead) {
  while (window_.size() <= ahead) {
    if (source_ == nullptr || !source_->More(window_)) return nullptr;
  }
  return &window_[ahead];
}

// Needs a word in the window, so a successful Peek(0) comes first. The count of taken words tells
// SkipHeader how much of the header remains.
ScriptToken HeadlessHost::Take() {
  ScriptToken token = std::move(window_.front());
  window_.pop_front();
  ++taken_;
  return token;
}

// Counting means reading the source to its end, so the whole rest of the script is held in memory
// afterwards.
size_t HeadlessHost::TokensLeft() {
  while (source_ != nullptr && source_->More(window_)) {
  }
  return window_.size();
}

bool HeadlessHost::OpenGraphics() {
  graphics_open_ = true;
  return true;
}

void HeadlessHost::CloseGraphics() { graphics_open_ = false; }

void HeadlessHost::EndIfAsked() {
  if (signals::EndSignal() != 0) RequestQuit();
}

void HeadlessHost::SkipHeader() {
  while (taken_ < header_end_ && Peek(0) != nullptr) Take();
}

void HeadlessHost::Poll() {
  EndIfAsked();
  // A key that the recorded run found by a key test is pressed at that
  // test: the program's tests are counted the same way on every host.
  SkipHeader();
  // Shots standing before the key are looked past but not taken: unless the key is due at this
  // very test they must stay in place for a later call.
  size_t at = 0;
  while (Peek(at) != nullptr && Peek(at)->kind == ScriptToken::Kind::kShot) ++at;
  const ScriptToken* key = Peek(at);
  if (key == nullptr) return;
  if (key->kind != ScriptToken::Kind::kKey || key->tests == 0 || key->tests != crt::KeyTestsSinceTake()) return;
  BeforeKey();
  for (; at > 0; --at) Shoot(Take());
  Press(Take());
}

void HeadlessHost::WaitFrame() {
  EndIfAsked();
  ++frames_;
  // The clock counts in sixtieths of a millisecond, in which both steps are whole: a frame of 1/60
  // second is 1000 units and a millisecond is 60. Sixty frames make exactly one second, with no
  // rounding to build up.
  elapsed_units_ += 1000;
}

void HeadlessHost::Delay(unsigned milliseconds) {
  EndIfAsked();
  delay_milliseconds_ += milliseconds;
  ++delays_;
  elapsed_units_ += static_cast<int64_t>(milliseconds) * 60;
}

DateTime HeadlessHost::ProgramClock() {
  SkipHeader();
  if (const ScriptToken* next = Peek(0); next != nullptr && next->kind == ScriptToken::Kind::kClock) {
    // The recorded reading replaces the virtual time instead of adding to it, so the program sees
    // the time of the recording however many frames it has waited. The value is read before Take,
    // which destroys the word that next points to.
    elapsed_units_ = *next->at_milliseconds * 60;
    Take();
  }
  return Now();
}

DateTime HeadlessHost::Now() {
  using namespace std::chrono;
  // Whole hundredths since the start's whole second, rounded down (a
  // recording's clock may read before its session's start).
  const int64_t units = elapsed_units_ + static_cast<int64_t>(start_.hundredths) * 600;
  // Integer division rounds towards zero, so negative values are rounded down by hand: 5 ms before
  // a start at .00 is -300 units, which gives -1 hundredth, then -1 second and 99 hundredths.
  const int64_t hundredths = units >= 0 ? units / 600 : -((-units + 599) / 600);
  const int64_t whole_seconds = hundredths >= 0 ? hundredths / 100 : -((-hundredths + 99) / 100);

  const sys_days start_day{year_month_day{year{start_.year}, month{static_cast<unsigned>(start_.month)},
                                          day{static_cast<unsigned>(start_.day)}}};
  const auto moment = start_day + hours{start_.hour} + minutes{start_.minute} + seconds{start_.second} +
                      seconds{whole_seconds};
  const sys_days day_now = floor<days>(moment);
  const year_month_day date{day_now};
  const hh_mm_ss<seconds> clock{duration_cast<seconds>(moment - day_now)};

  DateTime now;
  now.year = static_cast<int>(date.year());
  now.month = static_cast<int>(static_cast<unsigned>(date.month()));
  now.day = static_cast<int>(static_cast<unsigned>(date.day()));
  now.hour = static_cast<int>(clock.hours().count());
  now.minute = static_cast<int>(clock.minutes().count());
  now.second = static_cast<int>(clock.seconds().count());
  // What the whole seconds leave over, from 0 to 99. A start at .95 and 100 ms elapsed give 57000
  // + 6000 units, or 105 hundredths: one second on, and 5 here.
  now.hundredths = static_cast<int>(hundredths - whole_seconds * 100);
  return now;
}

bool HeadlessHost::TakeShot(const std::string& path, std::string* error) {
  if (std::string refusal = files::OutputRefusal(path, protected_); !refusal.empty()) {
    if (error != nullptr) *error = std::move(refusal);
    return false;
  }
  return WriteScreenshot(path, error);
}

void HeadlessHost::Shoot(const ScriptToken& token) {
  // A shot that cannot be written is reported and the run goes on: the
  // protocol of the run matters more than one picture.
  std::string error;
  if (!TakeShot(token.path, &error)) std::cerr << "shot: " << error << "\n";
}

void HeadlessHost::Press(const ScriptToken& token) {
  // The clock is set before the bytes go out, so that whatever reads it on their arrival finds the
  // key's own time. A key without a time leaves the clock as it is.
  if (token.at_milliseconds) elapsed_units_ = *token.at_milliseconds * 60;
  ++keys_pressed_;
  for (uint8_t byte : token.scan_codes) keyboard::DeliverScanCode(byte);
}

// Works through the script up to and including the next key, writing shots on the way. A key's
// test count is not looked at here: one that Poll did not press at its test is pressed at this
// wait, so the keys keep their order.
void HeadlessHost::WaitForInput() {
  EndIfAsked();
  BeforeKey();
  SkipHeader();
  while (Peek(0) != nullptr) {
    // The readings after a session's last key are those of its end (the
    // closing line when the window was closed): they stay for it.
    if (Peek(0)->kind == ScriptToken::Kind::kClock && !Peek(0)->key_follows) RequestQuit();
    const ScriptToken token = Take();
    switch (token.kind) {
      case ScriptToken::Kind::kShot: Shoot(token); continue;
      case ScriptToken::Kind::kClock: {
        // A reading that the program did not make: the run has left the
        // recorded course; the keys still come in their order.
        ++clock_readings_passed_;
        continue;
      }
      case ScriptToken::Kind::kLesson:
      case ScriptToken::Kind::kDigest: continue;
      // The next session's keys belong to another run: this one ends here,
      // as with its script used up.
      case ScriptToken::Kind::kSession:
        // With both the window and the source gone, Peek finds nothing more, so no later call can
        // press a key of the next session.
        window_.clear();
        source_.reset();
        RequestQuit();
        return;
      // Only the exact pair of F9's press and release matches; with another key's bytes around it,
      // it goes to the program. When the description is repeated, the key's time is not applied
      // and it is not counted as pressed, and the loop goes on to the next word.
      case ScriptToken::Kind::kKey:
        // F9 alone repeats the description where one is listened to; the
        // program never sees it then.
        if (token.scan_codes == std::vector<uint8_t>{base::scan::kF9, base::scan::kF9 | base::scan::kReleaseBit} &&
            RepeatDescription())
          continue;
        Press(token);
        return;
    }
  }
  RequestQuit();
}

}  // namespace platform
