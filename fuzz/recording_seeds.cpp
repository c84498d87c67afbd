// Writes the seed corpus of the recording fuzz target into the folder given
// first: recordings of two sessions, damaged ones, and key scripts with
// shots and comments. The first byte of each is the size of the pieces the
// target reads it in.
#include <string>
#include <vector>

#include "platform/files.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string folder = argv[1];
  const std::string header = "session:2026-03-05T09:07:02.00 lesson:lessons/demo.kve fnv1a64:0123456789abcdef\n";
  const std::string keys = "clock@+0.00\n@+1.00 A\n@+2.00 test:1 Space\nclock@+2.00\n@+3.50 Alt+Q\n";
  const std::vector<std::pair<std::string, std::string>> seeds = {
      {"two-sessions", "\x07" + header + keys + header + keys},
      {"cut", "\x03" + header + "@+1.00 A\n@+2.00 S # cut off here\n" + header + "@+1.00 Spa"},
      {"script",
       "\x0b"
       "Esc shot:out/a.png # a comment\n@+1.50\ntest:2 Space\r\nclock@+2.00 Alt+Q Shift+Tab F10"},
      {"bad",
       "\x01"
       "@+1.00 @+2.00 A Foo lesson:%zz fnv1a64:xyz session:2026-13-01T00:00:00.00"},
  };
  int failed = 0;
  for (const auto& [name, text] : seeds)
    failed +=
        !platform::files::WriteFileSafely(folder + "/" + name, std::vector<uint8_t>(text.begin(), text.end())).empty();
  return failed == 0 ? 0 : 1;
}
