/*
 * Turns the text of a prior file into models, each with its priors, derived values and conditions,
 * one entry to a line. The parser strips comments and blanks, lets a section line choose how the
 * lines after it are read, and adds each entry to the model opened last. What only the whole file
 * can show, such as a model without priors or probabilities that do not add up, is checked after
 * the last line. The first error ends the parse and names its line.
 */
#include "reftable/prior_file.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "core/error.h"
#include "reftable/input_file.h"
#include "reftable/messages.h"

namespace tarnwick::reftable {
namespace {

namespace msg = messages;

std::vector<std::string> words(const std::string& line) { return pieces_of(line); }

// The kept text is the half-open range [a, b); for a string of blanks a reaches b and the result
// is empty. The casts are needed because isspace is undefined for negative char values.
std::string trimmed(const std::string& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

bool is_identifier(const std::string& s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

// A whole token as a decimal number.
bool read_number(const std::string& token, double& v) {
  if (token.empty()) return false;
  // strtod would also read hexadecimal, so 0x10 would pass as 16.
  for (char c : token)
    if (c == 'x' || c == 'X') return false;
  // Keeps out the words inf and nan and leading blanks, which strtod accepts. A signed -inf still
  // gets through, so callers test the range or finiteness of v themselves.
  if (!(std::isdigit(static_cast<unsigned char>(token[0])) || token[0] == '-' || token[0] == '+' ||
        token[0] == '.'))
    return false;
  char* end = nullptr;
  v = std::strtod(token.c_str(), &end);
  // The whole token must be used up: for 1.5a strtod stops at the a and the token is refused. v
  // has been written by then, so it means something only when true is returned.
  return end == token.c_str() + token.size();
}

class parser {
 public:
  parser(std::string text, const std::string& source) : source_(source) {
    f_.source = source;
    f_.text = std::move(text);
  }

  prior_file run() {
    input_lines lines(f_.text, source_);
    std::string raw;
    while (lines.next(raw)) {
      // Counted before blank and comment lines are skipped, so that messages give the line's place
      // in the file.
      ++line_;
      const std::size_t hash = raw.find('#');
      const std::string content = trimmed(hash == std::string::npos ? raw : raw.substr(0, hash));
      if (content.empty()) continue;
      try {
        if (content[0] == '[')
          section(content);
        else if (part_ == part::conditions)
          condition_line(content);
        else if (part_ == part::derived)
          derived_line(content);
        else
          prior_line(content);
      } catch (const expression_error& e) {
        // Adds the source and the current line to an expression_error thrown while the entry was
        // read.
        fail(e.what());
      }
    }
    if (f_.models.empty())
      fail_at(line_ == 0 ? 1 : line_, "the prior file draws nothing: it holds no prior");
    finish_models();
    // Moves the result out of the parser, so run() can be called only once.
    return std::move(f_);
  }

 private:
  enum class part { priors, conditions, derived };

  [[noreturn]] void fail(const std::string& detail) const { fail_at(line_, detail); }
  [[noreturn]] void fail_at(int line, const std::string& detail) const {
    throw error(msg::at_line(source_, line, detail), exit_status::usage);
  }

  // The model that entries go to: the one opened last, or an unnamed one created by the first
  // entry or section of a file without [model NAME]. The reference points into a vector, so it
  // must not be kept across the opening of another model.
  model& current() {
    if (f_.models.empty()) {
      f_.models.emplace_back();
      f_.models.back().line = line_;
    }
    return f_.models.back();
  }

  void section(const std::string& content) {
    if (content.back() != ']')
      fail("a section name must end with ']', found '" + msg::shown(content) + "'");
    // The content starts with '[' and ends with ']', so it has two characters at least and size()
    // - 2 cannot wrap.
    const std::vector<std::string> w = words(content.substr(1, content.size() - 2));
    if (w.size() == 1 && w[0] == "conditions") {
      // Opens the unnamed model even if the section stays empty, so that a [model NAME] further
      // down is refused as coming after lines outside any model.
      current();
      part_ = part::conditions;
    } else if (w.size() == 1 && w[0] == "derived") {
      current();
      part_ = part::derived;
    } else if (w.size() == 1 && w[0] == "priors") {
      current();
      part_ = part::priors;
    } else if (w.size() == 2 && w[0] == "model") {
      if (!f_.models.empty() && !f_.named_models)
        fail("[model " + w[1] +
             "] after lines outside any model: with [model NAME] sections, "
             "every prior stands in a model");
      for (const model& m : f_.models)
        if (m.name == w[1])
          fail("the model " + w[1] + " is named twice (first on line " + std::to_string(m.line) +
               ")");
      for (char c : w[1])
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.'))
          fail("a model name holds letters, digits, '_', '-' and '.', found '" + msg::shown(w[1]) +
               "'");
      f_.named_models = true;
      f_.models.emplace_back();
      f_.models.back().name = w[1];
      f_.models.back().line = line_;
      // A new model starts with priors even when the model before it ended in [conditions] or
      // [derived].
      part_ = part::priors;
    } else {
      fail("unknown section '" + msg::shown(content) +
           "' (sections: [conditions], [derived], [priors], [model NAME])");
    }
  }

  void prior_line(const std::string& content) {
    const std::vector<std::string> w = words(content);
    // These two words are settings only once a named model is open; otherwise they are read as
    // keys like any other first word.
    if (f_.named_models && (w[0] == "template" || w[0] == "probability")) {
      model_setting(w);
      return;
    }
    if (w.size() < 2)
      fail("'" + msg::shown(w[0]) + "' needs a distribution and its arguments after it");
    prior p;
    p.line = line_;
    p.k = parse_key(w[0]);
    if (!family_named(w[1], p.d.what))
      fail("unknown distribution '" + msg::shown(w[1]) +
           "' (fixed, uniform, loguniform, normal, lognormal, intuniform, intloguniform, choice)");
    const bool letters = p.k.kind() == key_kind::letter;
    // A letter cannot go through parse_expression as a value, so a letter key's fixed is stored as
    // a choice with one value: fixed g becomes choice g. Its argument count is tested here because
    // the family is changed before check_distribution sees it.
    if (p.d.what == family::choice || (letters && p.d.what == family::fixed)) {
      if (letters && p.d.what == family::fixed && w.size() != 3)
        fail("fixed takes its arguments as fixed v, found " + std::to_string(w.size() - 2));
      p.d.what = family::choice;
      for (std::size_t i = 2; i < w.size(); ++i) p.d.choices.push_back(choice(w[i]));
    } else {
      for (std::size_t i = 2; i < w.size(); ++i) p.d.arguments.push_back(parse_expression(w[i]));
    }
    // Goes before check_kind, which reads the first argument of a fixed without counting the
    // arguments.
    check_distribution(p.d);
    check_kind(p);
    model& m = current();
    for (const prior& q : m.priors)
      if (overlap(q.k, p.k))
        fail("the key " + p.k.name + " is drawn twice (also on line " + std::to_string(q.line) +
             ")");
    m.priors.push_back(std::move(p));
  }

  // One letter alone is kept in c.letter, everything else must be a finite number. check_kind
  // tells the two apart by whether c.letter is zero.
  choice_value choice(const std::string& token) {
    choice_value c;
    if (token.size() == 1 && std::isalpha(static_cast<unsigned char>(token[0]))) {
      c.letter = token[0];
    } else if (!read_number(token, c.number) || !std::isfinite(c.number)) {
      fail("a choice value is a number or one letter, found '" + msg::shown(token) + "'");
    }
    return c;
  }

  void check_kind(const prior& p) {
    const key_kind kind = p.k.kind();
    const family f = p.d.what;
    if (kind == key_kind::letter) {
      for (const choice_value& c : p.d.choices)
        if (!c.letter)
          fail("the key " + p.k.name + " takes letters (choice g p ...), found a number");
      return;
    }
    if (f == family::choice) {
      for (const choice_value& c : p.d.choices) {
        if (c.letter)
          fail("the key " + p.k.name + " takes numbers, found the letter '" +
               std::string(1, c.letter) + "'");
        // A whole number equals its floor: 3.0 passes, while 2.5 has floor 2 and is refused.
        if (kind == key_kind::whole && std::floor(c.number) != c.number)
          fail("the key " + p.k.name + " takes whole numbers, found " + std::to_string(c.number));
      }
      return;
    }
    if (kind == key_kind::whole && !(f == family::fixed || is_integer_family(f)))
      fail("the key " + p.k.name +
           " is a whole number and takes only fixed, intuniform, "
           "intloguniform or choice, found " +
           family_name(f));
    // Only a plain number can be judged now; an expression with names has no value until those are
    // known. The lookup passed to evaluate is a filler, as a number has no names to look up.
    if (kind == key_kind::whole && f == family::fixed && p.d.arguments[0].is_number()) {
      const double v = p.d.arguments[0].evaluate([](const std::string&) { return 0.0; });
      if (std::floor(v) != v)
        fail("the key " + p.k.name + " is a whole number, found " + p.d.arguments[0].text());
    }
  }

  void model_setting(const std::vector<std::string>& w) {
    model& m = current();
    if (w.size() != 2) fail(w[0] + " takes one value");
    if (w[0] == "template") {
      if (!m.templatefile.empty()) fail("the model " + m.name + " names its template twice");
      m.templatefile = w[1];
      m.templateline = line_;
      return;
    }
    double v = 0;
    // A negative probability means none was given, so an explicit 0 counts as given.
    if (m.probability >= 0) fail("the model " + m.name + " gives its probability twice");
    // Written as a negated range so that a NaN, which fails both comparisons, is refused too.
    if (!read_number(w[1], v) || !(v >= 0 && v <= 1))
      fail("a model probability is a number from 0 to 1, found '" + msg::shown(w[1]) + "'");
    m.probability = v;
  }

  void condition_line(const std::string& content) {
    // The two-character operators stand first: with < tried before <=, the text a <= b would split
    // at < and leave = b on the right.
    static const char* const ops[] = {"<=", ">=", "==", "!=", "<", ">"};
    std::size_t at = std::string::npos;
    std::string op;
    // The outer loop goes by position, so the leftmost operator splits the line. For n <= 5 that
    // is position 2, giving "n " on the left and " 5" on the right.
    for (std::size_t i = 0; i < content.size() && at == std::string::npos; ++i)
      for (const char* o : ops)
        if (content.compare(i, std::string(o).size(), o) == 0) {
          at = i;
          op = o;
          break;
        }
    if (at == std::string::npos)
      fail("a condition compares two expressions with < <= > >= == or !=, found '" +
           msg::shown(content) + "'");
    condition c;
    c.op = op;
    c.text = content;
    c.line = line_;
    c.left = parse_expression(content.substr(0, at));
    const std::string rest = content.substr(at + op.size());
    // Refuses chains: 1 < a < 2 splits at the first <, and the rest, a < 2, still holds one. A
    // stray = or ! on the right is caught as well.
    for (const char* o : {"<", ">", "=", "!"})
      if (rest.find(o) != std::string::npos)
        fail("a condition holds one comparison, found '" + msg::shown(content) + "'");
    c.right = parse_expression(rest);
    current().conditions.push_back(std::move(c));
  }

  void derived_line(const std::string& content) {
    const std::size_t eq = content.find('=');
    if (eq == std::string::npos)
      fail("a derived value is written name = expression, found '" + msg::shown(content) + "'");
    derived_value d;
    d.name = trimmed(content.substr(0, eq));
    d.line = line_;
    if (!is_identifier(d.name) || d.name == "inf")
      fail("a derived value's name is a word of letters, digits and '_', found '" +
           msg::shown(d.name) + "'");
    // Here the throw from parse_key is the good outcome, as it shows that the name is free. It is
    // caught on the spot, or run() would report it as an error of the line.
    bool is_key = true;
    try {
      parse_key(d.name);
    } catch (const expression_error&) {
      is_key = false;
    }
    if (is_key || d.name == "sim_id" || d.name == "seed" || d.name == "model" || d.name == "status")
      fail("the derived value " + d.name + " would take the name of a key or a table column");
    d.value = parse_expression(content.substr(eq + 1));
    model& m = current();
    // Only the current model is searched, so two models may each declare the same name.
    for (const derived_value& e : m.derived)
      if (e.name == d.name)
        fail("the derived value " + d.name + " is declared twice (also on line " +
             std::to_string(e.line) + ")");
    m.derived.push_back(std::move(d));
  }

  // Runs after the last line, outside the catch in run(), and reports at the line where a model
  // was opened instead of the last line read.
  void finish_models() {
    bool any = false, all = true;
    double sum = 0;
    for (const model& m : f_.models) {
      if (m.priors.empty())
        fail_at(m.line, (m.name.empty() ? std::string("the prior file") : "the model " + m.name) +
                            " draws nothing: it holds no prior");
      any |= m.probability >= 0;
      all &= m.probability >= 0;
      if (m.probability >= 0) sum += m.probability;
    }
    // any without all means that some models gave a probability and others did not. With none
    // given, both tests below are passed over.
    if (any && !all)
      fail_at(f_.models.front().line, "either every model gives its probability or none does");
    // The tolerance is for decimal fractions that binary sums do not hit exactly, such as ten
    // times 0.1.
    if (any && std::fabs(sum - 1) > 1e-9)
      fail_at(f_.models.front().line,
              "the model probabilities add up to " + std::to_string(sum) + ", not 1");
  }

  // A reference, so the caller's string must outlive the parser; parse_prior_file uses the parser
  // within a single expression.
  const std::string& source_;
  prior_file f_;
  part part_ = part::priors;
  int line_ = 0;
};

}  // namespace

prior_file parse_prior_file(std::string text, const std::string& source) {
  return parser(std::move(text), source).run();
}

prior_file read_prior_file(const std::string& filename) {
  return parse_prior_file(read_input(filename, messages::prior_file), filename);
}

// The operators are those condition_line stores, so what is left at the end is !=. If a side is
// NaN, != holds and the other five do not.
bool holds(const condition& c, double left, double right) {
  if (c.op == "<") return left < right;
  if (c.op == "<=") return left <= right;
  if (c.op == ">") return left > right;
  if (c.op == ">=") return left >= right;
  if (c.op == "==") return left == right;
  return left != right;
}

}  // namespace tarnwick::reftable
