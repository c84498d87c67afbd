// A catalog of translated messages in the GNU message object format (.mo),
// as msgfmt writes it from a .po file: the texts the tools print, looked up
// by their English original.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace base {

class MessageCatalog {
 public:
  // Reads the bytes of a .mo file, little- or big-endian; a file that is not
  // one (a bad magic number, tables or texts beyond its end) gives none.
  static std::optional<MessageCatalog> Parse(const std::vector<uint8_t>& bytes);

  // The translation of the original text, or the original itself when the
  // catalog has none (or an empty one). Contexts and plural forms are not
  // used by these tools; only the first form of an entry is read.
  std::string_view Translate(std::string_view original) const;
  std::size_t size() const { return entries_.size(); }

 private:
  std::unordered_map<std::string, std::string> entries_;
};

}  // namespace base
