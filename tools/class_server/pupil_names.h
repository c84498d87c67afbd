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
// for a device (CON, NUL, COM1...) gets a "_" after it.
std::optional<std::string> PupilFileName(std::string_view name, std::string_view class_name);

// The name as two pupils' names are compared: Latin and Cyrillic letters in
// lower case, so that "ИВАНОВ" and "Иванов" are one file on any system.
std::string NameKey(std::string_view file_name);

}  // namespace class_server
