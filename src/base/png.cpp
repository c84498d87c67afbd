// Indexed PNG images to and from their bytes through libpng: screenshots,
// picture sheets and font sheets. Images are always written as 8-bit palette images; any
// bit depth of a palette image is read back as one index byte per pixel.
#include "base/png.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>

namespace base {

namespace {

// The bytes of a PNG being read, and how far the reader has come.
struct ReadCursor {
  const std::vector<uint8_t>* bytes;
  std::size_t at;
};

void WriteToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void FlushNothing(png_structp) {}

void ReadFromVector(png_structp png, png_bytep data, png_size_t length) {
  auto* cursor = static_cast<ReadCursor*>(png_get_io_ptr(png));
  if (cursor->bytes->size() - cursor->at < length) png_error(png, "the file ends too early");
  std::memcpy(data, cursor->bytes->data() + cursor->at, length);
  cursor->at += length;
}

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

// The libpng calls of a write, apart from every C++ object: longjmp may not
// cross a frame whose objects need destroying, and the only locals here are
// plain pointers and numbers. Returns false when libpng reported an error.
bool RunPngWrite(std::vector<uint8_t>* out, ErrorState* state, const IndexedImage* image, const png_color* palette,
                 int entries) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, state, OnPngError, OnPngWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, WriteToVector, FlushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image->width), static_cast<png_uint_32>(image->height), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette, entries);
  png_write_info(png, info);
  const uint8_t* pixels = image->pixels.data();
  for (int y = 0; y < image->height; ++y) {
    png_write_row(png, pixels + static_cast<size_t>(y) * static_cast<size_t>(image->width));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// What a read learns from the file before its pixels are allocated.
struct ReadHeader {
  png_uint_32 width = 0, height = 0;
  int colour_type = 0;
  png_color palette[256] = {};
  int entries = 0;
};

// The libpng calls of a read, in two steps so that the caller can allocate
// the rows between them: Begin reads the header (and stops there when the
// image is no palette image), Finish reads the rows. Same rule as for the
// write: only plain locals in the frames that setjmp guards.
struct PngReader {
  png_structp png = nullptr;
  png_infop info = nullptr;
};

bool BeginPngRead(ReadCursor* cursor, ErrorState* state, PngReader* reader, ReadHeader* header) {
  reader->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, state, OnPngError, OnPngWarning);
  if (reader->png == nullptr) return false;
  reader->info = png_create_info_struct(reader->png);
  if (reader->info == nullptr) return false;
  png_structp png = reader->png;
  png_infop info = reader->info;
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, cursor, ReadFromVector);
  png_set_sig_bytes(png, 8);
  // Huge dimensions are refused before any row is allocated; the largest
  // image the program handles is a sheet of a few thousand pixels a side.
  png_set_user_limits(png, 16384, 16384);
  png_read_info(png, info);
  header->colour_type = png_get_color_type(png, info);
  if (header->colour_type != PNG_COLOR_TYPE_PALETTE) return true;
  if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) png_set_interlace_handling(png);
  // Packed pixels of depth 1, 2 and 4 are spread to one byte each.
  if (png_get_bit_depth(png, info) < 8) png_set_packing(png);
  png_read_update_info(png, info);
  header->width = png_get_image_width(png, info);
  header->height = png_get_image_height(png, info);
  png_colorp plte = nullptr;
  if (png_get_PLTE(png, info, &plte, &header->entries) == 0) header->entries = 0;
  if (header->entries > 256) header->entries = 256;
  for (int i = 0; i < header->entries; ++i) header->palette[i] = plte[i];
  return true;
}

bool FinishPngRead(PngReader* reader, png_bytep* rows) {
  png_structp png = reader->png;
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  return true;
}

void EndPngRead(PngReader* reader) {
  if (reader->png != nullptr) png_destroy_read_struct(&reader->png, reader->info != nullptr ? &reader->info : nullptr, nullptr);
}

}  // namespace

bool EncodeIndexedPng(const IndexedImage& image, std::vector<uint8_t>& bytes, std::string* error) {
  if (image.width <= 0 || image.height <= 0) {
    SetError(error, "the image has no pixels");
    return false;
  }
  if (image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height)) {
    SetError(error, "the image's pixel count does not match its size");
    return false;
  }
  if (image.palette.empty() || image.palette.size() > 256) {
    SetError(error, "the palette must have 1 to 256 entries");
    return false;
  }
  // The largest index, in one pass the compiler vectorises.
  uint8_t largest = 0;
  for (uint8_t index : image.pixels) largest = std::max(largest, index);
  if (largest >= image.palette.size()) {
    SetError(error, "a pixel's index lies outside the palette");
    return false;
  }
  std::vector<png_color> palette(image.palette.size());
  for (size_t i = 0; i < palette.size(); ++i) {
    palette[i].red = image.palette[i][0];
    palette[i].green = image.palette[i][1];
    palette[i].blue = image.palette[i][2];
  }

  ErrorState state;
  bytes.clear();
  if (!RunPngWrite(&bytes, &state, &image, palette.data(), static_cast<int>(palette.size()))) {
    bytes.clear();
    SetError(error, state.message.empty() ? std::string("out of memory") : state.message);
    return false;
  }
  return true;
}

bool DecodeIndexedPng(const std::vector<uint8_t>& bytes, IndexedImage& image, std::string* error) {
  unsigned char signature[8] = {};
  if (bytes.size() < sizeof signature) {
    SetError(error, "not a PNG file");
    return false;
  }
  std::memcpy(signature, bytes.data(), sizeof signature);
  if (png_sig_cmp(signature, 0, sizeof signature) != 0) {
    SetError(error, "not a PNG file");
    return false;
  }
  ReadCursor cursor{&bytes, sizeof signature};

  ErrorState state;
  PngReader reader;
  auto header = std::make_unique<ReadHeader>();
  if (!BeginPngRead(&cursor, &state, &reader, header.get())) {
    EndPngRead(&reader);
    SetError(error, "damaged PNG (" + (state.message.empty() ? std::string("out of memory") : state.message) + ")");
    return false;
  }
  if (header->colour_type != PNG_COLOR_TYPE_PALETTE) {
    EndPngRead(&reader);
    SetError(error, "not an indexed (palette) PNG");
    return false;
  }
  if (header->entries <= 0) {
    EndPngRead(&reader);
    SetError(error, "the PNG has no palette");
    return false;
  }

  IndexedImage result;
  result.width = static_cast<int>(header->width);
  result.height = static_cast<int>(header->height);
  result.palette.resize(static_cast<size_t>(header->entries));
  for (int i = 0; i < header->entries; ++i) {
    result.palette[static_cast<size_t>(i)] = {header->palette[i].red, header->palette[i].green,
                                              header->palette[i].blue};
  }
  result.pixels.resize(static_cast<size_t>(header->width) * header->height);
  std::vector<png_bytep> rows(header->height);
  for (png_uint_32 y = 0; y < header->height; ++y) {
    rows[y] = result.pixels.data() + static_cast<size_t>(y) * header->width;
  }
  const bool read = FinishPngRead(&reader, rows.data());
  EndPngRead(&reader);
  if (!read) {
    SetError(error, "damaged PNG (" + state.message + ")");
    return false;
  }
  for (uint8_t index : result.pixels) {
    if (index >= result.palette.size()) {
      SetError(error, "a pixel's index lies outside the palette");
      return false;
    }
  }
  image = std::move(result);
  return true;
}

}  // namespace base
