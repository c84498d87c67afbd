// fontc: compiles the glyph art of the three fonts into the program's font
// records, as a C++ source file that the build links into kvcore.
//
// Usage: fontc OUT.cpp FONT1.txt FONT2.txt FONT3.txt
//
// The art format:
//   # a comment                   lines that start with '#' and are not rows
//   font 8 16                     first line that is not a comment: width, height
//   code 41                       two hex digits: the code of the next glyph
//   ...##...                      exactly `height` rows of exactly `width`
//   ..####..                      characters, '#' for ink and '.' for blank
// Blank lines are ignored. A line made only of '#' and '.' is always a row, so
// a comment needs some other character after its '#'. Codes that are not given
// are blank, and so is a whole font whose file does not exist yet, so that the
// build never fails for want of art; a malformed file fails it, with the file
// and line named.
//
// Fonts 1 (8 x 8) and 2 (8 x 16) are written in drawing layout, one byte per
// row with bit 7 leftmost. Font 3 (16 x 16) is written in row layout, one
// little-endian word per row with bit 15 leftmost, which the program turns into
// its drawing layout the first time it prepares the fonts. Every record starts
// with the marker bytes AA 55.
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct FontFormat {
  const char* symbol;
  bool writable;
  int width;
  int height;
  bool row_layout;
};

constexpr std::array<FontFormat, 3> kFonts = {{
    {"kFont1Record", false, 8, 8, false},
    {"kFont2Record", false, 8, 16, false},
    {"g_font3_record", true, 16, 16, true},
}};

// A failure in the art: reported as FILE:LINE: message.
struct ArtError {
  std::string message;
};

std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

bool IsRow(const std::string& s) { return !s.empty() && s.find_first_not_of("#.") == std::string::npos; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The glyph rows of one font: 256 glyphs of `height` rows of pixel bits, the
// leftmost pixel in the highest used bit.
using Glyphs = std::vector<std::vector<uint16_t>>;

class ArtReader {
 public:
  ArtReader(const std::string& path, const FontFormat& format) : path_(path), format_(format) {}

  Glyphs Read(std::istream& in) {
    Glyphs glyphs(256, std::vector<uint16_t>(format_.height, 0));
    std::vector<bool> given(256, false);
    bool have_header = false;
    int code = -1;  // the glyph whose rows are being read
    int code_line = 0;
    int rows = 0;
    std::string raw;
    while (std::getline(in, raw)) {
      ++line_;
      const std::string text = Trim(raw);
      if (text.empty()) continue;
      if (IsRow(text)) {
        if (!have_header) Fail("a glyph row before the 'font WIDTH HEIGHT' line");
        if (code < 0 || rows == format_.height)
          Fail("a row outside a glyph (more rows than the font's height, or a comment with nothing after '#')");
        if (static_cast<int>(text.size()) != format_.width)
          Fail("row of " + std::to_string(text.size()) + " characters, the font is " + std::to_string(format_.width) +
               " wide");
        uint16_t bits = 0;
        for (char c : text) bits = static_cast<uint16_t>((bits << 1) | (c == '#' ? 1 : 0));
        glyphs[code][rows++] = bits;
        continue;
      }
      if (text[0] == '#') continue;
      std::istringstream words(text);
      std::string keyword;
      words >> keyword;
      if (keyword == "font") {
        if (have_header) Fail("a second 'font' line");
        int width = 0, height = 0;
        std::string rest;
        if (!(words >> width >> height) || (words >> rest)) Fail("expected 'font WIDTH HEIGHT'");
        if (width != format_.width || height != format_.height)
          Fail("font is " + std::to_string(width) + " x " + std::to_string(height) + ", this file must be " +
               std::to_string(format_.width) + " x " + std::to_string(format_.height));
        have_header = true;
      } else if (keyword == "code") {
        if (!have_header) Fail("a 'code' line before the 'font WIDTH HEIGHT' line");
        CheckComplete(code, rows, code_line);
        std::string hex, rest;
        if (!(words >> hex) || (words >> rest) || hex.size() != 2 || HexDigit(hex[0]) < 0 || HexDigit(hex[1]) < 0)
          Fail("expected 'code XX' with two hex digits");
        code = HexDigit(hex[0]) * 16 + HexDigit(hex[1]);
        if (given[code]) Fail("code " + hex + " is given twice");
        given[code] = true;
        code_line = line_;
        rows = 0;
      } else {
        Fail("unknown line '" + text + "'");
      }
    }
    if (!have_header) Fail("no 'font WIDTH HEIGHT' line");
    CheckComplete(code, rows, code_line);
    return glyphs;
  }

 private:
  [[noreturn]] void Fail(const std::string& message) const { throw ArtError{path_ + ":" + std::to_string(line_) + ": " + message}; }

  void CheckComplete(int code, int rows, int code_line) {
    if (code < 0 || rows == format_.height) return;
    line_ = code_line;
    char hex[16];
    std::snprintf(hex, sizeof hex, "%02X", code);
    Fail("glyph " + std::string(hex) + " has " + std::to_string(rows) + " rows, the font is " +
         std::to_string(format_.height) + " high");
  }

  std::string path_;
  const FontFormat& format_;
  int line_ = 0;
};

std::vector<uint8_t> BuildRecord(const FontFormat& format, const Glyphs& glyphs) {
  const int bytes_per_glyph = format.width / 8 * format.height;
  std::vector<uint8_t> record;
  auto word = [&record](int value) {
    record.push_back(static_cast<uint8_t>(value & 0xFF));
    record.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
  };
  word(0x55AA);
  word(format.width);
  word(format.height);
  word(bytes_per_glyph);
  for (const auto& rows : glyphs) {
    for (uint16_t bits : rows) {
      if (format.width == 8) {
        record.push_back(static_cast<uint8_t>(bits));
      } else if (format.row_layout) {
        word(bits);
      }
    }
    if (format.width == 16 && !format.row_layout) {
      for (uint16_t bits : rows) record.push_back(static_cast<uint8_t>(bits >> 8));
      for (uint16_t bits : rows) record.push_back(static_cast<uint8_t>(bits & 0xFF));
    }
  }
  return record;
}

void WriteArray(std::ostream& out, const FontFormat& format, const std::vector<uint8_t>& record) {
  out << (format.writable ? "" : "const ") << "uint8_t " << format.symbol << "[" << record.size() << "] = {\n";
  char hex[8];
  for (std::size_t i = 0; i < record.size(); ++i) {
    std::snprintf(hex, sizeof hex, "0x%02X,", record[i]);
    out << (i % 16 == 0 ? "    " : " ") << hex << (i % 16 == 15 || i + 1 == record.size() ? "\n" : "");
  }
  out << "};\n\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: fontc OUT.cpp FONT1.txt FONT2.txt FONT3.txt\n";
    return 2;
  }
  const std::string out_path = argv[1];
  std::ostringstream source;
  source << "// Generated by fontc from the glyph art in assets/fonts/; do not edit.\n"
         << "#include \"raster/fonts.h\"\n\nnamespace raster {\n\n";
  try {
    for (std::size_t i = 0; i < kFonts.size(); ++i) {
      const std::string path = argv[2 + i];
      Glyphs glyphs(256, std::vector<uint16_t>(kFonts[i].height, 0));
      std::ifstream in(path);
      if (in) {
        glyphs = ArtReader(path, kFonts[i]).Read(in);
      } else {
        std::cerr << "fontc: " << path << " not found, font " << i + 1 << " is blank for now\n";
      }
      WriteArray(source, kFonts[i], BuildRecord(kFonts[i], glyphs));
    }
  } catch (const ArtError& e) {
    std::cerr << e.message << "\n";
    return 1;
  }
  source << "}  // namespace raster\n";

  const std::filesystem::path out_file(out_path);
  std::error_code ec;
  if (out_file.has_parent_path()) std::filesystem::create_directories(out_file.parent_path(), ec);
  // Written under a temporary name and renamed, so that a failed run never
  // leaves half a source file for the next build to compile.
  const std::string temporary = out_path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary);
    out << source.str();
    if (!out) {
      std::cerr << "fontc: cannot write " << temporary << "\n";
      return 1;
    }
  }
  std::filesystem::rename(temporary, out_file, ec);
  if (ec) {
    std::cerr << "fontc: cannot write " << out_path << ": " << ec.message() << "\n";
    return 1;
  }
  return 0;
}
