// Composition and case folding by ICU, or on Windows by the system's own
// functions (whose lower case maps letter by letter: no "ß" as "ss").
#include "class_server/name_folding.h"

#ifdef _WIN32
#include <windows.h>
#include <winnls.h>
#else
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#endif

namespace class_server {

#ifdef _WIN32
namespace {

// Each Windows conversion runs twice: with no buffer it returns the length needed, then it fills a
// string of that size. Bytes that are not UTF-8 come out as U+FFFD, since no flag asks for an
// error.
std::wstring Wide(std::string_view text) {
  // Windows treats a length of 0 as an error, so empty text is answered here.
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string Narrow(const std::wstring& text) {
  if (text.empty()) return {};
  // For CP_UTF8 the last two arguments must be null, or the call fails.
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// NormalizeString tells how long its answer may be only by a guess: the
// buffer grows until it is long enough.
std::wstring Composed(const std::wstring& text) {
  if (text.empty()) return text;
  int size = NormalizeString(NormalizationC, text.data(), static_cast<int>(text.size()), nullptr, 0);
  for (int tries = 0; tries < 10 && size > 0; ++tries) {
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    // A positive n is the true length, often below the guess, so the string is cut to it;
    // otherwise the output is not used.
    const int n = NormalizeString(NormalizationC, text.data(), static_cast<int>(text.size()), out.data(), size);
    if (n > 0) {
      out.resize(static_cast<std::size_t>(n));
      return out;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
    // When the buffer is too short, n is minus a new guess: -12 makes the next try use 12 units.
    size = -n;
  }
  // Text that cannot be composed, such as one with half a surrogate pair, is returned as it came.
  return text;
}

std::wstring Lower(const std::wstring& text) {
  if (text.empty()) return text;
  // The invariant locale keeps the result independent of the computer's language settings, so keys
  // compare alike everywhere.
  const int n = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, text.data(), static_cast<int>(text.size()),
                              nullptr, 0, nullptr, nullptr, 0);
  if (n <= 0) return text;
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, text.data(), static_cast<int>(text.size()), out.data(), n,
                nullptr, nullptr, 0);
  return out;
}

}  // namespace

std::string ComposedText(std::string_view text) { return Narrow(Composed(Wide(text))); }

// Composing first gives Lower whole letters: "E" with a combining acute becomes "É", then "é". The
// second pass composes whatever the mapping left apart.
std::string FoldedText(std::string_view text) { return Narrow(Composed(Lower(Composed(Wide(text))))); }

#else

namespace {

std::string Utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace

std::string ComposedText(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  // ICU owns this shared instance; it must not be deleted.
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return std::string(text);
  const icu::UnicodeString composed = nfc->normalize(
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))), status);
  return U_FAILURE(status) ? std::string(text) : Utf8(composed);
}

std::string FoldedText(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return std::string(text);
  icu::UnicodeString folded = nfc->normalize(
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))), status);
  // Folding may leave a letter and its mark apart ("ǰ" as "j" and a caron).
  folded.foldCase(U_FOLD_CASE_DEFAULT);
  // ICU does nothing when handed a failed status, so the one check below covers both normalize
  // calls.
  const icu::UnicodeString composed = nfc->normalize(folded, status);
  return U_FAILURE(status) ? std::string(text) : Utf8(composed);
}

#endif

}  // namespace class_server
