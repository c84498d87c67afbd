// The digest that names the exact bytes of a file (a lesson in a recording):
// FNV-1a with 64 bits. It tells one lesson from an edited copy of it; it is no
// defence against a forgery, which nothing in a classroom asks for, and it
// needs no library and is quick to write in any language that reads the
// recordings (the browser page among them).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace base {

uint64_t Fnv1a64(std::span<const uint8_t> bytes);
// The digest as 16 lower-case hexadecimal digits.
std::string DigestText(uint64_t digest);

}  // namespace base
