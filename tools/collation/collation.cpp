// Names in a Russian class list's order: ICU's Russian collator on Linux,
// the system's own CompareStringEx for ru-RU on Windows.
#include "collation/collation.h"

#ifdef _WIN32
#include <windows.h>

#include <string>
#else
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>
#include <mutex>
#endif

namespace collation {
namespace {

#ifdef _WIN32

// UTF-8 to UTF-16; bytes that are not UTF-8 become U+FFFD.
std::wstring Wide(std::string_view text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// The system's linguistic order for the language; its word sort already
// weighs the apostrophe and the hyphen least.
constexpr DWORD kFlags = 0;

int Compare(std::string_view a, std::string_view b, Order order) {
  const std::wstring wa = Wide(a), wb = Wide(b);
  const wchar_t* locale = order == Order::kEnglish ? L"en-US" : L"ru-RU";
  const int r = CompareStringEx(locale, kFlags, wa.c_str(), static_cast<int>(wa.size()), wb.c_str(),
                                static_cast<int>(wb.size()), nullptr, nullptr, 0);
  return r == CSTR_LESS_THAN ? -1 : r == CSTR_GREATER_THAN ? 1 : 0;
}

#else

// One collator a language for the process, made on first use; ICU's
// collators may be used from several threads only through clones, so each
// use locks it.
struct Collator {
  std::mutex mutex;
  std::unique_ptr<icu::Collator> collator;

  explicit Collator(const char* language) {
    UErrorCode status = U_ZERO_ERROR;
    collator.reset(icu::Collator::createInstance(icu::Locale(language), status));
    if (U_FAILURE(status)) {
      collator.reset();
      return;
    }
    // Punctuation and blanks weigh only where the letters are all alike.
    collator->setAttribute(UCOL_ALTERNATE_HANDLING, UCOL_SHIFTED, status);
  }
};

Collator& TheCollator(Order order) {
  static Collator russian("ru");
  static Collator english("en");
  return order == Order::kEnglish ? english : russian;
}

icu::UnicodeString Unicode(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

int Compare(std::string_view a, std::string_view b, Order order) {
  Collator& r = TheCollator(order);
  std::lock_guard<std::mutex> lock(r.mutex);
  if (!r.collator) return 0;
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult result = r.collator->compare(Unicode(a), Unicode(b), status);
  if (U_FAILURE(status)) return 0;
  return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

#endif

}  // namespace

bool NameBefore(std::string_view a, std::string_view b, Order order) {
  const int r = Compare(a, b, order);
  return r != 0 ? r < 0 : a < b;
}

}  // namespace collation
