// make_icon: the program's icon from its own sprite sheet. The ship (a cell
// of the sheet that the build paints, colour 0 transparent) is cut to the
// pixels it covers, put on a square and written as an RGBA PNG of the size
// asked: whole-number enlargements keep the pixel art's blocks (centred on
// the square), smaller sizes average the covered area of each pixel.
//
//   make_icon SHEET.png X Y W H SIZE OUT.png
//   make_icon --ico OUT.ico ICON.png...
//
// The second form gathers square PNG icons into a Windows icon file, each
// kept as PNG (which Windows takes in icon files since Vista).
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "base/png.h"

namespace {

struct Rgba {
  double r = 0, g = 0, b = 0, a = 0;  // colour (not multiplied by alpha) and coverage
};

bool WriteRgbaPng(const std::string& path, int size, const std::vector<uint8_t>& rgba) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < size; ++y) png_write_row(png, rgba.data() + static_cast<std::size_t>(y) * size * 4);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0;
}

// The bytes of the little-endian 16- and 32-bit numbers of an icon file.
void Put16(std::vector<uint8_t>& out, unsigned value) {
  out.push_back(static_cast<uint8_t>(value)), out.push_back(static_cast<uint8_t>(value >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t value) {
  Put16(out, value & 0xFFFF), Put16(out, value >> 16);
}

int WriteIco(int count, char** pngs, const char* out_path) {
  std::vector<std::vector<uint8_t>> images;
  std::vector<unsigned> sizes;
  for (int i = 0; i < count; ++i) {
    std::ifstream in(pngs[i], std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The width from the PNG's header chunk, at bytes 16..19 (big-endian).
    if (!in.is_open() || bytes.size() < 24 || bytes[12] != 'I' || bytes[13] != 'H') {
      std::cerr << "make_icon: " << pngs[i] << " is not a PNG\n";
      return 1;
    }
    const unsigned width = (bytes[16] << 24) | (bytes[17] << 16) | (bytes[18] << 8) | bytes[19];
    if (width < 1 || width > 256) {
      std::cerr << "make_icon: " << pngs[i] << " is wider than an icon may be\n";
      return 1;
    }
    sizes.push_back(width);
    images.push_back(std::move(bytes));
  }
  std::vector<uint8_t> ico;
  Put16(ico, 0), Put16(ico, 1), Put16(ico, static_cast<unsigned>(images.size()));
  uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    // 256 is written as 0; no palette, one plane, 32 bits per pixel.
    ico.push_back(static_cast<uint8_t>(sizes[i] & 0xFF)), ico.push_back(static_cast<uint8_t>(sizes[i] & 0xFF));
    ico.push_back(0), ico.push_back(0);
    Put16(ico, 1), Put16(ico, 32);
    Put32(ico, static_cast<uint32_t>(images[i].size())), Put32(ico, offset);
    offset += static_cast<uint32_t>(images[i].size());
  }
  for (const auto& image : images) ico.insert(ico.end(), image.begin(), image.end());
  std::ofstream out(out_path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(ico.data()), static_cast<std::streamsize>(ico.size()));
  out.close();
  if (!out) {
    std::cerr << "make_icon: " << out_path << " cannot be written\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::string(argv[1]) == "--ico") return WriteIco(argc - 3, argv + 3, argv[2]);
  if (argc != 8) {
    std::cerr << "usage: make_icon SHEET.png X Y W H SIZE OUT.png\n"
                 "       make_icon --ico OUT.ico ICON.png...\n";
    return 2;
  }
  const int cell_x = std::atoi(argv[2]), cell_y = std::atoi(argv[3]);
  const int cell_w = std::atoi(argv[4]), cell_h = std::atoi(argv[5]);
  const int size = std::atoi(argv[6]);
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  base::IndexedImage sheet;
  std::string error;
  if (!in.is_open() || !base::DecodeIndexedPng(bytes, sheet, &error)) {
    std::cerr << "make_icon: " << argv[1] << ": " << (error.empty() ? "cannot be read" : error) << "\n";
    return 1;
  }
  if (size < 1 || size > 1024 || cell_w < 1 || cell_h < 1 || cell_x < 0 || cell_y < 0 ||
      cell_x + cell_w > sheet.width || cell_y + cell_h > sheet.height) {
    std::cerr << "make_icon: the cell or the size is outside the sheet\n";
    return 1;
  }
  auto index_at = [&](int x, int y) { return sheet.pixels[static_cast<std::size_t>(y) * sheet.width + x]; };

  // The pixels the sprite covers, on a square one pixel wider on each side.
  int left = cell_x + cell_w, right = cell_x - 1, top = cell_y + cell_h, bottom = cell_y - 1;
  for (int y = cell_y; y < cell_y + cell_h; ++y)
    for (int x = cell_x; x < cell_x + cell_w; ++x)
      if (index_at(x, y) != 0) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  if (right < left) {
    std::cerr << "make_icon: the cell is empty\n";
    return 1;
  }
  const int side = std::max(right - left + 1, bottom - top + 1) + 2;
  std::vector<Rgba> square(static_cast<std::size_t>(side) * side);
  const int off_x = (side - (right - left + 1)) / 2, off_y = (side - (bottom - top + 1)) / 2;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) {
      const uint8_t index = index_at(x, y);
      if (index == 0 || index >= sheet.palette.size()) continue;
      const auto& c = sheet.palette[index];
      square[static_cast<std::size_t>(y - top + off_y) * side + (x - left + off_x)] = {c[0] / 255.0, c[1] / 255.0,
                                                                                       c[2] / 255.0, 1.0};
    }

  std::vector<Rgba> icon(static_cast<std::size_t>(size) * size);
  if (size >= side) {
    const int factor = size / side;
    const int margin = (size - side * factor) / 2;
    for (int y = 0; y < side * factor; ++y)
      for (int x = 0; x < side * factor; ++x)
        icon[static_cast<std::size_t>(y + margin) * size + x + margin] =
            square[static_cast<std::size_t>(y / factor) * side + x / factor];
  } else {
    // Each icon pixel covers a square of side / size source pixels: its
    // colour is the covered pixels' average, weighted by the area covered.
    const double step = static_cast<double>(side) / size;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        Rgba sum;
        const double y0 = y * step, y1 = y0 + step, x0 = x * step, x1 = x0 + step;
        for (int sy = static_cast<int>(y0); sy < side && sy < y1; ++sy)
          for (int sx = static_cast<int>(x0); sx < side && sx < x1; ++sx) {
            const double weight = (std::min<double>(sx + 1, x1) - std::max<double>(sx, x0)) *
                                  (std::min<double>(sy + 1, y1) - std::max<double>(sy, y0));
            const Rgba& p = square[static_cast<std::size_t>(sy) * side + sx];
            sum.r += p.r * p.a * weight, sum.g += p.g * p.a * weight, sum.b += p.b * p.a * weight;
            sum.a += p.a * weight;
          }
        const double area = step * step;
        if (sum.a > 0) sum = {sum.r / sum.a, sum.g / sum.a, sum.b / sum.a, sum.a / area};
        icon[static_cast<std::size_t>(y) * size + x] = sum;
      }
  }

  std::vector<uint8_t> rgba;
  rgba.reserve(icon.size() * 4);
  auto byte = [](double v) { return static_cast<uint8_t>(std::clamp(v * 255.0 + 0.5, 0.0, 255.0)); };
  for (const Rgba& p : icon) {
    rgba.push_back(byte(p.r)), rgba.push_back(byte(p.g)), rgba.push_back(byte(p.b)), rgba.push_back(byte(p.a));
  }
  if (!WriteRgbaPng(argv[7], size, rgba)) {
    std::cerr << "make_icon: " << argv[7] << " cannot be written\n";
    return 1;
  }
  return 0;
}
