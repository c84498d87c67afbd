// Pupils' names as Unicode text: one spelling of each name, and the form in
// which two names are compared, so that names that differ only in their
// letters' case or in how an accent is spelt (one character or a letter
// with a combining mark) are one name.
#pragma once

#include <string>
#include <string_view>

namespace class_server {

// The UTF-8 text composed (Unicode's NFC), as names are stored.
std::string ComposedText(std::string_view text);

// The UTF-8 text case-folded and composed: "ÉLÈVE" and "élève" fold alike,
// and so do "STRASSE" and "Straße" where the system folds case in full.
std::string FoldedText(std::string_view text);

}  // namespace class_server
