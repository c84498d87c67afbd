// Reading the message object format: a header of 32-bit words (the magic
// number 0x950412de, the revision, the number of strings, the offsets of the
// table of English texts and of the table of translations), each table entry a
// length and an offset of a NUL-ended string.
#include "base/message_catalog.h"

#include <utility>

namespace base {
namespace {

constexpr uint32_t kMagic = 0x950412de;
constexpr uint32_t kSwappedMagic = 0xde120495;

}  // namespace

std::optional<MessageCatalog> MessageCatalog::Parse(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 28) return std::nullopt;
  auto word_at = [&](std::size_t at, bool big) -> std::optional<uint32_t> {
    if (at > bytes.size() || bytes.size() - at < 4) return std::nullopt;
    const uint32_t b0 = bytes[at], b1 = bytes[at + 1], b2 = bytes[at + 2], b3 = bytes[at + 3];
    return big ? (b0 << 24 | b1 << 16 | b2 << 8 | b3) : (b3 << 24 | b2 << 16 | b1 << 8 | b0);
  };
  const uint32_t magic = *word_at(0, false);
  if (magic != kMagic && magic != kSwappedMagic) return std::nullopt;
  const bool big = magic == kSwappedMagic;
  const uint32_t revision = *word_at(4, big);
  // Major revisions other than 0 and 1 are of another layout.
  if ((revision >> 16) > 1) return std::nullopt;
  const uint32_t count = *word_at(8, big);
  const uint32_t english_table = *word_at(12, big);
  const uint32_t translations = *word_at(16, big);
  auto string_at = [&](uint32_t table, uint32_t i) -> std::optional<std::string_view> {
    const auto length = word_at(static_cast<std::size_t>(table) + 8u * i, big);
    const auto offset = word_at(static_cast<std::size_t>(table) + 8u * i + 4, big);
    if (!length || !offset || *offset > bytes.size() || bytes.size() - *offset <= *length) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(bytes.data()) + *offset, *length);
  };
  MessageCatalog catalog;
  for (uint32_t i = 0; i < count; ++i) {
    const auto english = string_at(english_table, i);
    const auto translation = string_at(translations, i);
    if (!english || !translation) return std::nullopt;
    // The entry of the empty English text is the catalog's header, and plural
    // entries hold their forms one after another, NUL-separated.
    if (english->empty()) {
      // A header without a rule, or with one outside the grammar, leaves
      // the rule of two forms.
      if (auto rule = PluralRule::FromHeader(*translation)) catalog.rule_ = std::move(*rule);
      continue;
    }
    const std::size_t nul = english->find('\0');
    const std::string_view first = english->substr(0, nul);
    const std::string_view form = translation->substr(0, translation->find('\0'));
    if (!form.empty()) catalog.entries_.emplace(std::string(first), std::string(form));
    if (nul != std::string_view::npos) {
      std::vector<std::string> forms;
      for (std::string_view rest = *translation;;) {
        const std::size_t end = rest.find('\0');
        forms.emplace_back(rest.substr(0, end));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
      }
      catalog.plurals_.emplace(std::string(first), std::move(forms));
    }
  }
  return catalog;
}

namespace {

std::optional<MessageCatalog> g_catalog;

}  // namespace

void SetMessageCatalog(std::optional<MessageCatalog> catalog) { g_catalog = std::move(catalog); }

const char* Tr(const char* english) {
  if (!g_catalog) return english;
  return g_catalog->Translate(english).data();
}

std::string FillPlaceholders(std::string_view pattern, std::initializer_list<std::string_view> values) {
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 2] == '}' && pattern[i + 1] >= '0' &&
        pattern[i + 1] <= '9') {
      const std::size_t k = static_cast<std::size_t>(pattern[i + 1] - '0');
      if (k < values.size()) out.append(*(values.begin() + k));
      i += 2;
      continue;
    }
    out.push_back(pattern[i]);
  }
  return out;
}

std::string Tr(const char* english, std::initializer_list<std::string_view> values) {
  return FillPlaceholders(Tr(english), values);
}

std::string TrN(const char* singular, const char* plural, unsigned long n,
                std::initializer_list<std::string_view> values) {
  const std::string_view pattern =
      g_catalog ? g_catalog->TranslatePlural(singular, plural, n) : std::string_view(n == 1 ? singular : plural);
  return FillPlaceholders(pattern, values);
}

std::string_view MessageCatalog::Translate(std::string_view english) const {
  const auto found = entries_.find(std::string(english));
  return found == entries_.end() ? english : std::string_view(found->second);
}

std::string_view MessageCatalog::TranslatePlural(std::string_view singular, std::string_view plural,
                                                 unsigned long n) const {
  const auto found = plurals_.find(std::string(singular));
  if (found != plurals_.end()) {
    const std::size_t form = static_cast<std::size_t>(rule_.FormOf(n));
    // A form the translator left empty, or one the entry lacks, falls back
    // to the English text.
    if (form < found->second.size() && !found->second[form].empty()) return found->second[form];
  }
  return n == 1 ? singular : plural;
}

}  // namespace base
