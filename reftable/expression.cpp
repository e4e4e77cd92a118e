/*
 * Turns the text of an expression into a list of steps and computes its value from that list. The
 * parser reads left to right with one method per precedence level, and an operator is appended
 * after the steps of its operands, so 1+2*3 is stored as 1 2 3 multiply add. evaluate then needs
 * only a stack and no precedence rules. Names stay unresolved in the list until evaluate asks
 * lookup for them, so one parsed expression can serve many simulations.
 */
#include "reftable/expression.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "reftable/messages.h"

namespace tarnwick::reftable {
namespace {

using step = expression::step;

// A plain char can be negative, and isalpha is undefined for negative values other than EOF; hence
// the cast.
bool is_name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

const char* const functions[] = {"exp", "log", "log10", "sqrt", "abs"};

bool is_function(const std::string& name) {
  for (const char* f : functions)
    if (name == f) return true;
  return false;
}

// Recursive descent: sum := product (('+'|'-') product)*; product := power
// (('*'|'/') power)*; power := unary ('^' power)?; unary := '-' unary | atom.
// '^' binds tighter than unary minus on its left: -2^2 is -4.
class parser {
 public:
  explicit parser(const std::string& text) : t_(text) {}

  // Text left over after a complete sum is an error, as in '2 3'. The steps are moved out, so a
  // parser serves for one run.
  std::vector<step> run() {
    sum();
    skip();
    if (i_ < t_.size()) fail("unexpected '" + std::string(1, t_[i_]) + "'");
    return std::move(out_);
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw expression_error("cannot read the expression '" + messages::shown(t_) + "': " + what);
  }
  void skip() {
    while (i_ < t_.size() && std::isspace(static_cast<unsigned char>(t_[i_]))) ++i_;
  }
  bool take(char c) {
    skip();
    if (i_ < t_.size() && t_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  void emit(step::kind k) { out_.push_back(step{k, 0, {}}); }

  // The loop groups operators of this level from the left: 8-3-2 becomes 8 3 subtract 2 subtract,
  // which is 3.
  void sum() {
    product();
    for (;;) {
      if (take('+')) {
        product();
        emit(step::kind::add);
      } else if (take('-')) {
        product();
        emit(step::kind::subtract);
      } else {
        return;
      }
    }
  }
  void product() {
    power();
    for (;;) {
      if (take('*')) {
        power();
        emit(step::kind::multiply);
      } else if (take('/')) {
        power();
        emit(step::kind::divide);
      } else {
        return;
      }
    }
  }
  void power() {
    unary();
    if (take('^')) {
      power_operand();
      emit(step::kind::power);
    }
  }
  // The right side of '^' may carry its own sign: 10^-3.
  void power_operand() {
    const deeper d(*this);
    if (take('-')) {
      power_operand();
      emit(step::kind::unary_minus);
      return;
    }
    atom();
    if (take('^')) {
      // Recursing before emitting groups powers from the right: 2^3^2 becomes 2 3 2 power power,
      // which is 2^9 = 512.
      power_operand();
      emit(step::kind::power);
    }
  }
  // Parentheses and signs nest by recursion; a bound keeps any text from
  // exhausting the stack.
  struct deeper {
    explicit deeper(parser& p) : p_(p) {
      if (++p_.depth_ > max_depth)
        p_.fail("it nests deeper than " + std::to_string(max_depth) + " levels");
    }
    ~deeper() { --p_.depth_; }
    parser& p_;
  };
  void nested() {
    const deeper d(*this);
    sum();
  }
  void unary() {
    const deeper d(*this);
    if (take('-')) {
      // Calling power rather than unary puts the whole power under the sign: -2^2 is stored as 2 2
      // power unary_minus.
      power();
      emit(step::kind::unary_minus);
      return;
    }
    if (take('+')) {
      power();
      return;
    }
    atom();
  }
  void atom() {
    skip();
    if (i_ >= t_.size()) fail("it ends where a value is expected");
    const char c = t_[i_];
    if (c == '(') {
      ++i_;
      nested();
      if (!take(')')) fail("a '(' is not closed");
      return;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
      number();
      return;
    }
    if (is_name_start(c)) {
      name();
      return;
    }
    fail("unexpected '" + std::string(1, c) + "'");
  }
  void number() {
    const char* start = t_.c_str() + i_;
    char* end = nullptr;
    const double v = std::strtod(start, &end);
    // A lone '.' gets this far, and strtod reads nothing from it.
    if (end == start) fail("not a number at '" + messages::shown(t_.substr(i_)) + "'");
    // strtod also reads hexadecimal and "nan"/"inf" forms; only decimal numbers are numbers here.
    for (const char* p = start; p < end; ++p)
      if (*p == 'x' || *p == 'X')
        fail("not a decimal number at '" + messages::shown(t_.substr(i_)) + "'");
    i_ += static_cast<std::size_t>(end - start);
    out_.push_back(step{step::kind::number, v, {}});
  }
  void name() {
    const std::size_t start = i_;
    while (i_ < t_.size() && is_name_char(t_[i_])) ++i_;
    std::string word = t_.substr(start, i_ - start);
    if (is_function(word)) {
      if (!take('(')) fail("the function " + word + " needs its argument in parentheses");
      nested();
      if (!take(')')) fail("a '(' is not closed");
      out_.push_back(step{step::kind::call, 0, word});
      return;
    }
    std::string lower = word;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // strtod would read it; a value that compares false with everything has no place here.
    if (lower == "nan")
      fail("'" + messages::shown(word) +
           "' (not a number) is not allowed: write a number, a key, a derived name "
           "or inf");
    if (word == "inf") {
      out_.push_back(step{step::kind::number, std::numeric_limits<double>::infinity(), {}});
      return;
    }
    // The brackets and what stands between them are copied as written, so migration[0,1] is one
    // name for lookup. The '[' must follow the word with no blank.
    if (i_ < t_.size() && t_[i_] == '[') {
      const std::size_t close = t_.find(']', i_);
      if (close == std::string::npos) fail("a '[' is not closed");
      word += t_.substr(i_, close + 1 - i_);
      i_ = close + 1;
    }
    out_.push_back(step{step::kind::name, 0, word});
  }

  // Each pair of parentheses costs two levels, one in nested and one in the unary or power_operand
  // around it: 49 pairs around a number reach level 99 and pass, while 50 would reach 101 and
  // fail.
  static constexpr int max_depth = 100;
  // A reference, so the string must outlive the parser.
  const std::string& t_;
  std::size_t i_ = 0;
  int depth_ = 0;
  std::vector<step> out_;
};

// abs is the fall-through, so a function added to the list above needs its own branch here;
// without one it would return the absolute value.
double call(const std::string& f, double x) {
  if (f == "exp") return std::exp(x);
  if (f == "log") return std::log(x);
  if (f == "log10") return std::log10(x);
  if (f == "sqrt") return std::sqrt(x);
  return std::fabs(x);
}

}  // namespace

expression parse_expression(const std::string& text) {
  expression e;
  e.steps_ = parser(text).run();
  e.text_ = text;
  return e;
}

// Needs at least one step, which a parsed expression has; the grammar also leaves exactly one
// value on the stack at the end. 1/0 or log(-1) raises no error here: the infinity or NaN travels
// on to the caller.
double expression::evaluate(const std::function<double(const std::string&)>& lookup) const {
  std::vector<double> stack;
  stack.reserve(steps_.size());
  auto pop = [&stack] {
    const double v = stack.back();
    stack.pop_back();
    return v;
  };
  for (const step& s : steps_) {
    switch (s.what) {
      case step::kind::number:
        stack.push_back(s.number);
        break;
      case step::kind::name:
        stack.push_back(lookup(s.text));
        break;
      case step::kind::unary_minus:
        stack.back() = -stack.back();
        break;
      case step::kind::call:
        stack.back() = call(s.text, stack.back());
        break;
      default: {
        // The right operand lies on top, so it comes off first; swapped, 7-2 would give -5.
        const double b = pop();
        const double a = pop();
        double r = 0;
        if (s.what == step::kind::add)
          r = a + b;
        else if (s.what == step::kind::subtract)
          r = a - b;
        else if (s.what == step::kind::multiply)
          r = a * b;
        else if (s.what == step::kind::divide)
          r = a / b;
        else
          r = std::pow(a, b);
        stack.push_back(r);
      }
    }
  }
  return stack.back();
}

// Functions and inf are steps of other kinds, so a bound written as inf counts as free of names
// and can be checked before any draw.
std::vector<std::string> expression::names() const {
  std::vector<std::string> result;
  for (const step& s : steps_)
    if (s.what == step::kind::name) result.push_back(s.text);
  return result;
}

}  // namespace tarnwick::reftable
