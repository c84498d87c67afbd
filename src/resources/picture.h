// The picture codec: blocks of stored or compressed bytes, decoded into a work
// area of 9216 bytes and drawn row by row as planar rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace resources {

inline constexpr std::size_t kWorkAreaBytes = 9216;
inline constexpr std::size_t kPictureHeaderBytes = 777;  // 9-byte header and 768-byte palette

// Decodes one block from data[pos..end) into out[0..capacity); returns the
// number of bytes produced, or -1 when the block is invalid (or would not fit,
// or runs past the data). Advances pos past the block.
long DecodeBlock(const uint8_t* data, std::size_t end, std::size_t& pos, uint8_t* out, std::size_t capacity);

// The fields of a decoded picture's 9-byte header: X in byte columns, Y the
// top drawing line, W bytes per plane (8 x W pixels), H rows.
struct PictureHeader {
  uint8_t first = 0;  // not interpreted
  int16_t x = 0, y = 0, width = 0, height = 0;
};
PictureHeader ParsePictureHeader(const uint8_t* decoded);

// Decodes the first block of a loaded entry (bytes from its 32-byte header
// on) and takes the header and, when palette768 is given, the 768-byte
// palette from it; false when the first block does not decode to them.
bool ReadPictureHeader(const std::vector<uint8_t>& entry, PictureHeader& header, uint8_t* palette768);

// A decoded picture made from colour numbers (width x height, width a
// multiple of 8, rows top first), placed at byte column x, line y.
std::vector<uint8_t> MakeDecodedPicture(int16_t x, int16_t y, int width, int height, const uint8_t* palette768,
                                        const uint8_t* colours);

// Our encoder: the decoded picture (header, palette and rows) packed into
// blocks that the decoder above and the work-area limits accept.
std::vector<uint8_t> EncodePicture(const std::vector<uint8_t>& decoded);

}  // namespace resources
