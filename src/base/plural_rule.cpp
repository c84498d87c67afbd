// A recursive-descent parser of the plural rule's grammar, the precedence of
// C from the conditional operator down to the unary not:
//   conditional := or ( '?' conditional ':' conditional )?
//   or := and ( '||' and )*        and := equality ( '&&' equality )*
//   equality := relation ( ('=='|'!=') relation )*
//   relation := sum ( ('<'|'>'|'<='|'>=') sum )*
//   sum := product ( ('+'|'-') product )*
//   product := unary ( ('*'|'/'|'%') unary )*
//   unary := '!' unary | '(' conditional ')' | 'n' | number
#include "base/plural_rule.h"

#include <cctype>
#include <string>

namespace base {

// Nesting deeper than this is refused: real rules nest a few levels, and a
// bound keeps a hostile header from exhausting the stack.
constexpr int kDeepest = 64;

// Each grammar method reads on from at_, appends its nodes to the rule's nodes_ and returns the
// index of its subtree's root, or none for a refusal. Operands are added before their operator, so
// a node refers only to lower indices. A refusal leaves the nodes added so far in place;
// PluralRule::Parse then drops the whole rule.
class PluralParser {
 public:
  PluralParser(std::string_view text, PluralRule& rule) : text_(text), rule_(rule) {}

  // Text left over after a complete expression is a refusal too: in "n 1" the n is read, and the 1
  // remains.
  std::optional<int> Whole() {
    const auto root = Conditional(0);
    Blanks();
    if (!root || at_ != text_.size()) return std::nullopt;
    return root;
  }

 private:
  void Blanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }
  // On a mismatch only blanks have been passed, so callers can try one token after another at the
  // same place.
  bool Take(std::string_view token) {
    Blanks();
    if (text_.substr(at_, token.size()) != token) return false;
    at_ += token.size();
    return true;
  }
  // Nodes are referred to by index because the vector may move them as it grows.
  int Add(char op, int a = -1, int b = -1, int c = -1, unsigned long value = 0) {
    rule_.nodes_.push_back({op, value, a, b, c});
    return static_cast<int>(rule_.nodes_.size()) - 1;
  }

  // Both branches are conditionals again, so a chain groups to the right: "n==1 ? 0 : n==2 ? 1 :
  // 2" holds the second test in the first one's last operand. Each link of such a chain counts as
  // one level of depth.
  std::optional<int> Conditional(int depth) {
    if (depth > kDeepest) return std::nullopt;
    const auto test = Or(depth);
    if (!test) return std::nullopt;
    if (!Take("?")) return test;
    const auto yes = Conditional(depth + 1);
    if (!yes || !Take(":")) return std::nullopt;
    const auto no = Conditional(depth + 1);
    if (!no) return std::nullopt;
    return Add('?', *test, *yes, *no);
  }

  // One level of left-associative binary operators: each entry a token and
  // the node's operator.
  template <typename Next>
  std::optional<int> Binary(int depth, std::initializer_list<std::pair<std::string_view, char>> ops, Next next) {
    // The tree so far becomes the left operand of the next operator, so "n-2-1" is read as
    // (n-2)-1. Only a failed first operand ends the loop by its condition.
    auto left = next(depth);
    while (left) {
      char op = 0;
      for (const auto& [token, code] : ops) {
        // '<' must not take the first half of '<=', '!' of '!=' is not here.
        if (Take(token)) {
          op = code;
          break;
        }
      }
      if (op == 0) return left;
      const auto right = next(depth);
      if (!right) return std::nullopt;
      left = Add(op, *left, *right);
    }
    return std::nullopt;
  }

  std::optional<int> Or(int d) { return Binary(d, {{"||", '|'}}, [this](int e) { return And(e); }); }
  std::optional<int> And(int d) { return Binary(d, {{"&&", '&'}}, [this](int e) { return Equality(e); }); }
  std::optional<int> Equality(int d) {
    return Binary(d, {{"==", '='}, {"!=", 'x'}}, [this](int e) { return Relation(e); });
  }
  std::optional<int> Relation(int d) {
    // The two-character tokens come first because Take matches a prefix: with "<" ahead, "n<=1"
    // would leave "=1", which is no operand.
    return Binary(d, {{"<=", 'l'}, {">=", 'g'}, {"<", '<'}, {">", '>'}}, [this](int e) { return Sum(e); });
  }
  std::optional<int> Sum(int d) { return Binary(d, {{"+", '+'}, {"-", '-'}}, [this](int e) { return Product(e); }); }
  std::optional<int> Product(int d) {
    return Binary(d, {{"*", '*'}, {"/", '/'}, {"%", '%'}}, [this](int e) { return Unary(e); });
  }

  // The depth is checked here as well, since a run of '!' recurses without passing through
  // Conditional.
  std::optional<int> Unary(int depth) {
    if (depth > kDeepest) return std::nullopt;
    Blanks();
    if (at_ >= text_.size()) return std::nullopt;
    if (text_.substr(at_, 2) != "!=" && Take("!")) {
      const auto operand = Unary(depth + 1);
      if (!operand) return std::nullopt;
      return Add('!', *operand);
    }
    // Parentheses add no node of their own; the shape of the tree keeps the grouping.
    if (Take("(")) {
      const auto inner = Conditional(depth + 1);
      if (!inner || !Take(")")) return std::nullopt;
      return inner;
    }
    if (text_[at_] == 'n') {
      ++at_;
      return Add('n');
    }
    if (std::isdigit(static_cast<unsigned char>(text_[at_]))) {
      unsigned long value = 0;
      while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) {
        // Checked before the multiplication, this bounds the value at 1000000009, which fits an
        // unsigned long of 32 bits.
        if (value > 100000000ul) return std::nullopt;  // no rule needs such numbers
        value = value * 10 + static_cast<unsigned long>(text_[at_] - '0');
        ++at_;
      }
      return Add('#', -1, -1, -1, value);
    }
    return std::nullopt;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  PluralRule& rule_;
};

// The tree of n != 1: node 0 is n, node 1 the number 1, and node 2, the root, compares them. A
// count of 1 gives form 0, any other form 1.
PluralRule::PluralRule() {
  nodes_ = {{'n'}, {'#', 1}, {'x', 0, 0, 1}};
  root_ = 2;
}

std::optional<PluralRule> PluralRule::Parse(std::string_view field) {
  // The carriage return is trimmed because FromHeader splits lines at the newline alone.
  auto trim = [](std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
  };
  field = trim(field);
  constexpr std::string_view kForms = "nplurals=";
  if (field.substr(0, kForms.size()) != kForms) return std::nullopt;
  field.remove_prefix(kForms.size());
  const std::size_t semicolon = field.find(';');
  if (semicolon == std::string_view::npos) return std::nullopt;
  const std::string_view count = trim(field.substr(0, semicolon));
  // A single digit is required, so "10" or "02" is refused.
  if (count.size() != 1 || count[0] < '1' || count[0] > '6') return std::nullopt;
  field = trim(field.substr(semicolon + 1));
  constexpr std::string_view kPlural = "plural=";
  if (field.substr(0, kPlural.size()) != kPlural) return std::nullopt;
  field.remove_prefix(kPlural.size());
  // The expression ends at its semicolon; nothing but blanks may follow.
  const std::size_t end = field.find(';');
  if (end != std::string_view::npos) {
    if (!trim(field.substr(end + 1)).empty()) return std::nullopt;
    field = field.substr(0, end);
  }
  PluralRule rule;
  // The constructor has filled in the default rule; its nodes go, and root_ is replaced once the
  // parse succeeds.
  rule.nodes_.clear();
  rule.forms_ = count[0] - '0';
  PluralParser parser(field, rule);
  const auto root = parser.Whole();
  if (!root) return std::nullopt;
  rule.root_ = *root;
  return rule;
}

std::optional<PluralRule> PluralRule::FromHeader(std::string_view header) {
  constexpr std::string_view kField = "Plural-Forms:";
  for (std::size_t start = 0; start < header.size();) {
    std::size_t end = header.find('\n', start);
    if (end == std::string_view::npos) end = header.size();
    const std::string_view line = header.substr(start, end - start);
    // The first such line decides: if Parse refuses it, later lines are not tried.
    if (line.substr(0, kField.size()) == kField) return Parse(line.substr(kField.size()));
    start = end + 1;
  }
  return std::nullopt;
}

// Walks the tree from the given node; comparisons and logic give 1 or 0. For n%10==1 && n%100!=11,
// a count of 21 gives 1, while 11 passes the first test, fails the second and gives 0.
unsigned long PluralRule::Evaluate(int index, unsigned long n) const {
  const Node& node = nodes_[static_cast<std::size_t>(index)];
  // The operands are evaluated only when called, so ?:, && and || skip what C would skip.
  auto a = [&] { return Evaluate(node.a, n); };
  auto b = [&] { return Evaluate(node.b, n); };
  switch (node.op) {
    case 'n': return n;
    case '#': return node.value;
    case '!': return a() == 0;
    case '?': return a() != 0 ? b() : Evaluate(node.c, n);
    case '|': return a() != 0 || b() != 0;
    case '&': return a() != 0 && b() != 0;
    case '=': return a() == b();
    case 'x': return a() != b();
    case '<': return a() < b();
    case '>': return a() > b();
    case 'l': return a() <= b();
    case 'g': return a() >= b();
    case '+': return a() + b();
    case '-': return a() - b();
    case '*': return a() * b();
    case '/': {
      const unsigned long d = b();
      return d == 0 ? 0 : a() / d;
    }
    case '%': {
      const unsigned long d = b();
      return d == 0 ? 0 : a() % d;
    }
  }
  // Each operator that the parser or the constructor stores has its case above.
  return 0;
}

int PluralRule::FormOf(unsigned long n) const {
  // The comparison is made unsigned, before narrowing to int: with two forms, "n-1" at a count of
  // 0 wraps to the largest value and takes form 1.
  const unsigned long form = Evaluate(root_, n);
  return form >= static_cast<unsigned long>(forms_) ? forms_ - 1 : static_cast<int>(form);
}

}  // namespace base
