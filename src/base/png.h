// Indexed PNG images to and from bytes (the files are platform/files.h): screenshots, picture sheets, font sheets.
// The palette index of a pixel is its colour number.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace base {

struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;                     // width * height indices, rows top first
  std::vector<std::array<uint8_t, 3>> palette;     // 8-bit RGB, at most 256 entries
};

// The bytes of an 8-bit indexed PNG; false (with the reason in *error) when
// the image cannot be one.
bool EncodeIndexedPng(const IndexedImage& image, std::vector<uint8_t>& bytes, std::string* error);
// Reads an indexed (palette) PNG of any bit depth from its bytes; false with
// the reason when they are damaged or not an indexed image.
bool DecodeIndexedPng(const std::vector<uint8_t>& bytes, IndexedImage& image, std::string* error);

}  // namespace base
