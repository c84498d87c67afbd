// Reading a class list.
#include "class_server/roster.h"

#include <map>

#include "class_server/http_message.h"
#include "class_server/pupil_names.h"

namespace class_server {
namespace {

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the sequence length; 0 marks a byte that cannot start one,
    // such as a stray 0x80.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    // Refuses a sequence cut off by the end of the text, and the leads 0xC0 and 0xC1, which could
    // only spell ASCII in two bytes.
    if (n == 0 || i + n > text.size() || (n == 2 && c < 0xC2)) return false;
    // The mask keeps the lead's payload bits: for "é" (C3 A9), 0xC3 & 0x1F is 3, and the next byte
    // makes it 0xE9.
    uint32_t code = n == 1 ? c : c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
      const auto d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      code = (code << 6) | (d & 0x3F);
    }
    if ((n == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) || (n == 4 && (code < 0x10000 || code > 0x10FFFF)))
      return false;
    i += n;
  }
  return true;
}

// A field as a spreadsheet writes it: in double quotes when it holds the
// separator or quotes, each quote in it doubled.
std::string Unquoted(std::string_view field) {
  field = Trimmed(field);
  // The size check keeps a lone quote from counting as both the opening and the closing one.
  if (field.size() < 2 || field.front() != '"' || field.back() != '"') return std::string(field);
  std::string out;
  for (std::size_t i = 1; i + 1 < field.size(); ++i) {
    out += field[i];
    // Skips the second quote of a pair, so "a""b" in its outer quotes gives a"b.
    if (field[i] == '"' && field[i + 1] == '"') ++i;
  }
  return std::string(Trimmed(out));
}

// The line's fields, split at semicolons outside quotes.
std::vector<std::string> Fields(std::string_view line) {
  std::vector<std::string> fields;
  bool quoted = false;
  std::size_t start = 0;
  // Runs one step past the end to store the last field, so even an empty line gives one field and
  // fields[0] exists.
  for (std::size_t i = 0; i <= line.size(); ++i) {
    // A doubled quote flips the state twice and leaves it as it was.
    if (i < line.size() && line[i] == '"') quoted = !quoted;
    if (i == line.size() || (line[i] == ';' && !quoted)) {
      fields.push_back(Unquoted(line.substr(start, i - start)));
      start = i + 1;
    }
  }
  return fields;
}

}  // namespace

std::optional<std::vector<RosterEntry>> ReadRoster(std::string_view text, std::string& error) {
  // Left in place, the mark would become part of the first name and hide its opening quote.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<RosterEntry> roster;
  std::map<std::string, int> lines;  // the name's key, the line that named it
  int number = 0;
  while (!text.empty()) {
    // Skipped lines count too, so messages give the line number an editor shows.
    ++number;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string at = "line " + std::to_string(number) + ": ";
    // Checked before PupilFileName, which also returns nothing for bad UTF-8; its failure below
    // then means only that no usable character is left.
    if (!IsUtf8(line)) {
      error = at + "not UTF-8 text (save the list as UTF-8)";
      return std::nullopt;
    }
    const std::vector<std::string> fields = Fields(line);
    // A line of blanks and separators alone, as a spreadsheet leaves after the table.
    bool empty = true;
    for (const std::string& f : fields) empty = empty && f.empty();
    if (empty) continue;
    if (fields[0].empty()) {
      error = at + "no name before the ';'";
      return std::nullopt;
    }
    if (fields.size() > 2) {
      // Empty extra columns are allowed: "Иванов Пётр;5А;;" passes.
      bool rest_empty = true;
      for (std::size_t i = 2; i < fields.size(); ++i) rest_empty = rest_empty && fields[i].empty();
      if (!rest_empty) {
        error = at + "more than a name and a class (a line is \"Surname Name;class\")";
        return std::nullopt;
      }
    }
    RosterEntry entry;
    entry.name = fields[0];
    entry.class_name = fields.size() > 1 ? fields[1] : std::string();
    const auto file_name = PupilFileName(entry.name, entry.class_name);
    if (!file_name) {
      error = at + "the name has no letters that can name a file";
      return std::nullopt;
    }
    entry.file_name = *file_name;
    // The key covers name and class together, so "ИВАНОВ;5А" and "Иванов;5а" clash. A failed
    // emplace keeps the earlier entry, whose line the message names.
    const auto [before, fresh] = lines.emplace(NameKey(entry.file_name), number);
    if (!fresh) {
      error = at + "the same pupil as on line " + std::to_string(before->second);
      return std::nullopt;
    }
    roster.push_back(std::move(entry));
  }
  if (roster.empty()) error = "the list names no pupil";
  if (roster.empty()) return std::nullopt;
  return roster;
}

// The result points into the caller's roster and holds only while that vector is neither changed
// nor destroyed.
const RosterEntry* FindInRoster(const std::vector<RosterEntry>& roster, std::string_view name,
                                std::string_view class_name) {
  const auto file_name = PupilFileName(name, class_name);
  if (!file_name) return nullptr;
  // Built the same way as the duplicate check in ReadRoster, so at most one entry of a list read
  // there can match.
  const std::string key = NameKey(*file_name);
  for (const RosterEntry& entry : roster)
    if (NameKey(entry.file_name) == key) return &entry;
  return nullptr;
}

}  // namespace class_server
