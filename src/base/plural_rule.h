// The rule that chooses a plural form from a count, as a catalog's header
// gives it ("Plural-Forms: nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 :
// ...);"). The rule is an expression of C over the one variable n; it is read
// by a parser of its own small grammar and evaluated on the parsed tree, never
// handed to anything that runs code.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace base {

class PluralRule {
 public:
  // The rule of languages with one form for 1 and another for every other
  // count ("nplurals=2; plural=(n != 1);"), the one English uses and the
  // one taken when a catalog gives none.
  PluralRule();

  // Reads the value of a Plural-Forms header field: "nplurals=N;
  // plural=EXPRESSION;". Refuses (none) what is not of that form, an
  // expression outside the grammar (the operators ?: || && == != < > <= >=
  // + - * / % ! and parentheses, decimal numbers, n) or nested deeper than a
  // rule ever needs, and a count of forms outside 1..6.
  static std::optional<PluralRule> Parse(std::string_view field);
  // The rule given in a catalog's header (its Plural-Forms line), or none
  // when the header has no such line or a bad one.
  static std::optional<PluralRule> FromHeader(std::string_view header);

  int forms() const { return forms_; }
  // The number of the form (0 .. forms()-1) that a count takes. A division
  // or remainder by zero gives 0, and a value outside the forms the last
  // form, so that no rule can fail at its use.
  int FormOf(unsigned long n) const;

 private:
  struct Node {
    char op;  // 'n', '#' (a number), '!', '?', or the first character of a binary operator; '<=' is 'l', '>=' 'g', '==' '=', '!=' 'x', '&&' '&', '||' '|'
    unsigned long value = 0;
    int a = -1, b = -1, c = -1;  // operands, indices into nodes_
  };
  unsigned long Evaluate(int node, unsigned long n) const;
  friend class PluralParser;

  int forms_ = 2;
  std::vector<Node> nodes_;
  int root_ = -1;
};

}  // namespace base
