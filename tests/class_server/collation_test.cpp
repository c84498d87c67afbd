// The order of names as a class list has them, in Russian and in English: a
// table of names each language puts in its own order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "collation/collation.h"

namespace {

using collation::Order;

std::vector<std::string> Sorted(std::vector<std::string> names, Order order) {
  std::stable_sort(names.begin(), names.end(),
                   [order](const std::string& a, const std::string& b) { return collation::NameBefore(a, b, order); });
  return names;
}

TEST(Collation, EachLanguageOrdersTheClassListItsOwnWay) {
  const std::vector<std::string> names = {"O'Brien Sean", "Ёлкина Оля", "Беляев Антон", "Ежов Илья",
                                          "obrien anna", "Abel Tom", "ежов илья"};
  // Russian: the Cyrillic alphabet first, Ё with Е; case tells apart only
  // names alike in their letters; the apostrophe weighs last.
  EXPECT_EQ(Sorted(names, Order::kRussian),
            (std::vector<std::string>{"Беляев Антон", "ежов илья", "Ежов Илья", "Ёлкина Оля", "Abel Tom",
                                      "obrien anna", "O'Brien Sean"}));
  // English: the Latin alphabet first.
  EXPECT_EQ(Sorted(names, Order::kEnglish),
            (std::vector<std::string>{"Abel Tom", "obrien anna", "O'Brien Sean", "Беляев Антон", "ежов илья",
                                      "Ежов Илья", "Ёлкина Оля"}));
  // The default is the Russian order, and equal names fall back to their bytes.
  EXPECT_TRUE(collation::NameBefore("Ежов", "Ёлкина"));
  EXPECT_FALSE(collation::NameBefore("Ежов", "Ежов"));
}

}  // namespace
