// kvtool pcd: the resource file of pictures listed, a picture extracted as an
// indexed PNG through the program's own loader and drawer, and a resource file
// built from indexed PNGs named in a manifest.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "command.h"
#include "options.h"
#include "platform/file_identity.h"
#include "platform/vga.h"
#include "raster/screen.h"
#include "resources/picture.h"
#include "resources/resource_file.h"
#include "base/cp866.h"
#include "base/png.h"
#include "platform/files.h"

namespace kvtool {

namespace {

namespace fs = std::filesystem;

// Lists, extracts and builds resource files of pictures. Pcd picks the action by its first word,
// and List, Extract and Build each read their own options through ReadArguments. Inside an action
// a fault is thrown as a ToolError, also by ToolResourceFile when the loader reports an error, and
// one catch at the end turns it into a message and the exit code. Extract draws into the emulated
// VGA planes and reads the pixels back; Build goes the other way, from PNGs checked one by one to
// packed entries that are written in a single step at the end.
constexpr const char* kUsage =
    "Usage: kvtool pcd list FILE\n"
    "       kvtool pcd extract FILE NAME OUT.png\n"
    "       kvtool pcd build OUT.PCD MANIFEST\n";

constexpr const char* kListHelp =
    "Usage: kvtool pcd list FILE\n\n"
    "Lists the pictures of a resource file, one line each: the name, the decoded\n"
    "size, the entry size, and the picture's X (byte column), Y (line), W (bytes\n"
    "per plane, 8 pixels each) and H (rows).\n";

constexpr const char* kExtractHelp =
    "Usage: kvtool pcd extract FILE NAME OUT.png\n\n"
    "Draws the picture NAME of the resource file FILE as the program draws it and\n"
    "writes it as an indexed PNG of 8*W x H pixels: the palette index of a pixel\n"
    "is its colour number, the palette holds the picture's own 16 colours.\n";

constexpr const char* kBuildHelp =
    "Usage: kvtool pcd build OUT.PCD MANIFEST\n\n"
    "Packs indexed PNGs into a resource file. The manifest is a text file with one\n"
    "picture per line:\n\n"
    "    NAME FILE.png X Y\n\n"
    "X is the byte column (8 pixels) and Y the line where the picture is drawn;\n"
    "FILE is relative to the manifest's folder. '#' starts a comment; blank lines\n"
    "are ignored. Each PNG must be an indexed image whose indices are colour\n"
    "numbers 0..15, at most 16 colours, a width that is a multiple of 8 (at most\n"
    "640); a NAME has at most 21 characters.\n";

// Carries the finished message for the user. The actions catch this type and no other, so a new
// check inside them should throw it to end as a plain message with an exit code.
struct ToolError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The tool's resource file: every error becomes an exception with one line
// of explanation, and a picture's palette is kept for the PNG.
class ToolResourceFile final : public resources::ResourceFile {
 public:
  // The path is kept for the messages alone; the file is not opened until the caller calls Open,
  // which takes the path again.
  explicit ToolResourceFile(std::string path) : path_(std::move(path)) {}
  // Every branch throws, so control never goes back to the loader after an error and the actions
  // need no test after Open or LoadEntry. Codes without a case of their own are told as a damaged
  // picture.
  void ReportError(int code) override {
    switch (code) {
      case resources::kCannotOpen:
        throw ToolError(path_ + ": cannot be opened");
      case resources::kReadFailed:
        throw ToolError(path_ + ": cannot be read (damaged or cut short)");
      case resources::kNoSuchEntry:
        throw ToolError(path_ + (Directory().empty() ? ": holds no pictures" : ": has no picture of that name"));
      default:
        throw ToolError(path_ + ": damaged picture (its first block does not decode)");
    }
  }
  // Copies the whole table of 256 entries of 3 bytes, so the caller's buffer need not outlive the
  // call. Until this has run, Palette() gives zeros.
  void ApplyPicturePalette(const uint8_t* palette768) override { std::memcpy(palette_, palette768, 768); }
  const uint8_t* Palette() const { return palette_; }

 private:
  std::string path_;
  uint8_t palette_[768] = {};
};

// Reads the plain arguments of an action into args; none when the action
// goes on, else the exit code (its help or the fault printed).
std::optional<int> ReadArguments(const std::vector<std::string>& arguments, const char* help,
                                 std::vector<std::string>& args) {
  // Help gives exit code 0 and a fault 1, and args is left untouched in both cases. The plain
  // words are copied because options ends with this function.
  Options options;
  if (const std::optional<int> end = ReadOptions(options, arguments, "pcd", [help] { std::cout << help; }, 1))
    return end;
  args = options.Plain();
  return std::nullopt;
}

// The path of a manifest's PNG: relative to the manifest's folder.
std::string PicturePath(const fs::path& folder, const std::string& file) {
  // An absolute name is used as it stands. Otherwise "a.png" in the manifest "art/list.txt"
  // becomes "art/a.png", and an empty folder, for a manifest named without one, leaves "a.png" as
  // it is.
  const fs::path picture = platform::files::PathOf(file);
  return platform::files::NameOf(picture.is_absolute() ? picture : folder / picture);
}

int List(const std::vector<std::string>& arguments) {
  std::vector<std::string> args;
  if (const std::optional<int> end = ReadArguments(arguments, kListHelp, args)) return *end;
  if (args.size() != 1) return Fail("pcd", std::string("list takes one FILE\n") + kListHelp);
  try {
    ToolResourceFile file(args[0]);
    file.Open(args[0]);
    // The program refuses such a file at its first picture.
    if (file.Directory().empty()) throw ToolError(args[0] + ": holds no pictures; not a resource file");
    // LoadEntryAt counts pictures from 1 while Directory() is indexed from 0, hence number - 1 for
    // the row. Both must mean the same picture, since the printed line joins the row's sizes with
    // the header of the loaded entry.
    for (int number = 1; number <= static_cast<int>(file.Directory().size()); ++number) {
      const resources::ResourceEntry& row = file.Directory()[number - 1];
      // The entry has to be loaded before EntryData() is read for the header below.
      file.LoadEntryAt(number);
      resources::PictureHeader header;
      if (!resources::ReadPictureHeader(file.EntryData(), header, nullptr))
        throw ToolError(args[0] + ": picture " + base::ToUtf8(row.name) + " is damaged (its first block does not decode)");
      std::printf("%-21s %9u %9u  X %d Y %d W %d H %d\n", base::ToUtf8(row.name).c_str(), row.decoded_size,
                  row.entry_size, header.x, header.y, header.width, header.height);
    }
  } catch (const ToolError& e) {
    // Rows printed before the fault may still wait in the buffer of stdout; flushing puts them out
    // ahead of the error message.
    std::fflush(stdout);
    return Fail("pcd", e.what());
  }
  return 0;
}

int Extract(const std::vector<std::string>& arguments) {
  std::vector<std::string> args;
  if (const std::optional<int> end = ReadArguments(arguments, kExtractHelp, args)) return *end;
  if (args.size() != 3) return Fail("pcd", std::string("extract takes FILE NAME OUT.png\n") + kExtractHelp);
  const std::string& path = args[0];
  // Asked before the resource file is opened, so that the PNG cannot take the place of the file it
  // is drawn from.
  if (const std::string refusal = platform::files::OutputRefusal(args[2], {path}); !refusal.empty())
    return Fail("pcd", refusal);
  // Names in the directory are compared in the program's own character encoding, so the argument
  // is converted once here. Messages go on using args[1], as the user typed it.
  const std::string name = base::FromUtf8(args[1]);
  try {
    ToolResourceFile file(path);
    file.Open(path);
    // Looked up before LoadEntry so that the message can repeat the name; ReportError knows just
    // the error code and the path.
    if (std::none_of(file.Directory().begin(), file.Directory().end(),
                     [&](const resources::ResourceEntry& e) { return e.name == name; }))
      throw ToolError(path + ": has no picture named " + args[1]);
    file.LoadEntry(name);
    resources::PictureHeader h;
    if (!resources::ReadPictureHeader(file.EntryData(), h, nullptr))
      throw ToolError(path + ": picture " + args[1] + " is damaged (its first block does not decode)");
    // The picture is read back from the planes, so it must lie in them
    // without wrapping: at most 640 pixels wide within its line, inside the
    // 819 lines that a plane holds.
    if (h.width <= 0 || h.height <= 0 || h.x < 0 || h.y < 0 || h.x + h.width > platform::vga::kBytesPerLine ||
        h.y + h.height > platform::vga::kPlaneBytes / platform::vga::kBytesPerLine)
      throw ToolError(path + ": picture " + args[1] + " is placed at X " + std::to_string(h.x) + " Y " +
                      std::to_string(h.y) + " with W " + std::to_string(h.width) + " H " + std::to_string(h.height) +
                      ", outside the planes");

    // The mode and the zero page offset come before the drawing: the loop below computes addresses
    // from the start of the planes, and a page offset would put the picture elsewhere.
    platform::vga::SetGraphicsMode();
    raster::DrawPageOffset() = 0;
    file.DrawPicture(true);
    // A picture whose data runs out early has drawn some of its rows already, so this test must
    // come before the planes are read back, or a partial image would be written.
    if (!file.DrawingComplete())
      throw ToolError(path + ": picture " + args[1] + " is damaged (its data ends before its last row)");

    base::IndexedImage image;
    // The header counts width in bytes per plane, and each byte covers 8 pixels: W 10 gives an
    // image 80 pixels wide.
    image.width = 8 * h.width;
    image.height = h.height;
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    for (int row = 0; row < image.height; ++row)
      for (int x = 0; x < image.width; ++x) {
        // Eight neighbouring pixels share one address, and the leftmost is bit 7. With X 5 and Y
        // 10, the pixel at row 2, x 19 is at 12 * 80 + 5 + 2 = 967, bit 7 - 3 = 4.
        const uint16_t address = static_cast<uint16_t>((h.y + row) * platform::vga::kBytesPerLine + h.x + x / 8);
        image.pixels[static_cast<std::size_t>(row) * image.width + x] =
            platform::vga::PixelColour(address, 7 - x % 8);
      }
    for (int n = 0; n < 16; ++n) {
      // The picture's table is indexed by colour table entry, not by colour number, so colour n is
      // looked up through its palette register; the factor 3 steps over whole RGB entries.
      const uint8_t* rgb = file.Palette() + 3 * platform::vga::PaletteRegister(n);
      std::array<uint8_t, 3> colour{};
      for (int c = 0; c < 3; ++c) {
        // VGA colour parts have 6 bits. The cap at 63 keeps the widened value within a byte.
        const int v = std::min<int>(rgb[c], 63);
        // Widens 6 bits to 8 by repeating the top two bits at the bottom, so that both ends of the
        // scale are reached: 0 stays 0, 32 becomes 128 | 2 = 130 and 63 becomes 252 | 3 = 255.
        // Build's shift right by 2 gives the same 6 bits back.
        colour[c] = static_cast<uint8_t>((v << 2) | (v >> 4));
      }
      image.palette.push_back(colour);
    }
    std::string error;
    if (!platform::files::WriteIndexedPng(args[2], image, &error)) throw ToolError(error);
  } catch (const ToolError& e) {
    return Fail("pcd", e.what());
  }
  return 0;
}

// One line of the manifest: a picture's name, PNG and placement.
struct ManifestLine {
  // Counted from 1 over all lines of the manifest, blank ones and comments included, so that
  // Build's messages point at the line an editor shows.
  int number = 0;
  std::string name, file;
  // Units differ: x counts byte columns of 8 pixels, y counts single lines. ReadManifest lets
  // neither be negative.
  int x = 0, y = 0;
};

// The whole word must be a number: for "12a" stoi stops after 2 of 3 characters, so the result is
// false. Words without a number and values beyond int make stoi throw, which gives false as well.
bool ParseNumber(const std::string& text, int& value) {
  std::size_t used = 0;
  try {
    value = std::stoi(text, &used);
  } catch (const std::exception&) {
    return false;
  }
  return used == text.size();
}

// Checks the form of the lines and the sign of the numbers; whether a PNG exists and fits its
// place is left to Build. The first bad line ends the reading with a ToolError.
std::vector<ManifestLine> ReadManifest(const std::string& path) {
  std::ifstream in(platform::files::PathOf(path));
  if (!in) throw ToolError(path + ": cannot be opened");
  std::vector<ManifestLine> lines;
  std::string text;
  for (int number = 1; std::getline(in, text); ++number) {
    // Cut before the line is split, so a comment may follow the four words. It also means that
    // neither a name nor a file can contain '#', just as the split at white space rules out blanks
    // in them.
    if (const auto hash = text.find('#'); hash != std::string::npos) text.erase(hash);
    std::istringstream fields(text);
    std::vector<std::string> words;
    for (std::string w; fields >> w;) words.push_back(w);
    if (words.empty()) continue;
    const std::string where = path + ":" + std::to_string(number) + ": ";
    if (words.size() != 4) throw ToolError(where + "expected NAME FILE.png X Y");
    ManifestLine line;
    line.number = number;
    line.name = words[0];
    line.file = words[1];
    if (!ParseNumber(words[2], line.x) || !ParseNumber(words[3], line.y) || line.x < 0 || line.y < 0)
      throw ToolError(where + "X and Y must be whole numbers of at least 0");
    lines.push_back(line);
  }
  // The loop ends at the end of the file and on a read error alike; bad() tells them apart, so
  // that a manifest read in part is not built as if it were complete.
  if (in.bad()) throw ToolError(path + ": cannot be read");
  return lines;
}

// Works through the manifest in order and keeps the packed pictures in memory. Since the file is
// written after the last line has passed, a fault in any picture leaves an existing OUT.PCD as it
// was.
int Build(const std::vector<std::string>& arguments) {
  std::vector<std::string> args;
  if (const std::optional<int> end = ReadArguments(arguments, kBuildHelp, args)) return *end;
  if (args.size() != 2) return Fail("pcd", std::string("build takes OUT.PCD MANIFEST\n") + kBuildHelp);
  const std::string& out_path = args[0];
  const std::string& manifest = args[1];
  try {
    const fs::path folder = platform::files::PathOf(manifest).parent_path();
    std::vector<resources::PackedEntry> entries;
    // The manifest is read as a whole first, because the refusal below needs the paths of all
    // pictures before work on any of them begins.
    const std::vector<ManifestLine> lines = ReadManifest(manifest);
    // The resource file may replace neither the manifest nor a picture.
    std::vector<std::string> inputs = {manifest};
    for (const ManifestLine& line : lines) inputs.push_back(PicturePath(folder, line.file));
    if (const std::string refusal = platform::files::OutputRefusal(out_path, inputs); !refusal.empty())
      throw ToolError(refusal);
    // The program's directory holds no more rows than this; a file with more
    // would lose its last pictures when it is read.
    if (lines.size() > static_cast<std::size_t>(resources::kMaxDirectoryRows))
      throw ToolError(manifest + ": names " + std::to_string(lines.size()) + " pictures; a resource file holds at most " +
                      std::to_string(resources::kMaxDirectoryRows));
    for (const ManifestLine& line : lines) {
      const std::string where = manifest + ":" + std::to_string(line.number) + ": ";
      const std::string name = base::FromUtf8(line.name);
      // Measured after the conversion to the one-byte encoding, so it counts characters: a
      // Cyrillic letter takes two bytes in UTF-8 but counts as one here.
      if (name.size() > 21)
        throw ToolError(where + "the name " + line.name + " is longer than 21 characters");
      // Compares converted names with the entries accepted so far, so the later of two equal lines
      // is the one named. Extract finds pictures by name and could not tell two apart.
      for (const resources::PackedEntry& e : entries)
        if (e.name == name) throw ToolError(where + "the name " + line.name + " is given twice");

      const std::string png = PicturePath(folder, line.file);
      base::IndexedImage image;
      std::string error;
      if (!platform::files::ReadIndexedPng(png, image, &error)) throw ToolError(where + error);
      // This limit also bounds the palette loop below, which asks for a palette register for each
      // colour of the PNG.
      if (image.palette.size() > 16)
        throw ToolError(where + png + " has " + std::to_string(image.palette.size()) +
                        " colours; a picture has at most 16");
      if (std::any_of(image.pixels.begin(), image.pixels.end(), [](uint8_t p) { return p >= 16; }))
        throw ToolError(where + png + " uses a colour number above 15");
      // A row is stored in whole bytes of 8 pixels per plane; the division by 8 in the next check
      // relies on this too.
      if (image.width % 8 != 0)
        throw ToolError(where + png + " is " + std::to_string(image.width) + " pixels wide, not a multiple of 8");
      // X and the width in bytes are added in the same unit: 320 pixels are 40 bytes, so X 40 just
      // fits with 80 and X 41 is refused with 81.
      if (image.width > platform::vga::kScreenWidth || line.x + image.width / 8 > platform::vga::kBytesPerLine)
        throw ToolError(where + png + " placed at X " + std::to_string(line.x) + " runs past the 80 byte columns of a line");
      // The planes hold more lines than a screen shows, and a picture may use them: 480 rows at Y
      // 339 end at 819 and fit, at Y 340 they do not. Extract applies the same bound when it reads
      // a picture back.
      if (line.y + image.height > platform::vga::kPlaneBytes / platform::vga::kBytesPerLine)
        throw ToolError(where + png + " placed at Y " + std::to_string(line.y) + " runs past the 819 lines of the planes");

      // The picture's palette is an image of the whole colour table: colour n
      // goes to the entry that the mode's palette register n names.
      platform::vga::SetGraphicsMode();
      // Zeroed for each picture, so entries that no colour of this PNG names stay black and
      // nothing is carried over from the picture before.
      uint8_t palette[768] = {};
      // The shift drops the two lowest bits to reach the 6 bits of the VGA: 255 becomes 63, and
      // 200 becomes 50, which Extract widens to 203. Colours that came from Extract pass through
      // unchanged.
      for (std::size_t n = 0; n < image.palette.size(); ++n)
        for (int c = 0; c < 3; ++c)
          palette[3 * platform::vga::PaletteRegister(static_cast<int>(n)) + c] =
              static_cast<uint8_t>(image.palette[n][c] >> 2);

      const std::vector<uint8_t> decoded =
          resources::MakeDecodedPicture(static_cast<int16_t>(line.x), static_cast<int16_t>(line.y), image.width,
                                        image.height, palette, image.pixels.data());
      resources::PackedEntry entry;
      entry.name = name;
      entry.decoded_size = static_cast<uint32_t>(decoded.size());
      entry.blocks = resources::EncodePicture(decoded);
      // Printed while entry still holds its blocks, since the move below takes them away. The name
      // is shown as the manifest writes it, not in the converted form.
      std::printf("%-21s %4d x %-4d %9zu -> %8zu bytes\n", line.name.c_str(), image.width, image.height,
                  decoded.size(), entry.blocks.size());
      entries.push_back(std::move(entry));
    }

    // Written aside and renamed, so that a failed build never leaves half a
    // file and never writes through a link or into a device at the target.
    const std::vector<uint8_t> bytes = resources::WriteResourceImage(entries);
    if (const std::string error = platform::files::WriteFileSafely(out_path, bytes); !error.empty())
      throw ToolError(error);
  } catch (const ToolError& e) {
    return Fail("pcd", e.what());
  }
  return 0;
}

int Pcd(const std::vector<std::string>& args) {
  if (args.empty()) return Fail("pcd", std::string("which one: list, extract or build?\n") + kUsage);
  const std::string& what = args[0];
  // The action's own name is dropped, so the counts in List, Extract and Build cover just their
  // operands.
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  // Help is matched here as the first word alone; "pcd list --help" goes on to List, whose
  // ReadArguments prints the help of that action.
  if (what == "--help" || what == "-h") {
    std::cout << kUsage << "\nResource files of pictures: 'kvtool pcd list|extract|build --help' tells more.\n";
    return 0;
  }
  if (what == "list") return List(rest);
  if (what == "extract") return Extract(rest);
  if (what == "build") return Build(rest);
  return Fail("pcd", "unknown action '" + what + "'\n" + kUsage);
}

}  // namespace

KVTOOL_COMMAND("pcd", N_("resource files of pictures: list, extract, build"), Pcd);

}  // namespace kvtool
