// Base64 (the standard alphabet, with padding): the report's pictures in its
// page, the lines that pupils' pages send to the class server.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace base {

std::string EncodeBase64(std::string_view bytes);
// Strictly: no blanks, padding only at the end; none for anything else.
std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace base
