/*
 * Tests a parsed model's keys against the template's parameters, and the names in its expressions
 * against the lines that draw or declare them. check_against_template goes through the priors,
 * then the derived values, then the conditions, and throws at the first one that does not hold.
 * prior_warnings is separate and collects its findings in a list. Neither changes the model.
 */
#include "reftable/prior_check.h"

#include <map>
#include <set>

#include "core/error.h"
#include "parameters/messages.h"
#include "reftable/messages.h"

namespace tarnwick::reftable {

void check_against_template(const prior_file& f, const model& m, const parameters& templ) {
  auto fail = [&f](int line, const std::string& detail) {
    throw error(messages::at_line(f.source, line, detail), exit_status::usage);
  };
  // Filled from every prior before a name is checked, so that a key drawn further down is told
  // apart from an undrawn one.
  std::map<std::string, int> drawn_on;  // key name -> line
  for (const prior& p : m.priors) drawn_on[p.k.name] = p.line;
  // A name in an expression: a key (drawn above, or undrawn: the template's
  // value) or, where allowed, a derived value declared above.
  std::set<std::string> derived_above;
  auto check_name = [&](const std::string& name, int line, bool derived_allowed, int order_line) {
    // Comes before parse_key, which would throw on this name: the parser refuses a derived value
    // named like a key.
    if (derived_allowed && derived_above.count(name)) return;
    key k;
    try {
      k = parse_key(name);
    } catch (const expression_error& e) {
      fail(line, std::string(e.what()) +
                     (derived_allowed ? " (nor a derived value declared above)" : ""));
    }
    if (k.kind() == key_kind::letter)
      fail(line, "the key " + k.name + " holds a letter and cannot stand in an expression");
    try {
      check_key(k, templ);
    } catch (const expression_error& e) {
      fail(line, e.what());
    }
    const auto d = drawn_on.find(k.name);
    if (d != drawn_on.end() && d->second >= order_line)
      fail(line, "the key " + k.name + " is drawn on line " + std::to_string(d->second) +
                     "; an argument may name only keys drawn on earlier lines");
    // recombination[c] drawn whole: an element named alone is drawn with it.
    for (const prior& p : m.priors)
      if (p.k.name != k.name && overlap(p.k, k) && p.line >= order_line)
        fail(line, "the key " + k.name + " is drawn with " + p.k.name + " on line " +
                       std::to_string(p.line) +
                       "; an argument may name only keys drawn on earlier lines");
  };
  for (const prior& p : m.priors) {
    try {
      check_key(p.k, templ);
    } catch (const expression_error& e) {
      fail(p.line, e.what());
    }
    for (const expression& a : p.d.arguments)
      for (const std::string& name : a.names()) check_name(name, p.line, false, p.line);
  }
  for (const derived_value& d : m.derived) {
    // 1 << 30 lies beyond the line numbers of a real file, so the place where a key is drawn does
    // not matter here.
    for (const std::string& name : d.value.names()) check_name(name, d.line, true, 1 << 30);
    // Added only after its own expression is checked, so a derived value cannot name itself.
    derived_above.insert(d.name);
  }
  for (const condition& c : m.conditions) {
    for (const expression* e : {&c.left, &c.right})
      for (const std::string& name : e->names()) check_name(name, c.line, true, 1 << 30);
  }
}

std::vector<reader_warning> prior_warnings(const prior_file& f, const model& m) {
  std::vector<reader_warning> warnings;
  for (const prior& p : m.priors) {
    if (p.k.what != key::entry::propagule || !straddles(p.d, 1.0)) continue;
    // The parser fills either the arguments or the choices, so one of the two loops below adds
    // nothing.
    std::string written = family_name(p.d.what);
    for (const expression& a : p.d.arguments) written += " " + a.text();
    for (const choice_value& c : p.d.choices) written += " " + messages::number_text(c.number);
    const std::string detail = messages::propagule_straddles(p.k.name, written);
    warnings.push_back(
        {p.line, p.k.name, written, messages::at_line(f.source, p.line, "warning: " + detail),
         messages::at_line(f.source, p.line, detail) + tarnwick::messages::strict_refusal});
  }
  return warnings;
}

}  // namespace tarnwick::reftable
