// Indexed PNG images in and out: screenshots, picture sheets, font sheets.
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

// Writes an 8-bit indexed PNG; false (with the reason in *error) when it cannot.
bool WriteIndexedPng(const std::string& path, const IndexedImage& image, std::string* error);
// Reads an indexed (palette) PNG of any bit depth; false with the reason when
// the file is missing, damaged or not an indexed image.
bool ReadIndexedPng(const std::string& path, IndexedImage& image, std::string* error);

}  // namespace base
