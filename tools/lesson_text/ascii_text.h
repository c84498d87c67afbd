// The pre-pass of the lesson compiler: a lesson text turned into one that
// the TOML parser reads as it is meant.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lesson_text/lesson_text.h"

namespace lesson_text {

// The lesson text with every letter beyond ASCII written as an escape, so
// that the parser reads ASCII only: the parser of toml++ 3.3 misjudges some
// such letters (Cyrillic ones among them) when it tests them for white space,
// wherever it meets them outside a text. Texts in apostrophes become texts in
// quotes with the same content; letters in comments become '?'. Line ends stay
// where they are, so the parser's line numbers are the teacher's. A letter
// outside a text or a comment, a control character (TOML allows none) or a
// text that is not UTF-8 is refused here, with its line: the fault is
// returned, or nothing when `out` holds the text to parse.
std::optional<Diagnostic> ToAsciiText(std::string_view text, const std::string& file, std::string& out);

}  // namespace lesson_text
