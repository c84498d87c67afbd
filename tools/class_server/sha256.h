// SHA-256, for what the class server keeps of secrets: the pupils' tokens
// and the teacher's password are stored only as hashes of themselves.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace class_server {

using Sha256Digest = std::array<uint8_t, 32>;

Sha256Digest Sha256(std::string_view bytes);

// HMAC-SHA-256 of the message under the key.
Sha256Digest HmacSha256(std::string_view key, std::string_view message);

// PBKDF2 with HMAC-SHA-256 and one block of output: a password's hash that
// costs `iterations` HMACs to try.
Sha256Digest Pbkdf2Sha256(std::string_view password, std::string_view salt, uint32_t iterations);

// Lower-case hexadecimal.
std::string Hex(const uint8_t* bytes, std::size_t count);
inline std::string Hex(const Sha256Digest& digest) { return Hex(digest.data(), digest.size()); }

// True when the two texts are equal, taking the same time wherever they differ.
bool EqualInConstantTime(std::string_view a, std::string_view b);

}  // namespace class_server
