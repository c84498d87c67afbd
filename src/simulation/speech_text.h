// The description as it is spoken: the pronunciation table of the keys'
// names. A letter, a sign or a key's name that stands alone in a text (the
// conditions' "A, Z - тяга", "', /") is said as a key («клавиша A»,
// «клавиша кавычка», «клавиша косая черта»), since a speech synthesizer
// reads a lone Latin letter as a sound of its own and a quote not at all;
// the product sign between a level and a step is said as a product.
#pragma once

#include <string>
#include <string_view>

namespace simulation {

// The spoken form of a description's text (UTF-8).
std::string SpokenText(std::string_view text);

}  // namespace simulation
