// Indexed PNG images in and out through libpng: screenshots, picture sheets
// and font sheets. Images are always written as 8-bit palette images; any
// bit depth of a palette image is read back as one index byte per pixel.
#include "support/png.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>

namespace support {

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const {
    if (file != nullptr) std::fclose(file);
  }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// libpng reports its errors through a callback that must not return; the
// message is kept for the caller and control goes back through longjmp to
// the setjmp of the function that runs libpng.
struct ErrorState {
  std::string message;
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* state = static_cast<ErrorState*>(png_get_error_ptr(png));
  if (state != nullptr) state->message = message != nullptr ? message : "unknown libpng error";
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void SetError(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
}

}  // namespace

bool WriteIndexedPng(const std::string& path, const IndexedImage& image, std::string* error) {
  if (image.width <= 0 || image.height <= 0) {
    SetError(error, path + ": the image has no pixels");
    return false;
  }
  if (image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height)) {
    SetError(error, path + ": the image's pixel count does not match its size");
    return false;
  }
  if (image.palette.empty() || image.palette.size() > 256) {
    SetError(error, path + ": the palette must have 1 to 256 entries");
    return false;
  }
  for (uint8_t index : image.pixels) {
    if (index >= image.palette.size()) {
      SetError(error, path + ": a pixel's index lies outside the palette");
      return false;
    }
  }

  FilePtr file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    SetError(error, path + ": cannot create the file");
    return false;
  }

  ErrorState state;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, OnPngError, OnPngWarning);
  if (png == nullptr) {
    SetError(error, path + ": out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    SetError(error, path + ": out of memory");
    return false;
  }

  // Everything that must survive a longjmp lives outside this frame's
  // automatic variables that libpng could leave half-written.
  std::vector<png_color> palette(image.palette.size());
  for (size_t i = 0; i < palette.size(); ++i) {
    palette[i].red = image.palette[i][0];
    palette[i].green = image.palette[i][1];
    palette[i].blue = image.palette[i][2];
  }

  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    SetError(error, path + ": " + state.message);
    return false;
  }

  png_init_io(png, file.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y) {
    png_write_row(png, image.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(image.width));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);

  // A full disk shows itself only when the buffered bytes are flushed.
  std::FILE* raw = file.release();
  if (std::ferror(raw) != 0 || std::fclose(raw) != 0) {
    SetError(error, path + ": write error");
    return false;
  }
  return true;
}

bool ReadIndexedPng(const std::string& path, IndexedImage& image, std::string* error) {
  FilePtr file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    SetError(error, path + ": cannot open the file");
    return false;
  }
  unsigned char signature[8] = {};
  if (std::fread(signature, 1, sizeof signature, file.get()) != sizeof signature ||
      png_sig_cmp(signature, 0, sizeof signature) != 0) {
    SetError(error, path + ": not a PNG file");
    return false;
  }

  ErrorState state;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, OnPngError, OnPngWarning);
  if (png == nullptr) {
    SetError(error, path + ": out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    SetError(error, path + ": out of memory");
    return false;
  }

  IndexedImage result;
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    SetError(error, path + ": damaged PNG (" + state.message + ")");
    return false;
  }

  png_init_io(png, file.get());
  png_set_sig_bytes(png, sizeof signature);
  // Large pictures are refused before their rows are allocated; the biggest
  // image the program handles is a sheet of a few thousand pixels a side.
  png_set_user_limits(png, 16384, 16384);
  png_read_info(png, info);

  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE) {
    png_destroy_read_struct(&png, &info, nullptr);
    SetError(error, path + ": not an indexed (palette) PNG");
    return false;
  }
  if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
    png_set_interlace_handling(png);
  }
  // Packed pixels of depth 1, 2 and 4 are spread to one byte each.
  if (png_get_bit_depth(png, info) < 8) png_set_packing(png);
  png_read_update_info(png, info);

  result.width = static_cast<int>(png_get_image_width(png, info));
  result.height = static_cast<int>(png_get_image_height(png, info));
  png_colorp plte = nullptr;
  int entries = 0;
  if (png_get_PLTE(png, info, &plte, &entries) == 0 || entries <= 0) {
    png_destroy_read_struct(&png, &info, nullptr);
    SetError(error, path + ": the PNG has no palette");
    return false;
  }
  result.palette.resize(static_cast<size_t>(entries));
  for (int i = 0; i < entries; ++i) {
    result.palette[static_cast<size_t>(i)] = {plte[i].red, plte[i].green, plte[i].blue};
  }

  result.pixels.resize(static_cast<size_t>(result.width) * static_cast<size_t>(result.height));
  rows.resize(static_cast<size_t>(result.height));
  for (int y = 0; y < result.height; ++y) {
    rows[static_cast<size_t>(y)] =
        result.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(result.width);
  }
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);

  for (uint8_t index : result.pixels) {
    if (index >= result.palette.size()) {
      SetError(error, path + ": a pixel's index lies outside the palette");
      return false;
    }
  }
  image = std::move(result);
  return true;
}

}  // namespace support
