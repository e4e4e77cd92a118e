// Arithmetic over numbers and names, as the prior file writes it in
// distribution arguments, conditions and derived values: + - * / ^, unary
// minus, parentheses, the functions exp log log10 sqrt abs, and names (keys
// such as capacity[0] or migration[0,1], or derived names). Parsed once into
// postfix order, evaluated per simulation.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarnwick::reftable {

// Thrown by parse_expression with what is wrong; the prior reader adds the line.
struct expression_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class expression {
 public:
  struct step {
    enum class kind { number, name, unary_minus, add, subtract, multiply, divide, power, call };
    kind what = kind::number;
    double number = 0;
    std::string text;  // name, or function name
  };

  // The value with `lookup` giving every name's value.
  double evaluate(const std::function<double(const std::string&)>& lookup) const;

  // The names it reads, in order of appearance (repeats kept).
  std::vector<std::string> names() const;

  bool is_number() const { return steps_.size() == 1 && steps_[0].what == step::kind::number; }
  const std::string& text() const { return text_; }

 private:
  friend expression parse_expression(const std::string& text);
  std::vector<step> steps_;
  std::string text_;
};

// A name is a word of letters, digits and '_' (not starting with a digit),
// optionally followed by [i] or [i,j]; "inf" is infinity. Throws expression_error.
expression parse_expression(const std::string& text);

}  // namespace tarnwick::reftable
