// A QR code of a text drawn in a terminal: two rows of modules to a line of
// Unicode half blocks, with the quiet margin around it.
#pragma once

#include <string>

namespace class_server {

// The lines to print, or an empty text when the text does not fit a code.
// `colours`: the code in black on white by the terminal's colour codes
// (for a terminal of any background); without them the blocks are the
// light modules, for the usual dark terminal.
std::string TerminalQr(const std::string& text, bool colours);

}  // namespace class_server
