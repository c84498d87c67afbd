// paint_pictures: paints every picture of the resource file into a folder as
// indexed PNGs (index = colour number) and writes the manifest from which the
// resource file is packed: one line per picture, "NAME FILE X Y", with X in
// byte columns and Y in lines.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "pictures.h"
#include "base/png.h"
#include "platform/files.h"

namespace {

struct Picture {
  std::string name;
  std::string file;
  pictures::Canvas canvas;
  const pictures::Palette* palette;
};

bool Write(const std::string& folder, const Picture& picture, std::string* error) {
  base::IndexedImage image;
  image.width = picture.canvas.Width();
  image.height = picture.canvas.Height();
  image.pixels = picture.canvas.Pixels();
  image.palette.assign(picture.palette->begin(), picture.palette->end());
  return platform::files::WriteIndexedPng(folder + "/" + picture.file, image, error);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: paint_pictures OUTPUT-FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  const pictures::Palette& standard = pictures::kStandardColours;

  std::vector<Picture> all;
  all.push_back({"Preview", "preview.png", pictures::PaintPreview(), &pictures::PreviewColours()});
  all.push_back({"Sprites", "sprites.png", pictures::PaintSpriteSheet(), &standard});
  // Each field is painted whole and cut into its three pictures, so that
  // the pictures join without a seam.
  const pictures::Canvas sea = pictures::PaintSeaField();
  const pictures::Canvas paper = pictures::PaintPaperField();
  for (int part = 0; part < 3; ++part) {
    const std::string number = std::to_string(part + 1);
    all.push_back({"Sea" + number, "sea" + number + ".png", sea.Cut(0, 320 * part, 544, 320), &standard});
  }
  for (int part = 0; part < 3; ++part) {
    const std::string number = std::to_string(part + 1);
    all.push_back({"Paper" + number, "paper" + number + ".png", paper.Cut(0, 320 * part, 544, 320), &standard});
  }

  std::string manifest;
  for (const Picture& picture : all) {
    std::string error;
    if (!Write(folder, picture, &error)) {
      std::fprintf(stderr, "paint_pictures: %s\n", error.c_str());
      return 1;
    }
    // Every picture is placed at the top left of where it is drawn.
    manifest += picture.name + " " + picture.file + " 0 0\n";
  }
  const std::string manifest_path = folder + "/manifest.txt";
  std::ofstream out(manifest_path, std::ios::binary);
  out << manifest;
  out.close();
  if (!out) {
    std::fprintf(stderr, "paint_pictures: cannot write %s\n", manifest_path.c_str());
    return 1;
  }
  return 0;
}
