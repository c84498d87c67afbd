// SHA-256 as the standard (FIPS 180-4) defines it, with HMAC (RFC 2104) and
// one block of PBKDF2 (RFC 8018) on top.
#include "class_server/sha256.h"

#include <cstring>

namespace class_server {
namespace {

// Compress adds one of these in each of its 64 rounds, by index, so their order is part of the
// result.
constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must be from 1 to 31: with 0 the left shift would be by 32, which is undefined for a 32-bit
// value.
constexpr uint32_t Rotate(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Takes a message in pieces through Add, compressing each full block of 64 bytes into state_, and
// gives the digest from Finish. Between calls filled_ is below 64. Finish pads and compresses in
// place, so a Hasher serves one message only.
class Hasher {
 public:
  void Add(std::string_view bytes) {
    for (const char c : bytes) {
      block_[filled_++] = static_cast<uint8_t>(c);
      if (filled_ == 64) {
        Compress();
        filled_ = 0;
      }
    }
    length_ += bytes.size();
  }

  Sha256Digest Finish() {
    // Taken from length_, which Add alone raises; the padding below is written straight into
    // block_ and so is not counted.
    const uint64_t bits = length_ * 8;
    block_[filled_++] = 0x80;
    // The last 8 bytes of a block are for the length. A rest of 55 bytes makes 56 with the 0x80
    // and still fits; 56 makes 57, so this block is filled with zeros and the length goes into
    // another.
    if (filled_ > 56) {
      while (filled_ < 64) block_[filled_++] = 0;
      Compress();
      filled_ = 0;
    }
    while (filled_ < 56) block_[filled_++] = 0;
    // Highest byte first: three bytes of message are 24 bits, so the block ends in 0x18.
    for (int i = 7; i >= 0; --i) block_[filled_++] = static_cast<uint8_t>(bits >> (8 * i));
    Compress();
    Sha256Digest digest;
    for (int i = 0; i < 8; ++i)
      for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<uint8_t>(state_[i] >> (24 - 8 * j));
    return digest;
  }

 private:
  void Compress() {
    uint32_t w[64];
    // Words are read highest byte first on every machine. The bytes are widened to uint32_t before
    // the shift, as a shift by 24 in int could overflow.
    for (int i = 0; i < 16; ++i)
      w[i] = uint32_t{block_[4 * i]} << 24 | uint32_t{block_[4 * i + 1]} << 16 | uint32_t{block_[4 * i + 2]} << 8 |
             uint32_t{block_[4 * i + 3]};
    for (int i = 16; i < 64; ++i) {
      const uint32_t s0 = Rotate(w[i - 15], 7) ^ Rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const uint32_t s1 = Rotate(w[i - 2], 17) ^ Rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
    for (int i = 0; i < 64; ++i) {
      const uint32_t t1 = h + (Rotate(e, 6) ^ Rotate(e, 11) ^ Rotate(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
      const uint32_t t2 = (Rotate(a, 2) ^ Rotate(a, 13) ^ Rotate(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      // The order matters: each variable takes its neighbour's value before that neighbour is
      // overwritten.
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
    state_[5] += f;
    state_[6] += g;
    state_[7] += h;
  }

  uint32_t state_[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  uint8_t block_[64] = {};
  std::size_t filled_ = 0;
  uint64_t length_ = 0;
};

// The view points into the digest, which must outlive it.
std::string_view View(const Sha256Digest& d) { return {reinterpret_cast<const char*>(d.data()), d.size()}; }

}  // namespace

Sha256Digest Sha256(std::string_view bytes) {
  Hasher h;
  h.Add(bytes);
  return h.Finish();
}

Sha256Digest HmacSha256(std::string_view key, std::string_view message) {
  std::string k(64, '\0');
  // A key longer than a block is replaced by its 32-byte digest; in both cases the rest of the 64
  // bytes stays zero.
  if (key.size() > 64) {
    const Sha256Digest d = Sha256(key);
    std::memcpy(k.data(), d.data(), d.size());
  } else {
    std::memcpy(k.data(), key.data(), key.size());
  }
  std::string inner = k, outer = k;
  for (char& c : inner) c = static_cast<char>(c ^ 0x36);
  for (char& c : outer) c = static_cast<char>(c ^ 0x5c);
  Hasher in;
  in.Add(inner);
  in.Add(message);
  const Sha256Digest inner_digest = in.Finish();
  Hasher out;
  out.Add(outer);
  out.Add(View(inner_digest));
  return out.Finish();
}

Sha256Digest Pbkdf2Sha256(std::string_view password, std::string_view salt, uint32_t iterations) {
  std::string first(salt);
  // The number of the output block, 1, as four bytes. The length is given because the literal
  // begins with a zero byte and would otherwise count as empty.
  first += std::string("\0\0\0\1", 4);
  Sha256Digest u = HmacSha256(password, first);
  Sha256Digest result = u;
  // Starts at 1 because the first HMAC is done above: 100000 iterations make 99999 passes here,
  // and 0 gives the same result as 1.
  for (uint32_t i = 1; i < iterations; ++i) {
    u = HmacSha256(password, View(u));
    for (std::size_t j = 0; j < result.size(); ++j) result[j] ^= u[j];
  }
  return result;
}

std::string Hex(const uint8_t* bytes, std::size_t count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * count);
  for (std::size_t i = 0; i < count; ++i) {
    // High half first: 0xAF becomes "af".
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

bool EqualInConstantTime(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  // Differences are gathered, not acted on, so the loop runs to the end wherever the first one
  // stands.
  for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

}  // namespace class_server
