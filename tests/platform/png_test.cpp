// Indexed PNG files in and out: what is written comes back pixel for pixel,
// and files that are not indexed PNGs are refused with a reason.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include <unistd.h>

#include "base/png.h"
#include "platform/files.h"

namespace {

std::string TempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("kv_png_" + std::to_string(::getpid()) + "_" + name)).string();
}

// An RGB image written straight with libpng: a valid PNG that is not indexed.
void WriteRgbPng(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_set_IHDR(png, info, 2, 1, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_byte row[6] = {1, 2, 3, 4, 5, 6};
  png_write_row(png, row);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

// A 4-bit palette image of 3 x 2 pixels, packed two to a byte, as picture
// editors often save 16-colour images.
void WritePacked4BitPng(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_set_IHDR(png, info, 3, 2, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color palette[16];
  for (int i = 0; i < 16; ++i) palette[i] = {static_cast<png_byte>(i), static_cast<png_byte>(2 * i), 7};
  png_set_PLTE(png, info, palette, 16);
  png_write_info(png, info);
  png_byte row0[2] = {0x1F, 0xA0};  // pixels 1, 15, 10
  png_byte row1[2] = {0x23, 0x40};  // pixels 2, 3, 4
  png_write_row(png, row0);
  png_write_row(png, row1);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

}  // namespace

TEST(Png, PackedPaletteImagesAreReadOneIndexPerPixel) {
  const std::string path = TempPath("packed.png");
  WritePacked4BitPng(path);
  base::IndexedImage image;
  std::string error;
  ASSERT_TRUE(platform::files::ReadIndexedPng(path, image, &error)) << error;
  EXPECT_EQ(image.width, 3);
  EXPECT_EQ(image.height, 2);
  EXPECT_EQ(image.pixels, (std::vector<uint8_t>{1, 15, 10, 2, 3, 4}));
  ASSERT_EQ(image.palette.size(), 16u);
  EXPECT_EQ(image.palette[15], (std::array<uint8_t, 3>{15, 30, 7}));
  std::filesystem::remove(path);
}

TEST(Png, IndexedImageRoundTrips) {
  base::IndexedImage image;
  image.width = 3;
  image.height = 2;
  image.pixels = {0, 1, 2, 15, 14, 0};
  for (int i = 0; i < 16; ++i) {
    image.palette.push_back({static_cast<uint8_t>(i * 17), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i)});
  }
  const std::string path = TempPath("round.png");
  std::string error;
  ASSERT_TRUE(platform::files::WriteIndexedPng(path, image, &error)) << error;

  base::IndexedImage back;
  ASSERT_TRUE(platform::files::ReadIndexedPng(path, back, &error)) << error;
  EXPECT_EQ(back.width, 3);
  EXPECT_EQ(back.height, 2);
  EXPECT_EQ(back.pixels, image.pixels);
  EXPECT_EQ(back.palette, image.palette);
  std::filesystem::remove(path);
}

TEST(Png, BadInputIsRefusedWithAReason) {
  std::string error;
  base::IndexedImage image;

  // Writing: a pixel outside the palette, a size that does not match.
  image.width = 2;
  image.height = 1;
  image.pixels = {0, 3};
  image.palette = {{0, 0, 0}, {255, 255, 255}};
  EXPECT_FALSE(platform::files::WriteIndexedPng(TempPath("bad.png"), image, &error));
  EXPECT_FALSE(error.empty());
  image.pixels = {0};
  EXPECT_FALSE(platform::files::WriteIndexedPng(TempPath("bad.png"), image, &error));

  // Reading: a missing file, a file that is not a PNG, a truncated PNG and an
  // RGB PNG.
  base::IndexedImage out;
  error.clear();
  EXPECT_FALSE(platform::files::ReadIndexedPng(TempPath("missing.png"), out, &error));
  EXPECT_FALSE(error.empty());

  const std::string text = TempPath("text.png");
  std::ofstream(text) << "this is not a picture";
  EXPECT_FALSE(platform::files::ReadIndexedPng(text, out, &error));

  image.pixels = {0, 1};
  const std::string good = TempPath("good.png");
  ASSERT_TRUE(platform::files::WriteIndexedPng(good, image, &error)) << error;
  const auto size = std::filesystem::file_size(good);
  std::filesystem::resize_file(good, size - 20);
  error.clear();
  EXPECT_FALSE(platform::files::ReadIndexedPng(good, out, &error));
  EXPECT_FALSE(error.empty());

  const std::string rgb = TempPath("rgb.png");
  WriteRgbPng(rgb);
  error.clear();
  EXPECT_FALSE(platform::files::ReadIndexedPng(rgb, out, &error));
  EXPECT_NE(error.find("indexed"), std::string::npos) << error;

  for (const std::string& p : {text, good, rgb}) std::filesystem::remove(p);
}
