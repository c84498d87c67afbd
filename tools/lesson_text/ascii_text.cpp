// The pre-pass of the lesson compiler, copying a text character by character
// and keeping count of its lines.
#include "lesson_text/ascii_text.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "base/cp866.h"
#include "base/message_catalog.h"

namespace lesson_text {

std::optional<Diagnostic> ToAsciiText(std::string_view text, const std::string& file, std::string& out) {
  out.clear();
  int line = 1;
  std::size_t i = 0;
  auto fault = [&](const std::string& message) { return Diagnostic{file, line, "", message}; };
  // The next character at i, checked to be well-formed UTF-8.
  auto next = [&](char32_t& c) {
    const std::size_t start = i;
    c = base::DecodeUtf8(text, i);
    std::string again;
    if (c < 0x80) again.push_back(static_cast<char>(c));
    else if (c < 0x800) again = {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
    else if (c < 0x10000) again = {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
    else again = {char(0xF0 | (c >> 18)), char(0x80 | ((c >> 12) & 0x3F)), char(0x80 | ((c >> 6) & 0x3F)),
                  char(0x80 | (c & 0x3F))};
    return text.substr(start, i - start) == again;
  };
  auto control = [](char32_t c) { return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F; };
  auto escape = [](char32_t c) {
    char code[12];
    std::snprintf(code, sizeof code, c > 0xFFFF ? "\\U%08X" : "\\u%04X", static_cast<unsigned>(c));
    return std::string(code);
  };
  // Copies a text whose opening delimiter (one or three of `quote`) is at i.
  auto copy_text = [&](char quote, bool multi) -> std::optional<Diagnostic> {
    const bool literal = quote == '\'';
    i += multi ? 3 : 1;
    out += multi ? "\"\"\"" : "\"";
    while (i < text.size()) {
      const char b = text[i];
      if (b == quote) {
        std::size_t run = 0;
        while (i + run < text.size() && text[i + run] == quote) ++run;
        if (!multi || run >= 3) {
          // The last three quotes of a run of at most five close the text.
          const std::size_t content = multi ? std::min<std::size_t>(run - 3, 2) : 0;
          for (std::size_t k = 0; k < content; ++k) out += literal ? "'" : "\\\"";
          i += content + (multi ? 3 : 1);
          out += multi ? "\"\"\"" : "\"";
          return std::nullopt;
        }
        for (std::size_t k = 0; k < run; ++k) out += literal ? "'" : "\\\"";
        i += run;
        continue;
      }
      if (b == '\n') {
        if (!multi) return std::nullopt;  // an unclosed text: the parser names it
        ++line;
      }
      if (b == '\\' && !literal) {
        // An escape is copied whole; a line-ending backslash keeps its line end.
        out.push_back(b);
        ++i;
        if (i < text.size()) {
          const auto e = static_cast<unsigned char>(text[i]);
          if (e >= 0x80) return fault(base::Tr("a backslash before a letter that no escape begins with"));
          if (e == '\n') ++line;
          if (control(e)) return fault(base::Tr("a control character in a text"));
          out.push_back(text[i++]);
        }
        continue;
      }
      if (literal && (b == '\\' || b == '"')) {
        out += b == '\\' ? "\\\\" : "\\\"";
        ++i;
        continue;
      }
      char32_t c;
      if (!next(c)) return fault(base::Tr("the text is not UTF-8"));
      if (control(c)) return fault(base::Tr("a control character in a text (write it as an escape)"));
      if (c < 0x80)
        out.push_back(static_cast<char>(c));
      else
        out += escape(c);
    }
    return std::nullopt;
  };
  while (i < text.size()) {
    const char b = text[i];
    if (b == '#') {
      while (i < text.size() && text[i] != '\n') {
        char32_t c;
        if (!next(c)) return fault(base::Tr("the text is not UTF-8"));
        if (control(c) && c != '\r') return fault(base::Tr("a control character in a comment"));
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
      }
    } else if (b == '"' || b == '\'') {
      const bool multi = text.substr(i, 3) == std::string(3, b);
      if (auto f = copy_text(b, multi)) return f;
    } else if (static_cast<unsigned char>(b) >= 0x80) {
      const std::size_t start = i;
      char32_t c;
      if (!next(c)) return fault(base::Tr("the text is not UTF-8"));
      // Built by appending: GCC 12 warns falsely about a chain of + here.
      return fault(base::Tr("'{0}' stands outside a text: keys are written in Latin letters, texts in quotes",
                            {text.substr(start, i - start)}));
    } else {
      if (control(static_cast<unsigned char>(b))) return fault(base::Tr("a control character outside a text"));
      if (b == '\n') ++line;
      out.push_back(b);
      ++i;
    }
  }
  return std::nullopt;
}

}  // namespace lesson_text
