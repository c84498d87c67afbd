// A catalog of translated messages in the GNU message object format (.mo),
// as msgfmt writes it from a .po file: the texts the tools print, looked up
// by the English text that the code holds.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/plural_rule.h"

namespace base {

class MessageCatalog {
 public:
  // Reads the bytes of a .mo file, little- or big-endian; a file that is not
  // one (a bad magic number, tables or texts beyond its end) gives none.
  static std::optional<MessageCatalog> Parse(const std::vector<uint8_t>& bytes);

  // The translation of the English text, or the English text itself when the
  // catalog has none (or an empty one). Contexts are not used by these tools;
  // of a plural entry this is its first form.
  std::string_view Translate(std::string_view english) const;
  // The form of a plural entry that the count takes by the catalog's rule
  // (its header's Plural-Forms); without a translation, the English
  // singular for 1 and the plural otherwise.
  std::string_view TranslatePlural(std::string_view singular, std::string_view plural, unsigned long n) const;
  std::size_t size() const { return entries_.size(); }
  // Every translated entry (of a plural entry its first form), by its
  // original text.
  const std::unordered_map<std::string, std::string>& Entries() const { return entries_; }
  const PluralRule& plural_rule() const { return rule_; }

 private:
  std::unordered_map<std::string, std::string> entries_;
  // The forms of each plural entry, by its English singular.
  std::unordered_map<std::string, std::vector<std::string>> plurals_;
  PluralRule rule_;
};

// The catalog that the texts of the tools are translated through: a tool
// sets it at its start; without one (the program itself, the tests) every
// text stays as written, in English.
void SetMessageCatalog(std::optional<MessageCatalog> catalog);
// The text in the catalog's language.
const char* Tr(const char* english);
// The text with {0}, {1}, ... replaced by the values; a translation may put
// them in another order.
std::string Tr(const char* english, std::initializer_list<std::string_view> values);
// The count's form of a text with plural forms, {0}, {1}, ... replaced by
// the values as Tr does; the count is usually one of the values too.
std::string TrN(const char* singular, const char* plural, unsigned long n,
                std::initializer_list<std::string_view> values);
// The pattern with {0}, {1}, ... replaced by the values (the values beyond
// the tenth are not reached).
std::string FillPlaceholders(std::string_view pattern, std::initializer_list<std::string_view> values);
// Marks a text for the catalogs without translating it where it stands (a
// table's entry, translated where it is shown).
constexpr const char* N_(const char* english) { return english; }

}  // namespace base
