// Writes the seed corpus of the catalog fuzz target into the folder given
// first: a small catalog in each byte order, and the built catalogs of the
// tools when the folder given second has them beside it (locale/).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"

namespace {

void Put32(std::vector<uint8_t>& out, std::size_t at, uint32_t v, bool big) {
  for (int i = 0; i < 4; ++i)
    out[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(v >> (big ? 24 - 8 * i : 8 * i));
}

// A catalog of the pairs, as msgfmt lays one out (without a hash table).
std::vector<uint8_t> Catalog(const std::vector<std::pair<std::string, std::string>>& pairs, bool big) {
  const std::size_t n = pairs.size();
  std::vector<uint8_t> out(28 + 16 * n);
  Put32(out, 0, 0x950412de, big);
  Put32(out, 4, 0, big);
  Put32(out, 8, static_cast<uint32_t>(n), big);
  Put32(out, 12, 28, big);
  Put32(out, 16, static_cast<uint32_t>(28 + 8 * n), big);
  for (std::size_t i = 0; i < n; ++i) {
    for (int side = 0; side < 2; ++side) {
      const std::string& text = side == 0 ? pairs[i].first : pairs[i].second;
      const std::size_t table = (side == 0 ? 28 : 28 + 8 * n) + 8 * i;
      Put32(out, table, static_cast<uint32_t>(text.size()), big);
      Put32(out, table + 4, static_cast<uint32_t>(out.size()), big);
      out.insert(out.end(), text.begin(), text.end());
      out.push_back(0);
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string folder = argv[1];
  const std::vector<std::pair<std::string, std::string>> pairs = {{"", "Content-Type: text/plain; charset=UTF-8\n"},
                                                                  {"cannot read {0}", "не удаётся прочитать {0}"},
                                                                  {"yes", "да"}};
  int failed = 0;
  for (int big = 0; big < 2; ++big)
    failed +=
        !platform::files::WriteFileSafely(folder + (big ? "/big.mo" : "/little.mo"), Catalog(pairs, big != 0)).empty();
  if (argc > 2) {
    std::error_code ec;
    const std::filesystem::path mo =
        std::filesystem::path(argv[2]) / ".." / "bin" / "locale" / "ru" / "LC_MESSAGES" / "kvtool.mo";
    if (std::filesystem::exists(mo, ec)) std::filesystem::copy_file(mo, std::filesystem::path(folder) / "ru.mo", ec);
  }
  return failed == 0 ? 0 : 1;
}
