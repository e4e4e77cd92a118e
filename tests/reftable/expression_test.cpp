// Expressions by value: precedence and associativity of every operator, the
// sign on either side of '^', every function, names and the numbers' forms.
#include "reftable/expression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace tarnwick::reftable {
namespace {

double value_of(const std::string& text) {
  return parse_expression(text).evaluate([](const std::string& name) {
    if (name == "x") return 3.0;
    if (name == "capacity[0]") return 40.0;
    if (name == "migration[0,1]") return 0.25;
    return std::nan("");
  });
}

TEST(Expression, ValuesOfATableOfExpressions) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      // Precedence and associativity.
      {"1 + 2 * 3", 7},
      {"(1 + 2) * 3", 9},
      {"10 - 4 - 3", 3},
      {"8 / 2 / 2", 2},
      {"2 * 3 ^ 2", 18},
      {"2 ^ 3 ^ 2", 512},
      {"2 ^ 3 * 2", 16},
      // Unary minus binds looser than '^' on its right, tighter than the rest.
      {"-2 ^ 2", -4},
      {"-x ^ 2", -9},
      {"(-2) ^ 2", 4},
      {"-(2) ^ 2", -4},
      {"2 ^ -1", 0.5},
      {"10 ^ -3", 0.001},
      {"2 ^ --2", 4},
      {"2 * -3 ^ 2", -18},
      {"-2 * -3", 6},
      {"1 - -1", 2},
      {"--3", 3},
      {"+3 - 1", 2},
      {"4 ^ 0.5", 2},
      // Every function, on values where one slips for another.
      {"exp(1)", std::exp(1.0)},
      {"exp(-x)", std::exp(-3.0)},
      {"log(100)", std::log(100.0)},
      {"log10(1000)", 3},
      {"log10(2)", std::log10(2.0)},
      {"sqrt(16)", 4},
      {"sqrt(2)", std::sqrt(2.0)},
      {"abs(-2.5)", 2.5},
      {"abs(2.5)", 2.5},
      {"-abs(-2)", -2},
      {"log(exp(2)) * sqrt(abs(-9))", 6},
      {"2 ^ log10(100)", 4},
      // Names and number forms.
      {"capacity[0] / 2 + migration[0,1]", 20.25},
      {"4 * capacity[0] * 1e-3", 0.16},
      {".5 + 1E1", 10.5},
      {"inf", std::numeric_limits<double>::infinity()},
      {"-inf", -std::numeric_limits<double>::infinity()},
  };
  for (const auto& c : cases) EXPECT_EQ(value_of(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace tarnwick::reftable
