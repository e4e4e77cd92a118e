// Reading steps follow formatted extraction (operator>>) exactly: numbers are
// parsed as an istringstream over the whole file parses them, and a cursor of
// our own does the blank skips, character skips and line skips, so every
// position can be turned into a line number and a newline crossed where the
// grammar does not allow one can be caught.
#include "parameters/parameter_reader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>
#include <iterator>
#include <memory>
#include <sstream>
#include <vector>

#include "core/error.h"
#include "core/file_calls.h"
#include "core/stop_signal.h"
#include "parameters/condition_file.h"
#include "parameters/input_text.h"
#include "parameters/messages.h"
#include "parameters/result_names.h"

namespace tarnwick {
namespace {

namespace msg = messages;

// isspace in the "C" locale, the only one the program runs in (it never calls
// setlocale), without a call per character.
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A word that is a decimal number as a whole: [+-] digits [. digits] [e [+-] digits].
bool is_number_word(const std::string& w) {
  std::size_t i = 0;
  auto digits = [&] {
    const std::size_t from = i;
    while (i < w.size() && std::isdigit(static_cast<unsigned char>(w[i]))) ++i;
    return i - from;
  };
  if (i < w.size() && (w[i] == '+' || w[i] == '-')) ++i;
  std::size_t mantissa = digits();
  if (i < w.size() && w[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (i < w.size() && (w[i] == 'e' || w[i] == 'E')) {
    ++i;
    if (i < w.size() && (w[i] == '+' || w[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == w.size();
}

// The start of a whole number as written: [+-] digit.
bool looks_whole(const std::string& token) {
  std::size_t i = token[0] == '+' || token[0] == '-' ? 1 : 0;
  return i < token.size() && std::isdigit(static_cast<unsigned char>(token[i]));
}

// The text of the parameter file with a reading position.
class scanner {
 public:
  explicit scanner(std::string text) : text_(std::move(text)) {
    // Found by memchr: a loop over the characters cost a tenth of a table
    // simulation file's reading.
    newlines_.reserve(40);
    const char* const begin = text_.data();
    const char* const end = begin + text_.size();
    for (const char* at = begin;
         (at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at))));
         ++at)
      newlines_.push_back(static_cast<std::size_t>(at - begin));
  }

  std::size_t pos() const { return pos_; }
  bool at_end() const { return pos_ >= text_.size(); }
  // The newlines before p are counted on from the position asked last, as
  // reading moves forward; a position before it is searched for.
  int line_of(std::size_t p) const {
    if (p < asked_) {
      before_ = static_cast<std::size_t>(std::lower_bound(newlines_.begin(), newlines_.end(), p) -
                                         newlines_.begin());
    } else {
      while (before_ < newlines_.size() && newlines_[before_] < p) ++before_;
    }
    asked_ = p;
    return 1 + static_cast<int>(before_);
  }
  int line() const { return line_of(pos_); }
  char peek() const { return text_[pos_]; }  // only when !at_end()
  char get() { return text_[pos_++]; }       // only when !at_end()

  // Skips blanks (newlines included); true when a newline was among them.
  bool skip_blanks() {
    bool crossed = false;
    while (!at_end() && is_blank(peek())) crossed |= get() == '\n';
    return crossed;
  }

  // Skips exactly n characters; false when one of them is a newline or the
  // text ends first (the line was too short for them).
  bool skip_on_line(int n) {
    for (int i = 0; i < n; ++i) {
      if (at_end() || get() == '\n') return false;
    }
    return true;
  }

  // The first word after the position on the same line ("" when none).
  std::string next_word_on_line() const {
    const std::size_t p = next_word_start();
    std::size_t end = p;
    while (end < text_.size() && !is_blank(text_[end])) ++end;
    return text_.substr(p, end - p);
  }
  // Whether that word may be a number: it starts as one does ([+-.] or a
  // digit). Most entries end in a comment, whose word need not be taken.
  bool next_word_may_be_number() const {
    const std::size_t p = next_word_start();
    if (p >= text_.size()) return false;
    const char c = text_[p];
    return digit(c) || c == '+' || c == '-' || c == '.';
  }

  void skip_line() {
    if (at_end()) return;
    const void* newline = std::memchr(text_.data() + pos_, '\n', text_.size() - pos_);
    pos_ = newline ? static_cast<std::size_t>(static_cast<const char*>(newline) - text_.data()) + 1
                   : text_.size();
  }

  std::string word() {
    std::size_t start = pos_;
    while (!at_end() && !is_blank(peek())) ++pos_;
    return text_.substr(start, pos_ - start);
  }

  // Parses a number at the position (blanks already skipped) as operator>>
  // does; on failure the position is left unchanged. A plain number is
  // converted by from_chars, which rounds as strtod (operator>>'s converter)
  // does; anything else (a lone sign, "1e", a subnormal, an overflow) goes
  // through the stream, whose construction and per-call sentry cost more than
  // the rest of a file's reading.
  template <class T>
  bool parse(T& value) {
    if (quick_parse(value)) return true;
    if (!in_) in_ = std::make_unique<std::istringstream>(text_);
    in_->clear();
    in_->seekg(static_cast<std::streamoff>(pos_));
    if (!(*in_ >> value)) return false;
    pos_ = in_->eof() ? text_.size() : static_cast<std::size_t>(in_->tellg());
    return true;
  }

  // The characters from p to the next blank, as shown in messages.
  std::string token_at(std::size_t p) const {
    std::size_t end = p;
    while (end < text_.size() && !is_blank(text_[end])) ++end;
    std::string t = text_.substr(p, std::min<std::size_t>(end - p, 40));
    if (end - p > 40) t += "...";
    return t;
  }
  std::string found_at(std::size_t p) const {
    return p >= text_.size() ? msg::end_of_file : msg::quoted(token_at(p));
  }
  std::string text(std::size_t from, std::size_t to) const { return text_.substr(from, to - from); }

 private:
  static bool digit(char c) { return c >= '0' && c <= '9'; }

  std::size_t next_word_start() const {
    std::size_t p = pos_;
    while (p < text_.size() && text_[p] != '\n' && is_blank(text_[p])) ++p;
    return p;
  }

  // What num_get takes for a whole number: [+-] digits, as far as they go.
  bool quick_parse(long long& value) {
    const char* s = text_.data();
    const std::size_t n = text_.size();
    std::size_t i = pos_;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t first = i;
    while (i < n && digit(s[i])) ++i;
    if (i == first) return false;
    const std::size_t from = s[pos_] == '+' ? pos_ + 1 : pos_;
    long long v = 0;
    const auto r = std::from_chars(s + from, s + i, v);
    if (r.ec != std::errc() || r.ptr != s + i) return false;
    value = v;
    pos_ = i;
    return true;
  }
  // What num_get takes for a real: [+-] digits [. digits] [e [+-] digits],
  // the exponent only after a mantissa digit; "1e" is taken whole and refused
  // by the stream, so it is left to it.
  bool quick_parse(double& value) {
    const char* s = text_.data();
    const std::size_t n = text_.size();
    std::size_t i = pos_;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t first = i;
    bool nonzero = false;
    while (i < n && digit(s[i])) nonzero |= s[i++] != '0';
    std::size_t mantissa = i - first;
    if (i < n && s[i] == '.') {
      const std::size_t point = ++i;
      while (i < n && digit(s[i])) nonzero |= s[i++] != '0';
      mantissa += i - point;
    }
    if (mantissa == 0) return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
      ++i;
      if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
      const std::size_t exponent = i;
      while (i < n && digit(s[i])) ++i;
      if (i == exponent) return false;
    }
    const std::size_t from = s[pos_] == '+' ? pos_ + 1 : pos_;
    double v = 0;
    const auto r = std::from_chars(s + from, s + i, v);
    if (r.ec != std::errc() || r.ptr != s + i) return false;
    if (!(std::isnormal(v) || (v == 0 && !nonzero))) return false;
    value = v;
    pos_ = i;
    return true;
  }

  std::string text_;
  std::unique_ptr<std::istringstream> in_;  // made on the first number quick_parse leaves
  std::vector<std::size_t> newlines_;
  mutable std::size_t asked_ = 0;   // the position line_of was asked for last
  mutable std::size_t before_ = 0;  // the newlines before it
  std::size_t pos_ = 0;
};

constexpr const char* offspring_letters = "xpgqteifbcdhnm";

// Room for the values of a list of n, made before they are read (a list grown
// value by value allocated three or four times); bounded, as a file may name
// a count far beyond the values it holds.
template <class T>
void make_room(std::vector<T>& list, long long n) {
  list.reserve(static_cast<std::size_t>(std::clamp(n, 0LL, 64LL)));
}

// Where a value stands in its entry, for a message: "value k of n", "row r,
// column c" or nowhere in particular. Its text is made only for a message:
// a file's reading would otherwise spell out the place of every value.
class place {
 public:
  place() = default;
  static place value(int k, int n) { return place(kind::value, k, n); }
  static place cell(int row, int column) { return place(kind::cell, row, column); }
  bool empty() const { return what_ == kind::none; }
  std::string text() const {
    if (what_ == kind::value) return msg::value_of(a_, b_);
    if (what_ == kind::cell) return "row " + std::to_string(a_) + ", column " + std::to_string(b_);
    return "";
  }

 private:
  enum class kind { none, value, cell };
  place(kind what, int a, int b) : what_(what), a_(a), b_(b) {}
  kind what_ = kind::none;
  int a_ = 0;
  int b_ = 0;
};

class reader {
 public:
  reader(std::string text, std::ostream* echo, const std::string& source)
      : s_(std::move(text)), echo_(echo), source_(source) {
    // The entries of a file of one chromosome, in blocks below 1009 bytes: a
    // larger request makes malloc consolidate its freed small blocks first,
    // which costs more than a reading of a table's simulation file.
    p_.entrylines.reserve(24);
    p_.entrylastlines.reserve(24);
  }

  parameters run() {
    s_.skip_line();  // header line
    read_seed();
    read_basename();
    read_counts_and_capacities();
    read_growth_and_allee();
    read_extinction_and_migration();
    read_propagules();
    read_multiplemigrations();
    read_generations_and_samples();
    read_chromosomes();
    read_mutation();
    read_offspringmodel();
    read_retry();
    read_target();
    derive_conditioned();
    check_forward_probabilities();
    return std::move(p_);
  }

 private:
  template <class... T>
  void say(const T&... values) {
    if (echo_) (*echo_ << ... << values);
  }

  // Starts an entry: skips the blanks before its first value (unless the
  // entry counts characters from the start of its line) and notes its line.
  void begin(const std::string& name, bool skip_blanks = true) {
    if (skip_blanks) s_.skip_blanks();
    entry_ = name;
    entryline_ = s_.line();
    p_.entrylines.emplace_back(name, entryline_);
    p_.entrylastlines.push_back(entryline_);
  }
  // Ends an entry of `values` values (a fixed count): a number right after
  // them is most likely a value the entry does not take, so it is warned of.
  // `minus_one_ok`: the entry's own grammar reads a -1 there.
  void end_entry(int values, bool minus_one_ok = false) {
    if (!s_.next_word_may_be_number()) {
      end_list();
      return;
    }
    const std::string w = s_.next_word_on_line();
    if (is_number_word(w) && !(minus_one_ok && w == "-1")) {
      const std::string detail = msg::extra_number(w, values);
      p_.warnings.push_back(
          {s_.line(), entry_, w, msg::at_entry(source_, s_.line(), entry_, msg::warning(detail)),
           msg::at_entry(source_, s_.line(), entry_, detail) + msg::strict_refusal});
    }
    end_list();
  }
  // Ends an entry whose values end by the grammar (a list, the target line).
  void end_list() {
    p_.entrylastlines.back() = s_.line();
    s_.skip_line();
  }

  [[noreturn]] void fail_at(int line, const std::string& detail,
                            int status = exit_status::usage) const {
    throw error(msg::at_entry(source_, line, entry_, detail), status);
  }
  [[noreturn]] void fail(const std::string& detail, int status = exit_status::usage) const {
    fail_at(entryline_, detail, status);
  }
  // Fails on the line of the last value read, quoting it as written.
  [[noreturn]] void fail_value(const std::string& detail) const {
    fail_at(s_.line_of(valuestart_), detail);
  }
  std::string last_value() const { return s_.text(valuestart_, s_.pos()); }

  // A number after the blanks before it; `where` ("value 2 of 3") may be empty.
  template <class T>
  T number(const std::string& kind, const place& where) {
    s_.skip_blanks();
    valuestart_ = s_.pos();
    T value{};
    if (!s_.parse(value)) {
      std::string found = s_.found_at(valuestart_);
      fail_at(s_.line_of(valuestart_), where.empty() ? msg::expected(kind, found)
                                                     : msg::expected(kind, where.text(), found));
    }
    return value;
  }
  // A whole number; `least` and `most` are the entry's range, named when the
  // number is beyond what an int holds.
  int whole(const place& where = {}, long long least = INT_MIN, long long most = INT_MAX) {
    const long long v = whole_number(where, least, most);
    if (v > INT_MAX || v < INT_MIN) fail_value(msg::out_of_range(last_value(), least, most));
    return static_cast<int>(v);
  }
  long long whole_number(const place& where, long long least, long long most) {
    s_.skip_blanks();
    const std::size_t start = s_.pos();
    if (!s_.at_end() && looks_whole(s_.token_at(start))) {
      long long v = 0;
      if (!s_.parse(v)) {  // more digits than a long long holds
        valuestart_ = start;
        fail_at(s_.line_of(start), msg::out_of_range(s_.token_at(start), least, most));
      }
      valuestart_ = start;
      not_glued_whole();
      return v;
    }
    return number<long long>(msg::a_whole_number, where);
  }
  // A number ends at a blank or the line end: "40.5", "1,3" and "5e1" would
  // read as 40, 1 and 5, "2O0" as 2. So a comment starts after a blank.
  void not_glued_whole() {
    if (s_.at_end() || is_blank(s_.peek())) return;
    const char c = s_.peek();
    if (c == '.' || c == ',' || c == 'e' || c == 'E')
      fail_value(msg::glued_whole(s_.token_at(valuestart_)));
    fail_value(msg::glued_number(s_.token_at(valuestart_), last_value()));
  }
  // `in_list`: a '|' or '&' right after the value is left to the list rule,
  // which names it.
  double real(const place& where = {}, bool in_list = false) {
    s_.skip_blanks();
    const std::size_t start = s_.pos();
    double v = 0;
    if (s_.at_end() || !s_.parse(v)) {
      if (!s_.at_end() && is_number_word(s_.token_at(start)))  // 1e400
        fail_at(s_.line_of(start), msg::real_out_of_range(s_.token_at(start)));
      number<double>(msg::a_number, where);  // fails, saying what was found
    }
    valuestart_ = start;
    if (s_.at_end() || is_blank(s_.peek())) return v;
    const char c = s_.peek();
    // "0,0005" would read as 0.
    if (c == ',') fail_value(msg::decimal_comma(s_.token_at(valuestart_)));
    if (!(in_list && (c == '|' || c == '&')))
      fail_value(msg::glued_number(s_.token_at(valuestart_), last_value()));
    return v;
  }

  // A count of at least `least` and at most `most`.
  int count(const char* what, int least, int most, const place& where = {}) {
    int v = whole(where, least, most);
    if (v < least) {
      fail_value(least == 0 ? msg::not_negative(what, last_value())
                            : msg::at_least(what, least, last_value()));
    }
    if (v > most) fail_value(msg::at_most(what, most, last_value()));
    return v;
  }

  char any_char() {
    s_.skip_blanks();
    valuestart_ = s_.pos();
    if (s_.at_end()) fail_at(s_.line(), msg::expected(msg::a_letter, msg::end_of_file));
    return s_.get();
  }
  char letter() {
    char c = any_char();
    if (!std::isalpha(static_cast<unsigned char>(c)))
      fail_value(msg::expected(msg::a_letter, s_.found_at(valuestart_)));
    return c;
  }
  std::string word() {
    s_.skip_blanks();
    if (s_.at_end()) fail_at(s_.line(), msg::expected(msg::a_word, msg::end_of_file));
    return s_.word();
  }

  // List rule: after a value exactly one character is skipped, then the next
  // non-blank character is the separator. Both must stay on the list's line:
  // a line that ends right after its last value would otherwise take its
  // separator from the next line and throw that line away.
  char separator() {
    int line = s_.line_of(valuestart_);
    if (s_.at_end() || s_.peek() == '\n') fail_at(line, msg::list_ends_early);
    const char skipped = s_.get();
    // "0.1|0.5" skips the '|' and ends the list at the 0.5: refused, a mended
    // reading of the list rule.
    if (skipped == '|' || skipped == '&')
      fail_at(line, msg::glued_list(s_.token_at(valuestart_), skipped));
    if (s_.skip_blanks() || s_.at_end()) fail_at(line, msg::list_ends_early);
    return s_.get();
  }
  // A list value after a separator, on the same line.
  double list_value(char after, const place& where) {
    int line = s_.line();
    if (s_.skip_blanks()) fail_at(line, msg::list_breaks_line(after));
    return real(where, true);
  }

  // Matrix rule: the whole matrix on one line; a diagonal entry is a
  // placeholder of fixed width (`first_width` for entry [0][0], 3 for the
  // others) and each row is followed by 3 separator characters. None of these
  // may be a newline, or the skip after the matrix would lose the next line.
  table matrix(int n, int first_width) {
    table rows;
    make_room(rows, n);
    for (int i = 0; i < n; ++i) {
      std::vector<double> row;
      make_room(row, n);
      for (int j = 0; j < n; ++j) {
        if (i == j) {
          if (!s_.skip_on_line(i == 0 ? first_width : 3))
            fail(msg::matrix_ends_early(i + 1, j + 1));
          row.push_back(0);
        } else {
          if (s_.skip_blanks()) fail(msg::matrix_ends_early(i + 1, j + 1));
          row.push_back(real(place::cell(i + 1, j + 1)));
        }
      }
      if (!s_.skip_on_line(3))
        fail(i + 1 == n ? msg::matrix_needs_comment : msg::matrix_ends_early(i + 2, 1));
      rows.push_back(std::move(row));
    }
    end_entry(n * (n - 1));
    return rows;
  }

  void echo_matrix(const table& rows) {
    for (const auto& row : rows) {
      for (double v : row) say(v, " ");
      say("/ ");
    }
    say("\n");
  }

  void read_seed() {
    begin(msg::entry::seed);
    p_.seedmode = any_char();
    if (p_.seedmode == 'n') {
      p_.seed = seed_value();
    } else if (p_.seedmode == 't') {
      p_.seed = static_cast<std::uint32_t>(std::time(nullptr));
    } else if (p_.seedmode == 'f') {
      p_.seedfile = word();
      p_.seed = seed_from_file(p_.seedfile);
    } else {
      fail_value(msg::bad_seedmode(p_.seedmode));
    }
    end_entry(p_.seedmode == 't' ? 0 : 1);
    say("seed: ", p_.seed, "\n");
  }
  std::uint32_t seed_value() {
    long long v = number<long long>(msg::a_seed, {});
    not_glued_whole();
    if (v < 0 || v > 0xFFFFFFFFLL)
      fail_value(msg::expected(msg::a_seed, msg::quoted(last_value())));
    return static_cast<std::uint32_t>(v);
  }
  std::uint32_t seed_from_file(const std::string& filename) {
    const input_text text = read_input_file(filename);
    if (text.error)
      fail(msg::cannot_open_seed_file(filename, system_reason(text.error)),
           exit_status::cannot_open);
    if (text.too_long) fail(msg::not_a_seed_file(filename, max_special_input_text));
    std::istringstream file(text.text);
    long long v = -1;
    if (!(file >> v) || v < 0 || v > 0xFFFFFFFFLL) fail(msg::no_seed_in_file(filename));
    return static_cast<std::uint32_t>(v);
  }

  void read_basename() {
    begin(msg::entry::basename);
    p_.basename = word();
    end_entry(1);
    say("file name base: ", p_.basename, "\n");
  }

  void read_counts_and_capacities() {
    begin(msg::entry::replicates);
    p_.replicates = whole({}, 0, INT_MAX);
    if (p_.replicates < 0) fail_value(msg::not_negative("the number of replicates", last_value()));
    end_entry(1);
    say("number of replicates: ", p_.replicates, "\n");

    begin(msg::entry::demes);
    p_.numberofdemes = count("the number of demes", 2, max_demes);
    end_entry(1);
    say("number of demes: ", p_.numberofdemes, "\n");

    const int D = p_.numberofdemes;
    begin(msg::entry::capacities);
    make_room(p_.capacities, D);
    for (int d = 0; d < D; ++d) {
      int k = whole(place::value(d + 1, D), 1, INT_MAX);
      if (k < 1) fail_value(msg::at_least("every carrying capacity", 1, last_value()));
      p_.capacities.push_back(k);
    }
    end_entry(D);
    say("Carrying capacities: ");
    for (int k : p_.capacities) say(k, " ");
    say("\n");
  }

  void read_growth_and_allee() {
    begin(msg::entry::growthrate);
    p_.growthrate = real();
    end_entry(1);
    say("growth rate: ", p_.growthrate, "\n", "Allee effect parameters: ");

    begin(msg::entry::alleesets);
    std::array<double, 3> set{0, 0, 0};
    int k = 0;
    set[k++] = real(place::value(1, 3), true);
    for (;;) {
      char sep = separator();
      if (sep == '|') {
        if (k == 3) fail_at(s_.line_of(valuestart_), msg::allee_set_too_long);
        set[k] = list_value(sep, place::value(k + 1, 3));
        ++k;
        continue;
      }
      p_.alleesets.push_back(set);
      if (sep != '&') break;
      set = {0, 0, 0};
      k = 0;
      set[k++] = list_value(sep, place::value(1, 3));
    }
    end_list();  // the rest of the line of the character that ended the list
    for (const auto& s : p_.alleesets) say(s[0], " ");
    say("\n");
  }

  void read_extinction_and_migration() {
    begin(msg::entry::extinction);
    p_.extinctionprob = real();
    end_entry(1);
    say("extinction probability: ", p_.extinctionprob, "\n", "migration probabilities: ");

    begin(msg::entry::migration, false);
    p_.migrationprobs = matrix(p_.numberofdemes, 2);
    echo_matrix(p_.migrationprobs);
  }

  void read_propagules() {
    begin(msg::entry::propagules);
    auto check = [this](double v) {
      if (v < 0) fail_value(msg::not_negative("a propagule value", last_value()));
      p_.propagules.push_back(v);
      p_.propagulewritten.push_back(last_value());
    };
    check(real({}, true));
    for (char sep = separator(); sep == '&'; sep = separator()) check(list_value(sep, {}));
    end_list();
    for (double v : p_.propagules) say(v, " ");
    say("\n");
    if (p_.propagules[0] < 1)
      say("proportion sampled per migration: ", p_.propagules[0], "\n");
    else
      say("fixed propagule size: ", p_.propagules[0], "\n");
  }

  void read_multiplemigrations() {
    begin(msg::entry::multiplemigrations);
    long long v = number<long long>(msg::zero_or_one, {});
    not_glued_whole();
    if (v != 0 && v != 1) fail_value(msg::expected(msg::zero_or_one, msg::quoted(last_value())));
    p_.multiplemigrations = v == 1;
    end_entry(1);
    say("multiple migrations allowed? ", p_.multiplemigrations ? 1 : 0, "\n");
  }

  void read_generations_and_samples() {
    begin(msg::entry::generations);
    p_.generations = whole({}, 0, INT_MAX);
    if (p_.generations < 0)
      fail_value(msg::not_negative("the number of generations", last_value()));
    end_entry(1);
    say("number of generations to simulate: ", p_.generations, "\n", "Sample sizes: ");

    const int D = p_.numberofdemes;
    begin(msg::entry::samplesizes);
    make_room(p_.samplesizes, D);
    for (int d = 0; d < D; ++d)
      p_.samplesizes.push_back(count("a sample size", 0, max_count, place::value(d + 1, D)));
    end_entry(D);
    for (int n : p_.samplesizes) say(n, " ");
    say("\n");
  }

  void read_chromosomes() {
    begin(msg::entry::chromosomes);
    p_.numberofchromosomes = count("the number of chromosomes", 0, max_count);
    end_entry(1);
    say("number of chromosomes: ", p_.numberofchromosomes, "\n");

    const int M = p_.numberofchromosomes;
    begin(msg::entry::loci);
    std::vector<int> read;
    make_room(read, M);
    make_room(p_.lociperchromosome, M);
    bool linked = false;  // a value of 2 or more brings the recombination lines
    for (int c = 0; c < M; ++c) {
      int v = whole(place::value(c + 1, M), -1, max_count);
      if (v == -1) {
        if (c == 0) fail_value(msg::minus_one_first);
        read.push_back(v);
        p_.lociperchromosome.assign(M, read[0]);
        break;
      }
      if (v < 0) fail_value(msg::not_negative("a number of loci", last_value()));
      // The genealogy of a sample needs a locus to trace.
      if (v == 0 && any_sample()) fail_value(msg::no_loci);
      if (v > max_count) fail_value(msg::at_most("a number of loci", max_count, last_value()));
      linked |= v >= 2;
      read.push_back(v);
      p_.lociperchromosome.push_back(v);
    }
    long long total = 0;
    for (int v : p_.lociperchromosome) total += v;
    if (total > max_total_loci) fail(msg::too_many_loci(total, max_total_loci));
    // After M values a -1 would repeat the last of them: the grammar's own word.
    end_entry(static_cast<int>(read.size()), read.size() == static_cast<std::size_t>(M));
    say("numbers of loci on the different chromosomes: ");
    for (int v : read) say(v, " ");
    say("\n");

    p_.recombinationrates.assign(M, {});
    if (linked)
      for (int c = 0; c < M; ++c) read_recombination_line(c);
  }

  // One line per chromosome; its rates must stand on it.
  void read_recombination_line(int c) {
    begin(msg::entry::recombination(c), false);
    const int need = p_.lociperchromosome[c] - 1;
    std::vector<double> read;
    auto& rates = p_.recombinationrates[c];
    make_room(read, need);
    make_room(rates, need);
    for (int k = 0; k < need; ++k) {
      if (s_.skip_blanks()) fail(msg::recombination_line_short(need, k));
      double v = real(place::value(k + 1, need));
      read.push_back(v);
      if (v == -1) {
        if (k == 0) fail_value(msg::minus_one_first);
        rates.assign(need, read[0]);
        break;
      }
      if (v < 0) fail_value(msg::negative_rate(last_value()));
      if (v > 1) fail_value(msg::not_a_probability("a recombination rate", last_value()));
      rates.push_back(v);
    }
    end_entry(static_cast<int>(read.size()), rates.size() == read.size());
    say("recombination rates on chromosome ", c, ": ");
    for (double v : read) say(v, " ");
    say("\n");
  }

  void read_mutation() {
    begin(msg::entry::mutationmodel);
    p_.mutationmodel = letter();
    end_entry(1);
    say("mutation model: ", p_.mutationmodel, "\n");

    if (p_.mutationmodel == 'k') {
      read_mutation_matrix();
    } else if (p_.mutationmodel == 'j') {
      if (p_.numberofdemes != 2) throw error(msg::jsfs_needs_two_demes, exit_status::usage);
      begin(msg::entry::jsfsvalue);
      double v = real();
      if (v < 0) fail_value(msg::not_negative("the JSFS mutation value", last_value()));
      end_entry(1);
      p_.mutationparams = {{v}};
      return;
    }
    read_mutation_parameters();
  }

  void read_mutation_matrix() {
    begin(msg::entry::alleles);
    p_.numberofalleles = count("the number of alleles", 1, max_alleles);
    end_entry(1);
    say("number of alleles per locus: ", p_.numberofalleles, "\n", "mutation matrix: ");

    begin(msg::entry::mutationmatrix, false);
    p_.mutationmatrix = matrix(p_.numberofalleles, 3);
    for (std::size_t a = 0; a < p_.mutationmatrix.size(); ++a) {
      auto& row = p_.mutationmatrix[a];
      double sum = 0;
      for (std::size_t b = 0; b < row.size(); ++b) {
        if (b == a) continue;
        if (row[b] < 0) {
          std::ostringstream v;
          v << row[b];
          fail(msg::matrix_entry_negative(int(a) + 1, int(b) + 1, v.str()));
        }
        sum += row[b];
      }
      if (sum >= 1) {
        std::ostringstream v;
        v << sum;
        fail(msg::matrix_row_sum(int(a) + 1, v.str()));
      }
      row[a] = 1 - sum;
    }
    echo_matrix(p_.mutationmatrix);
    p_.mutationparams = p_.mutationmatrix;
  }

  // The three one-number lines: rate, multi-step probability, step probability.
  // Only values the mutation step reads are checked.
  void read_mutation_parameters() {
    const char model = p_.mutationmodel;
    std::vector<double> row;
    row.reserve(3);
    begin(msg::entry::mutationrate);
    row.push_back(real());
    if (model != 'k' && (row[0] < 0 || row[0] >= 1))
      fail_value(msg::mutation_rate_range(last_value()));
    end_entry(1);
    begin(msg::entry::multistep);
    row.push_back(real());
    if (model != 'k' && !(row[1] >= 0 && row[1] <= 1))
      fail_value(msg::not_a_probability("the multi-step probability", last_value()));
    end_entry(1);
    begin(msg::entry::stepprobability);
    row.push_back(real());
    if (model == 's' && !(row[2] > 0 && row[2] < 1))
      fail_value(msg::step_probability_range(last_value()));
    // The step sizes are geometric in log(1 - p): 1 - p must differ from 1.
    if (model == 's' && 1 - row[2] == 1) fail_value(msg::step_probability_too_small(last_value()));
    end_entry(1);
    say("mutation parameters:", "\n");
    for (double v : row) say(v, "\n");
    p_.mutationparams.push_back(std::move(row));
  }

  bool any_sample() const {
    return std::any_of(p_.samplesizes.begin(), p_.samplesizes.end(), [](int n) { return n > 0; });
  }

  void read_offspringmodel() {
    begin(msg::entry::offspringmodel);
    char model = letter();
    p_.offspringmodel = model;
    if (any_sample() && std::string(offspring_letters).find(model) == std::string::npos)
      fail_value(msg::unknown_offspring_model(model));
    if (model == 'e') {
      const int alleeline = line_of(msg::entry::alleesets);
      for (std::size_t i = 0; i < p_.alleesets.size(); ++i) {
        double c = p_.alleesets[i][2];
        if (!(c > 0)) {
          std::ostringstream v;
          v << c;
          fail_value(msg::encounter_rate_not_positive(int(i) + 1, alleeline, v.str()));
        }
      }
    }
    end_entry(1);
    say("offspring size distribution: ", model, "\n");
  }

  void read_retry() {
    begin(msg::entry::retry);
    p_.retry = whole({}, 0, INT_MAX);
    if (p_.retry < 0) fail_value(msg::not_negative("retry", last_value()));
    end_entry(1);
    say("retry if less than ", p_.retry, " demes are occupied.", "\n");
    if (p_.mutationmodel == 'j' && p_.retry == 0)
      throw error(msg::jsfs_needs_retry, exit_status::usage);
    if (p_.retry >= p_.numberofdemes) fail(msg::retry_not_below_demes(p_.retry, p_.numberofdemes));
  }

  // "10 cond" names a condition file, "10 #" names none; the skipped
  // character and the '#' or word must stand on the target line.
  void read_target() {
    begin(msg::entry::target);
    p_.targetstate = whole({}, 0, INT_MAX);
    if (p_.targetstate < 0) fail_value(msg::not_negative("the target state", last_value()));
    if (p_.targetstate >= 1) {
      if (s_.at_end() || s_.get() == '\n') fail(msg::target_line_needs_word);
      if (s_.at_end() || s_.peek() != '#') {
        if (s_.skip_blanks() || s_.at_end()) fail(msg::target_line_needs_word);
        p_.conditionfile = s_.word();
      }
    }
    // With a condition file the line holds two values, else one ('#' is a comment).
    end_entry(p_.conditionfile.empty() ? 1 : 2);  // nothing after this line is read
    say("target state: ", p_.targetstate, "\n");
  }

  void derive_conditioned() {
    p_.conditioned = p_.targetstate >= 1 && !p_.conditionfile.empty() && p_.numberofdemes == 2 &&
                     !p_.multiplemigrations && p_.samplesizes[1] <= p_.targetstate;
    if (p_.conditioned && any_sample() && p_.offspringmodel != 'p' && p_.offspringmodel != 'x')
      fail(msg::conditioned_needs_p_or_x(p_.offspringmodel));
    say("conditioned simulation: ", p_.conditioned ? 1 : 0, "\n");
  }

  // The forward run's probabilities; the conditioned chain reads neither.
  void check_forward_probabilities() {
    if (p_.conditioned) return;
    if (!(p_.extinctionprob >= 0 && p_.extinctionprob <= 1)) {
      entry_ = msg::entry::extinction;
      std::ostringstream v;
      v << p_.extinctionprob;
      fail_at(line_of(msg::entry::extinction),
              msg::not_a_probability("the extinction probability", v.str()));
    }
    for (std::size_t i = 0; i < p_.migrationprobs.size(); ++i)
      for (std::size_t j = 0; j < p_.migrationprobs[i].size(); ++j) {
        const double m = p_.migrationprobs[i][j];
        if (m >= 0 && m <= 1) continue;
        entry_ = msg::entry::migration;
        std::ostringstream v;
        v << m;
        fail_at(line_of(msg::entry::migration),
                msg::migration_not_a_probability(int(i) + 1, int(j) + 1, v.str()));
      }
  }
  int line_of(const std::string& name) const {
    for (const auto& [entryname, line] : p_.entrylines)
      if (entryname == name) return line;
    return 0;
  }

  scanner s_;
  std::ostream* echo_;
  const std::string& source_;
  parameters p_;
  std::string entry_;
  int entryline_ = 1;
  std::size_t valuestart_ = 0;  // where the last value read began
};

// CR LF becomes LF before any character is counted, so a file saved by a
// Windows editor reads exactly as the same file with Unix line ends. A lone CR
// elsewhere stays what it always was, a blank; but a file with no LF at all
// and CRs in it has CR line ends, and reading it as one line would fail on
// an entry far from the cause.
std::string plain_line_ends(const std::string& source, std::string text) {
  if (text.find('\r') == std::string::npos) return text;
  if (has_cr_line_ends(text)) throw error(msg::in_file(source, msg::cr_line_ends));
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

int line_of_entry(const parameters& p, const std::string& name) {
  for (const auto& [entryname, line] : p.entrylines)
    if (entryname == name) return line;
  return 0;
}

}  // namespace

parameters read_parameters(std::istream& in, std::ostream* echo, const std::string& source) {
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return read_parameter_text(std::move(text), echo, source);
}

parameters read_parameter_text(std::string text, std::ostream* echo, const std::string& source) {
  return reader(plain_line_ends(source, std::move(text)), echo, source).run();
}

void check_condition_file(parameters& p, const std::string& source) {
  if (!p.conditioned) return;
  try {
    p.conditionmatrix = read_condition_matrix(p.conditionfile, p.targetstate);
  } catch (const error& e) {
    if (stop_signals::received()) throw;  // a stop while a FIFO was opened or read
    throw error(messages::at_entry(source, line_of_entry(p, messages::entry::target),
                                   messages::entry::target, e.what()),
                e.status());
  }
}

void report_warnings(const parameters& p, bool strict, std::ostream& err) {
  if (strict && !p.warnings.empty()) throw error(p.warnings.front().refusal, exit_status::usage);
  for (const reader_warning& w : p.warnings) err << w.message << '\n';
}

parameters read_parameter_file(const std::string& filename, std::ostream* echo, std::string* text) {
  input_text file = read_input_file(filename);
  if (file.error)
    throw error(messages::cannot_open_parameter_file(filename, system_reason(file.error)),
                exit_status::cannot_open);
  if (file.too_long)
    throw error(messages::not_a_parameter_file(filename, max_special_input_text),
                exit_status::usage);
  parameters p = read_parameter_text(file.text, echo, filename);
  check_condition_file(p, filename);
  check_result_names(p, filename);
  if (text) *text = std::move(file.text);
  return p;
}

}  // namespace tarnwick
