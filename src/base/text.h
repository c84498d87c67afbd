// Text and number functions: decimal numbers, numbers formatted by a picture
// mask, padding and alignment in fixed-width fields, and default extensions
// of file names.
//
// Texts are std::string holding code page 866 bytes, one byte a character.
// Every function returns a new text and leaves its arguments alone; a result
// that would be longer than 255 characters is cut to 255, as the fields and
// message lines that receive them hold no more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace base {

inline constexpr std::size_t kMaxTextLength = 255;

// The decimal digits of value, "-" in front of a negative one, no blanks.
std::string IntToText(int32_t value);

// The mask with its field filled in with value. The field is the first run of
// the mask characters "#@*$-+,."; the text around it is kept as it stands.
// A value that does not fit its places gives the field in stars.
std::string FormatByMask(std::string_view mask, long double value);

// ch appended (PadRight) or put in front (PadLeft) until the text has width
// characters; a text that is already as long or longer comes back unchanged.
std::string PadRight(std::string_view text, char ch, int width);
std::string PadLeft(std::string_view text, char ch, int width);
// PadLeft with blanks.
std::string AlignRight(std::string_view text, int width);
// The text in a field of width characters ch, after (width - length) / 2 of
// them, so that the odd fill character goes to the right.
std::string PadCenter(std::string_view text, char ch, int width);
// PadCenter with blanks.
std::string AlignCenter(std::string_view text, int width);

// True when the name's last "." is followed by no folder separator ("\" or
// "/"). When dot is given it receives the index of that last "." (0-based), or
// std::string_view::npos when the name has none.
bool HasExtension(std::string_view name, std::size_t* dot = nullptr);
// The name as it stands when it has an extension, else name + "." + ext.
// Unlike the other functions its result is not cut: it names a file, and a cut
// path would name another file or none.
std::string DefaultExtension(std::string_view name, std::string_view ext);

}  // namespace base
