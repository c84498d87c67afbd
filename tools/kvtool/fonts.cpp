// kvtool fonts: the 256 glyphs of each of the three fonts as a labelled sheet,
// drawn through the program's own text code, for whoever edits the glyph art.
//
// Each glyph is drawn opaque, white on blue, so that its whole cell shows and
// a blank glyph is a plain blue box. Rows are labelled with the code of their
// first glyph, columns with the low hex digit. The sheet is taller than video
// memory, so each font is drawn at the top of video memory on its own and
// copied out into the picture.
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "command.h"
#include "options.h"
#include "platform/file_identity.h"
#include "platform/vga.h"
#include "raster/draw.h"
#include "raster/fonts.h"
#include "raster/screen.h"
#include "raster/text.h"
#include "resources/palette.h"
#include "base/png.h"
#include "platform/files.h"

namespace kvtool {

namespace {

constexpr const char* kName = "fonts";
constexpr int kSheetWidth = platform::vga::kScreenWidth;
constexpr int kLabelWidth = 24;  // three characters of the 8-pixel fonts
constexpr int kMargin = 8;
constexpr int kTitleHeight = 20;
constexpr int kHeaderHeight = 18;
constexpr uint8_t kGlyphColours = 15 + 16 * 1;  // white on blue, opaque
constexpr uint8_t kTitleColour = 14;
constexpr uint8_t kLabelColour = 8;

struct FontLayout {
  int number;
  int pitch_x;  // distance between glyph cells across
  int pitch_y;  // and down
};

constexpr FontLayout kLayouts[] = {{1, 16, 16}, {2, 16, 20}, {3, 24, 20}};

int SectionHeight(const FontLayout& f) { return kTitleHeight + kHeaderHeight + 16 * f.pitch_y + kMargin; }

std::string Hex(int value, int digits) {
  char text[8];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

// Draws one font's section into video lines from 0 on: its title, the column
// digits, the row codes and the 256 glyph cells.
void DrawSection(const FontLayout& f) {
  raster::FillBox(0, 0, kSheetWidth - 1, static_cast<int16_t>(SectionHeight(f) - 1), 0);
  raster::SelectFont(static_cast<uint8_t>(f.number), false);
  const int width = raster::FontWidth(), height = raster::FontHeight();
  raster::SelectFont(2, false);
  const std::string title =
      "Font " + std::to_string(f.number) + ": " + std::to_string(width) + " x " + std::to_string(height);
  raster::DrawText(kMargin, 2, title, kTitleColour);
  const int top = kTitleHeight + kHeaderHeight;
  const int left = kMargin + kLabelWidth;
  for (int column = 0; column < 16; ++column)
    raster::DrawText(static_cast<int16_t>(left + column * f.pitch_x), kTitleHeight, Hex(column, 1), kLabelColour);
  for (int row = 0; row < 16; ++row) {
    const int y = top + row * f.pitch_y;
    raster::SelectFont(2, false);
    raster::DrawText(kMargin, static_cast<int16_t>(y + (height - 16) / 2), Hex(row * 16, 2), kLabelColour);
    raster::SelectFont(static_cast<uint8_t>(f.number), true);
    for (int column = 0; column < 16; ++column) {
      const char code = static_cast<char>(row * 16 + column);
      raster::DrawText(static_cast<int16_t>(left + column * f.pitch_x), static_cast<int16_t>(y), std::string(1, code),
                       kGlyphColours);
    }
  }
}

// Codes whose glyph breaks what the font must hold, as " XX" lists.
void CheckArt(int font, std::string& missing, std::string& stray) {
  const uint8_t* record = font == 1 ? raster::kFont1Record : font == 2 ? raster::kFont2Record : raster::g_font3_record;
  const int bytes = record[6] | (record[7] << 8);
  for (int code = 0; code < 256; ++code) {
    bool ink = false;
    for (int b = 0; b < bytes; ++b) ink = ink || record[raster::kFontHeaderBytes + code * bytes + b] != 0;
    std::string& list = ink ? stray : missing;
    const bool wrong = ink ? raster::GlyphMustBeBlank(static_cast<uint8_t>(code))
                           : raster::GlyphMustShow(font, static_cast<uint8_t>(code));
    if (wrong) list.append(1, ' ').append(Hex(code, 2));
  }
}

void Help() {
  std::cout << "Usage: kvtool fonts [--scale N] [--font N] OUT.png\n\n"
               "Draws the 256 glyphs of each of the three fonts (8 x 8, 8 x 16, 16 x 16) through the\n"
               "program's own text drawing, white on blue in a grid labelled with the codes, and\n"
               "writes the sheet as an indexed PNG (the palette is the program's 16 colours).\n"
               "Each glyph's whole cell shows blue, so a blank glyph is a plain blue box.\n"
               "Glyphs that should show something but are blank, and glyphs at 00h, 20h and FFh\n"
               "that should be blank but are not, are listed on standard error.\n\n"
               "  --scale N   enlarge every pixel N times (1..8, default 2)\n"
               "  --font N    draw only font N (1, 2 or 3)\n";
}

int RunFonts(const std::vector<std::string>& arguments) {
  std::optional<std::string> scale_text, font_text;
  Options options;
  options.Value("--scale", &scale_text, "a number from 1 to 8").Value("--font", &font_text, "1, 2 or 3");
  if (const std::optional<int> end = ReadOptions(options, arguments, kName, Help, 1)) return *end;
  int scale = 2;
  int only = 0;  // all three fonts
  if (scale_text) {
    const std::string& n = *scale_text;
    if (n.size() != 1 || n[0] < '1' || n[0] > '8') return Fail(kName, "--scale needs a number from 1 to 8, not '" + n + "'");
    scale = n[0] - '0';
  }
  if (font_text) {
    const std::string& n = *font_text;
    if (n != "1" && n != "2" && n != "3") return Fail(kName, "--font needs 1, 2 or 3, not '" + n + "'");
    only = n[0] - '0';
  }
  if (options.Plain().size() > 1) return Fail(kName, "one output file only (see kvtool fonts --help)");
  if (options.Plain().empty()) return Fail(kName, "no output file given (see kvtool fonts --help)");
  const std::string& out = options.Plain()[0];
  // Drawn from the program's own fonts; the sheet replaces no file it must
  // not (a device, a read-only file).
  if (const std::string refusal = platform::files::OutputRefusal(out, {}); !refusal.empty()) return Fail(kName, refusal);

  platform::vga::SetGraphicsMode();
  raster::InitRasterScreen();
  resources::InitPalette();

  std::vector<FontLayout> layouts;
  for (const FontLayout& f : kLayouts)
    if (only == 0 || f.number == only) layouts.push_back(f);
  int total_height = 0;
  for (const FontLayout& f : layouts) total_height += SectionHeight(f);
  base::IndexedImage image;
  image.width = kSheetWidth * scale;
  image.height = total_height * scale;
  image.pixels.assign(static_cast<std::size_t>(image.width) * image.height, 0);
  for (int n = 0; n < 16; ++n) {
    const resources::Rgb6 c = resources::DefaultPaletteColour(n);
    auto eight = [](uint8_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); };
    image.palette.push_back({eight(c.red), eight(c.green), eight(c.blue)});
  }

  int sheet_y = 0;
  for (const FontLayout& f : layouts) {
    DrawSection(f);
    for (int y = 0; y < SectionHeight(f); ++y, ++sheet_y) {
      for (int x = 0; x < kSheetWidth; ++x) {
        const uint8_t colour = platform::vga::PixelColour(static_cast<uint16_t>(y * 80 + x / 8), 7 - x % 8);
        for (int dy = 0; dy < scale; ++dy)
          for (int dx = 0; dx < scale; ++dx)
            image.pixels[static_cast<std::size_t>(sheet_y * scale + dy) * image.width + x * scale + dx] = colour;
      }
    }
  }

  std::string error;
  if (!platform::files::WriteIndexedPng(out, image, &error)) return Fail(kName, "cannot write " + out + ": " + error);
  for (const FontLayout& f : layouts) {
    std::string missing, stray;
    CheckArt(f.number, missing, stray);
    if (!missing.empty()) std::cerr << "kvtool fonts: font " << f.number << " has no ink at" << missing << "\n";
    if (!stray.empty()) std::cerr << "kvtool fonts: font " << f.number << " should be blank at" << stray << "\n";
  }
  return 0;
}

}  // namespace

KVTOOL_COMMAND(kName, N_("draw the three fonts as a labelled sheet (PNG)"), RunFonts);

}  // namespace kvtool
