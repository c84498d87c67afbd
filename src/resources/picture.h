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

// Our encoder: the decoded picture (header, palette and rows) packed into
// blocks that the decoder above and the work-area limits accept.
std::vector<uint8_t> EncodePicture(const std::vector<uint8_t>& decoded);

}  // namespace resources
