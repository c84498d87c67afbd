// The order of names as a class list has them, in the teacher's language:
// by letters alone (in Russian Ё with Е and the Cyrillic alphabet before the
// Latin one, in English the Latin one first), case and marks telling apart
// only names alike in their letters, and punctuation (the apostrophe of
// O'Brien, a hyphen) weighed last. Used
// by kvtool's report and the class server's table; the program itself and
// the browser build never sort names.
#pragma once

#include <string_view>

namespace collation {

enum class Order { kRussian, kEnglish };

// Whether name a comes before name b (UTF-8) in the order of that language.
// Names equal in the class list's order fall back to their bytes, so that
// the order is total and the same on every run.
bool NameBefore(std::string_view a, std::string_view b, Order order = Order::kRussian);

}  // namespace collation
