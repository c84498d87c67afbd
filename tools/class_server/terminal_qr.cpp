// The QR code's modules from libqrencode, drawn with ▀ ▄ █ and blanks.
#include "class_server/terminal_qr.h"

#include <qrencode.h>

namespace class_server {

std::string TerminalQr(const std::string& text, bool colours) {
  QRcode* code = QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
  if (code == nullptr) return {};
  const int width = code->width;
  constexpr int kMargin = 2;
  const int size = width + 2 * kMargin;
  // Dark module at (x, y) of the code with its margin.
  auto dark = [&](int x, int y) {
    x -= kMargin;
    y -= kMargin;
    if (x < 0 || y < 0 || x >= width || y >= width) return false;
    return (code->data[y * width + x] & 1) != 0;
  };
  std::string out;
  for (int y = 0; y < size; y += 2) {
    if (colours) out += "\x1b[30;47m";
    for (int x = 0; x < size; ++x) {
      // With colours the blocks are drawn in black on white; without, the
      // blocks are the light modules on the terminal's dark ground.
      const bool top = dark(x, y) == colours;
      const bool bottom = (y + 1 < size ? dark(x, y + 1) : false) == colours;
      out += top && bottom ? "█" : top ? "▀" : bottom ? "▄" : " ";
    }
    if (colours) out += "\x1b[0m";
    out += "\n";
  }
  QRcode_free(code);
  return out;
}

}  // namespace class_server
