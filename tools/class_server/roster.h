// A class list: the pupils who may join, one a line, "Фамилия Имя;класс",
// as a spreadsheet saves a table of two columns (UTF-8, with or without a
// byte order mark, lines ending in CR LF or LF).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace class_server {

struct RosterEntry {
  std::string name;        // as the list spells it, blanks trimmed
  std::string class_name;  // may be empty
  std::string file_name;   // PupilFileName of the two
};

// The list's pupils in its order; nothing and a message naming the line
// when a line is not UTF-8, names nobody, or names a pupil named before.
// Empty lines are skipped.
std::optional<std::vector<RosterEntry>> ReadRoster(std::string_view text, std::string& error);

// The list's entry that the name and class (as the join form sends them)
// name: the same file name, whatever the letters' case; nothing when none.
const RosterEntry* FindInRoster(const std::vector<RosterEntry>& roster, std::string_view name,
                                std::string_view class_name);

}  // namespace class_server
