// The element-wise helpers on lists of counts.
#include "core/int_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.h"

namespace tarnwick {
namespace {

TEST(IntListsTest, MaximumSubtractAddto) {
  EXPECT_EQ(maximum({3, 7, 2, 7}), 7);
  EXPECT_EQ(maximum({-5}), -5);
  EXPECT_EQ(maximum({-5, -9}), -5);
  try {
    maximum({});
    FAIL() << "no error";
  } catch (const error& e) {
    EXPECT_EQ(e.status(), exit_status::internal);
    EXPECT_NE(std::string(e.what()).find("maximum of an empty list"), std::string::npos);
  }

  std::vector<int> a = {5, 6};
  subtract(a, {1, 2, 3});  // over the length of the first list
  EXPECT_EQ(a, (std::vector<int>{4, 4}));
  addto(a, {1, 2});
  EXPECT_EQ(a, (std::vector<int>{5, 6}));
  std::vector<int> empty;
  subtract(empty, {1});
  addto(empty, {});
  EXPECT_TRUE(empty.empty());
  EXPECT_THROW(addto(a, {1}), error);
}

}  // namespace
}  // namespace tarnwick
