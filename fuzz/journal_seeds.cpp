// Writes the seed corpus of the recovery fuzz target into the folder given
// first: a pupils' list of two with journals of their lines, whole, torn and
// damaged. Each seed is two bytes of the list's length, the list, and the
// journal.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"

namespace {

void Put(std::string& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i));
}

// A journal record as the server writes one.
std::string Record(uint32_t pupil, uint8_t stream, uint64_t index, const std::string& line) {
  std::string r;
  Put(r, 0x314A564B, 4);
  Put(r, pupil, 4);
  r += static_cast<char>(stream);
  Put(r, index, 8);
  Put(r, line.size(), 4);
  r += line;
  Put(r, crc32(0, reinterpret_cast<const Bytef*>(r.data()), static_cast<uInt>(r.size())), 4);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string folder = argv[1];
  const std::string list =
      "{\"version\":1,\"pupils\":[{\"name\":\"Петров Вася\",\"token_sha256\":\"00\"},"
      "{\"name\":\"Ученик 1\",\"token_sha256\":\"11\"}]}\n";
  std::string journal;
  for (int i = 0; i < 3; ++i)
    for (uint32_t p = 0; p < 2; ++p)
      journal +=
          Record(p, static_cast<uint8_t>(i % 2), static_cast<uint64_t>(i / 2), "line " + std::to_string(i) + "\r\n");
  std::string damaged = journal;
  damaged[30] ^= 1;
  const std::vector<std::pair<std::string, std::string>> seeds = {
      {"whole", journal}, {"torn", journal.substr(0, journal.size() - 7)}, {"damaged", damaged}, {"empty", ""}};
  int failed = 0;
  for (const auto& [name, bytes] : seeds) {
    std::string seed;
    Put(seed, list.size(), 2);
    seed += list + bytes;
    failed +=
        !platform::files::WriteFileSafely(folder + "/" + name, std::vector<uint8_t>(seed.begin(), seed.end())).empty();
  }
  return failed == 0 ? 0 : 1;
}
