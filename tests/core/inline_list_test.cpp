// The inline list against std::vector<int>: the same entries after every
// operation, inside the list and past its inline capacity.
#include "core/inline_list.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace tarnwick {
namespace {

using list = inline_list<2>;

std::vector<int> counting(int n) {
  std::vector<int> values;
  for (int i = 0; i < n; ++i) values.push_back(10 * i + 1);
  return values;
}

TEST(InlineList, HoldsWhatAVectorHolds) {
  for (int n = 0; n <= 9; ++n) {
    SCOPED_TRACE(n);
    const std::vector<int> expected = counting(n);
    list pushed;
    for (int v : expected) pushed.push_back(v);
    const list converted(expected);
    EXPECT_EQ(pushed, expected);
    EXPECT_EQ(converted, expected);
    EXPECT_EQ(pushed.size(), expected.size());
    EXPECT_EQ(pushed.empty(), n == 0);
    EXPECT_EQ(std::vector<int>(pushed.begin(), pushed.end()), expected);

    list copy(pushed);
    list moved(std::move(pushed));
    EXPECT_EQ(copy, expected);
    EXPECT_EQ(moved, expected);
    EXPECT_TRUE(pushed.empty());  // NOLINT: a moved-from list is left empty
    pushed.push_back(5);          // and usable
    EXPECT_EQ(pushed, (std::vector<int>{5}));

    // Assignments between lists of every other length, inline or not.
    for (int m = 0; m <= 5; ++m) {
      list target(counting(m));
      target = copy;
      EXPECT_EQ(target, expected);
      list source(copy);
      list other(counting(m));
      other = std::move(source);
      EXPECT_EQ(other, expected);
      EXPECT_TRUE(source.empty());
    }
    list& self = copy;
    copy = self;
    EXPECT_EQ(copy, expected);
  }
}

TEST(InlineList, ComparesEntryByEntry) {
  EXPECT_EQ(list({1, 2}), list({1, 2}));
  EXPECT_NE(list({1, 2}), list({1, 2, 3}));
  EXPECT_NE(list({1, 2}), list({2, 1}));
  EXPECT_NE(list({1, 2, 3}), (std::vector<int>{1, 2}));
  EXPECT_EQ((std::vector<int>{1, 2, 3}), list({1, 2, 3}));
  list entries({4, 5, 6});
  entries[1] = 9;
  EXPECT_EQ(entries, (std::vector<int>{4, 9, 6}));
}

}  // namespace
}  // namespace tarnwick
