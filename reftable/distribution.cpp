/*
 * Checks the distributions of a prior file and draws values from them. Arguments go through
 * argument_problem at two moments: check_distribution applies it early to literal ones and reports
 * an expression_error, and draw applies it again to the values evaluated for one simulation and
 * reports a draw_error, because an argument that names a key has no value before then. The number
 * of arguments is checked only in check_distribution, so that must have accepted a distribution
 * before draw or straddles indexes its arguments. Randomness comes only from the engine passed to
 * draw.
 */
#include "reftable/distribution.h"

#include <boost/random/lognormal_distribution.hpp>
#include <boost/random/normal_distribution.hpp>
#include <boost/random/uniform_int_distribution.hpp>
#include <boost/random/uniform_real_distribution.hpp>
#include <cmath>
#include <sstream>

namespace tarnwick::reftable {
namespace {

struct family_entry {
  const char* name;
  family f;
  int least;  // arguments
  int most;
};

// The first row doubles as the fallback of entry_of, and the upper count of choice, 2^30, means no
// practical limit. A family added to the enum needs a row here as well as a case in the switches
// below.
const family_entry families[] = {{"fixed", family::fixed, 1, 1},
                                 {"uniform", family::uniform, 2, 2},
                                 {"loguniform", family::loguniform, 2, 2},
                                 {"normal", family::normal, 2, 4},
                                 {"lognormal", family::lognormal, 2, 4},
                                 {"intuniform", family::intuniform, 2, 2},
                                 {"intloguniform", family::intloguniform, 2, 2},
                                 {"choice", family::choice, 1, 1 << 30}};

const family_entry& entry_of(family f) {
  for (const family_entry& e : families)
    if (e.f == f) return e;
  return families[0];
}

// Seventeen significant digits tell any two doubles apart, so a message shows the value really
// held: 0.1 prints as 0.10000000000000001.
std::string number_text(double v) {
  std::ostringstream out;
  out.precision(17);
  out << v;
  return out.str();
}

// Whole numbers a double holds exactly, each one: the bounds of the integer
// families, so a draw is exact and never passes what a long long holds.
constexpr double largest_whole = 9007199254740992.0;  // 2^53
bool is_whole(double v) { return std::isfinite(v) && std::floor(v) == v; }
bool in_whole_range(double v) { return v >= -largest_whole && v <= largest_whole; }

// The argument checks shared by the literal check and the draw: an empty
// string when the values suit the family.
std::string argument_problem(family f, const std::vector<double>& a) {
  const std::string name = family_name(f);
  auto values = [&a] {
    std::string s;
    for (double v : a) s += (s.empty() ? "" : " ") + number_text(v);
    return s;
  };
  // NaN, as from 0/0, is refused ahead of the switch because fixed tests nothing there.
  for (double v : a)
    if (std::isnan(v)) return name + " has an argument that is not a number (" + values() + ")";
  switch (f) {
    case family::fixed:
      return "";
    case family::uniform:
      if (!(a[0] < a[1]) || !std::isfinite(a[0]) || !std::isfinite(a[1]))
        return "uniform a b needs finite a < b, found " + values();
      return "";
    case family::loguniform:
      if (!(a[0] > 0 && a[0] < a[1]) || !std::isfinite(a[1]))
        return "loguniform a b needs 0 < a < b, found " + values();
      return "";
    case family::normal:
    case family::lognormal:
      if (!(a[1] > 0) || !std::isfinite(a[1]) || !std::isfinite(a[0]))
        return name + " m s needs a finite m and s > 0, found " + values();
      // lo and hi may be infinite, so normal 0 1 0 inf truncates on one side only. For lognormal
      // they bound the drawn value, not its logarithm.
      if (a.size() == 4 && !(a[2] < a[3]))
        return name + " m s lo hi needs lo < hi, found " + values();
      return "";
    case family::intuniform:
      if (!is_whole(a[0]) || !is_whole(a[1]) || a[0] > a[1])
        return "intuniform a b needs whole numbers a <= b, found " + values();
      if (!in_whole_range(a[0]) || !in_whole_range(a[1]))
        return "intuniform a b needs bounds from -2^53 to 2^53 (" + number_text(largest_whole) +
               ", the whole numbers a double holds exactly), found " + values();
      return "";
    case family::intloguniform:
      if (!is_whole(a[0]) || !is_whole(a[1]) || a[0] < 1 || a[0] > a[1])
        return "intloguniform a b needs whole numbers 1 <= a <= b, found " + values();
      if (!in_whole_range(a[1]))
        return "intloguniform a b needs bounds up to 2^53 (" + number_text(largest_whole) +
               ", the whole numbers a double holds exactly), found " + values();
      return "";
    case family::choice:
      return "";
  }
  return "";
}

// Draws repeat until one falls in [lo, hi], so the number of values taken from rng varies. If the
// bounds keep one draw in 10000, about ten of the 100000 tries would land inside and failure is
// rare; bounds of 10 and 11 on normal 0 1 keep practically nothing and end in the draw_error.
double truncated(const std::vector<double>& a, engine& rng, bool log_scale) {
  if (log_scale) {
    boost::random::lognormal_distribution<double> dist(a[0], a[1]);
    if (a.size() == 2) return dist(rng);
    for (int k = 0; k < max_truncation_redraws; ++k) {
      const double x = dist(rng);
      if (x >= a[2] && x <= a[3]) return x;
    }
  } else {
    boost::random::normal_distribution<double> dist(a[0], a[1]);
    if (a.size() == 2) return dist(rng);
    for (int k = 0; k < max_truncation_redraws; ++k) {
      const double x = dist(rng);
      if (x >= a[2] && x <= a[3]) return x;
    }
  }
  throw draw_error(std::string(log_scale ? "lognormal" : "normal") + " truncated to [" +
                   number_text(a[2]) + ", " + number_text(a[3]) + "]: no draw fell inside in " +
                   std::to_string(max_truncation_redraws) +
                   " tries; the bounds keep too little of the distribution");
}

}  // namespace

bool family_named(const std::string& name, family& f) {
  for (const family_entry& e : families)
    if (name == e.name) {
      f = e.f;
      return true;
    }
  return false;
}

const char* family_name(family f) { return entry_of(f).name; }

bool is_integer_family(family f) { return f == family::intuniform || f == family::intloguniform; }

void check_distribution(const distribution& d) {
  const family_entry& e = entry_of(d.what);
  const int n = static_cast<int>(d.what == family::choice ? d.choices.size() : d.arguments.size());
  // The table's range of 2 to 4 would let three arguments through for normal and lognormal, a lo
  // without its hi, so 3 is refused separately.
  if (n < e.least || n > e.most || (d.what != family::choice && n == 3)) {
    std::string form;
    switch (d.what) {
      case family::fixed:
        form = "fixed v";
        break;
      case family::normal:
        form = "normal m s, or normal m s lo hi";
        break;
      case family::lognormal:
        form = "lognormal m s, or lognormal m s lo hi";
        break;
      case family::choice:
        form = "choice v1 v2 ...";
        break;
      default:
        form = std::string(e.name) + " a b";
        break;
    }
    throw expression_error(
        std::string(e.name) + " takes " +
        (d.what == family::choice ? "one value or more" : "its arguments as " + form) + ", found " +
        std::to_string(n));
  }
  if (d.what == family::choice) return;
  std::vector<double> literal;
  // One argument that names a key puts off the whole check, literal ones included: loguniform -1 x
  // passes here and fails in draw. The lookup given to evaluate is never called, since names() is
  // empty by then.
  for (const expression& a : d.arguments) {
    if (!a.names().empty()) return;  // checked when drawn
    literal.push_back(a.evaluate([](const std::string&) { return 0.0; }));
  }
  std::string problem = argument_problem(d.what, literal);
  // A constant that is not finite (1/0) could only give refused rows.
  if (problem.empty() && d.what == family::fixed && !std::isfinite(literal[0]))
    problem = "fixed v needs a finite value, found " + number_text(literal[0]) + " (" +
              d.arguments[0].text() + ")";
  if (!problem.empty()) throw expression_error(problem);
}

// The comparisons follow which ends a family can reach. With x = 1, uniform 0 1 is false because
// its draws stay below 1, while intuniform 0 1 is true because it gives both 0 and 1. Letters
// among the choices have no place on the number line and are skipped.
bool straddles(const distribution& d, double x) {
  if (d.what == family::choice) {
    bool below = false, above = false;
    for (const choice_value& c : d.choices) {
      if (c.letter) continue;
      below |= c.number < x;
      above |= c.number >= x;
    }
    return below && above;
  }
  std::vector<double> a;
  for (const expression& e : d.arguments) {
    if (!e.names().empty()) return false;
    a.push_back(e.evaluate([](const std::string&) { return 0.0; }));
  }
  switch (d.what) {
    case family::fixed:
      return false;
    case family::uniform:
    case family::loguniform:  // [a, b)
      return a[0] < x && a[1] > x;
    case family::normal:
    case family::lognormal:  // the whole line, or (0, inf); bounds: [lo, hi]
      if (a.size() == 2) return d.what == family::normal || x > 0;
      return a[2] < x && a[3] >= x;
    case family::intuniform:
    case family::intloguniform:  // whole numbers of [a, b]
      return a[0] < x && a[1] >= x;
    case family::choice:
      break;
  }
  return false;
}

double draw(const distribution& d, const std::function<double(const std::string&)>& lookup,
            engine& rng) {
  if (d.what == family::choice) {
    // Both ends are inclusive, hence size() - 1; at least one choice must exist, which
    // check_distribution ensures.
    boost::random::uniform_int_distribution<int> pick(0, static_cast<int>(d.choices.size()) - 1);
    const choice_value& c = d.choices[pick(rng)];
    return c.letter ? static_cast<unsigned char>(c.letter) : c.number;
  }
  std::vector<double> a;
  for (const expression& e : d.arguments) a.push_back(e.evaluate(lookup));
  const std::string problem = argument_problem(d.what, a);
  if (!problem.empty()) throw draw_error(problem);
  switch (d.what) {
    case family::fixed:
      return a[0];
    case family::uniform:
      return boost::random::uniform_real_distribution<double>(a[0], a[1])(rng);
    // Uniform on the log scale gives equal factors equal weight: for loguniform 1 100 half the
    // draws fall below 10, since log 10 is halfway between 0 and log 100.
    case family::loguniform:
      return std::exp(
          boost::random::uniform_real_distribution<double>(std::log(a[0]), std::log(a[1]))(rng));
    case family::normal:
      return truncated(a, rng, false);
    case family::lognormal:
      return truncated(a, rng, true);
    case family::intuniform:
      // argument_problem has limited both bounds to whole numbers within 2^53, so the casts to
      // long long lose nothing.
      return static_cast<double>(boost::random::uniform_int_distribution<long long>(
          static_cast<long long>(a[0]), static_cast<long long>(a[1]))(rng));
    case family::intloguniform: {
      // The upper end is log(b + 1) so that b gets an interval of its own. For a = 1 and b = 3, u
      // runs from 0 to log 4: u = 1.2 gives exp(u) = 3.32 and the value 3, and 1 comes up with
      // probability log 2 / log 4 = 0.5.
      const double u =
          boost::random::uniform_real_distribution<double>(std::log(a[0]), std::log(a[1] + 1))(rng);
      // Rounding of exp near a bound must not leave the range.
      return std::min(a[1], std::max(a[0], std::floor(std::exp(u))));
    }
    case family::choice:
      break;
  }
  return 0;
}

}  // namespace tarnwick::reftable
