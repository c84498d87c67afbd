// A pupil's name and class, as typed into the join form, made into the name
// of the pupil's files in the class folder: one plain file name on every
// system, of bounded length, with nothing in it that a terminal, a file
// manager or a web page would take for something else.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace class_server {

// The longest name, in characters.
inline constexpr std::size_t kMaxNameCharacters = 48;

// "Name Class" (the class may be empty) as a file name without extension,
// or nothing when no usable character is left or the text is not UTF-8.
// Folder separators, control and invisible characters and the characters
// that Windows forbids in names are left out, runs of blanks become one,
// blanks and dots are taken off both ends, and a name that Windows keeps
// for a device (CON, NUL, COM1..., also before a dot: "con.txt") gets a "_"
// after the device's name. The rule is made once: a file name it gave is
// given back unchanged.
std::optional<std::string> PupilFileName(std::string_view name, std::string_view class_name);

// The file name with " (N)" after it, for the N-th pupil of one name, cut
// before the number where the whole would pass the longest name.
std::string NumberedFileName(std::string_view file_name, int number);

// Whether a name of the pupils' list is one the server can have stored: a
// file name PupilFileName gives, or a plain name within the folder as an
// earlier version of its rule gave (a device name with "_" at its end, a
// number past the longest name). No other name is ever opened.
bool IsStoredPupilName(std::string_view name);

// The name as two pupils' names are compared: case-folded and composed
// (FoldedText), so that "ИВАНОВ" and "Иванов", "ÉLÈVE" and "élève" are one
// file on any system.
std::string NameKey(std::string_view file_name);

}  // namespace class_server
