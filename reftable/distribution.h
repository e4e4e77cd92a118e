// The prior distributions and their draws. Arguments are expressions, so a
// bound may name an earlier key; they are evaluated per simulation. Every
// draw goes through Boost.Random on the simulation's own drawing engine.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/engine.h"
#include "reftable/expression.h"

namespace tarnwick::reftable {

enum class family {
  fixed,
  uniform,
  loguniform,
  normal,
  lognormal,
  intuniform,
  intloguniform,
  choice
};

// "uniform" -> family::uniform; false for an unknown name.
bool family_named(const std::string& name, family& f);
const char* family_name(family f);
// Whether the family only gives whole numbers (intuniform, intloguniform).
bool is_integer_family(family f);

// A choice value: a number, or a letter (an offspring model).
struct choice_value {
  double number = 0;
  char letter = 0;  // 0 for a number
};

struct distribution {
  family what = family::fixed;
  std::vector<expression> arguments;  // all but choice
  std::vector<choice_value> choices;  // choice only
};

// Checks the number of arguments and their literal values where they are
// numbers (a < b, positive bounds of the log families, s > 0, whole bounds of
// the integer families); throws expression_error.
void check_distribution(const distribution& d);

// Thrown while drawing when arguments that name other keys give values the
// distribution cannot take (an empty range, a non-positive bound, a truncation
// that keeps too little of the distribution).
struct draw_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One value. Letters are returned as their character code.
//   fixed v:                  v, no draw
//   uniform a b:              U(a, b)
//   loguniform a b:           exp(U(log a, log b))
//   normal m s [lo hi]:       N(m, s), redrawn until lo <= x <= hi
//   lognormal m s [lo hi]:    exp(N(m, s)), redrawn until lo <= x <= hi
//   intuniform a b:           a whole number in a..b, each equally likely
//   intloguniform a b:        floor(exp(U(log a, log(b + 1)))), so P(k) = log((k+1)/k) /
//   log((b+1)/a) choice v1 .. vn:          one of the values, each equally likely
double draw(const distribution& d, const std::function<double(const std::string&)>& lookup,
            engine& rng);

// Whether the distribution can give both values below x and values at or
// above x. Only literal arguments are judged: false when one names a key.
bool straddles(const distribution& d, double x);

// Redraws of a truncated normal or lognormal before the draw fails.
constexpr int max_truncation_redraws = 100000;

}  // namespace tarnwick::reftable
