/*
 * Turns a simulation's number into one finished line of a table. The master seed and the number
 * give two seeds: one for drawing the model and the priors' values, one for running the replicate.
 * draw_simulation redraws until the conditions hold, then writes the values as parameter text;
 * table_row reads that text back, checks it, runs one replicate and appends the statistics.
 * Failures that belong to one simulation become its status, with nan statistics, while the others
 * are thrown.
 */
#include "reftable/simulation.h"

#include <boost/random/uniform_real_distribution.hpp>
#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

#include "core/engine.h"
#include "core/error.h"
#include "core/stop_signal.h"
#include "files/result_files.h"
#include "parameters/feasibility.h"
#include "parameters/memory_estimate.h"
#include "parameters/parameter_reader.h"
#include "reftable/messages.h"
#include "reftable/parameter_writer.h"
#include "reftable/seeds.h"
#include "run/progress.h"
#include "run/replicates.h"

namespace tarnwick::reftable {
namespace {

// printf's "%.17g", which to_chars is defined to give, at a third of its cost.
std::string real_text(double v) {
  // The longest text has 24 characters, as in -1.2345678901234567e-308, so to_chars cannot run out
  // of room and its error code is not looked at.
  char buffer[40];
  return std::string(
      buffer, std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 17).ptr);
}

std::string cell(key_kind kind, double v) {
  if (kind == key_kind::letter) return std::string(1, static_cast<char>(static_cast<int>(v)));
  // A long long ends near 9.22e18, and casting nan, an infinity or anything larger is undefined,
  // so those go to real_text. Within the bound 1e17 is written with all its digits, where
  // real_text would give 1e+17.
  if (kind == key_kind::whole && std::isfinite(v) && std::fabs(v) < 9.2e18)
    return std::to_string(static_cast<long long>(v));
  return real_text(v);
}

const std::string& model_label(const table_plan& t, int m) { return t.models[m].m.name; }

// A simulation's drawn or derived values by name: a handful, so a list looked
// through costs less than a tree whose nodes each simulation allocated anew.
class named_values {
 public:
  // The pointer leads into the list, and a set that adds a name may move it, so read the value
  // before the next set or clear.
  const double* find(const std::string& name) const {
    for (const auto& [n, v] : values_)
      if (n == name) return &v;
    return nullptr;
  }
  void set(const std::string& name, double value) {
    for (auto& [n, v] : values_)
      if (n == name) {
        v = value;
        return;
      }
    values_.emplace_back(name, value);
  }
  void clear() { values_.clear(); }

 private:
  std::vector<std::pair<std::string, double>> values_;
};

}  // namespace

// The order of draws is part of the result: the model first, then the priors in file order, again
// for each attempt. Changing it changes the rows a master seed gives.
drawn_simulation draw_simulation(const table_plan& t, std::uint64_t id) {
  drawn_simulation s;
  s.id = id;
  s.seed = run_seed(t.master, id);
  engine rng(drawing_seed(t.master, id));
  // A given row draws as the table's row of its id does, so the keys it does
  // not give get that row's values, then its own values replace the drawn ones;
  // conditions are not applied to it.
  const given_row* given = t.given_for(id);
  const int M = static_cast<int>(t.models.size());
  if (t.models.front().m.probability >= 0) {
    const double u = boost::random::uniform_real_distribution<double>(0, 1)(rng);
    double cumulative = 0;
    // The last model is the fallback for probabilities whose sum rounds to just below 1. With 0.2,
    // 0.3 and 0.5, u = 0.4 passes 0.2, stops at 0.5 and picks model 1.
    s.model = M - 1;
    for (int m = 0; m < M; ++m) {
      cumulative += t.models[m].m.probability;
      if (u < cumulative) {
        s.model = m;
        break;
      }
    }
  } else {
    // With three models, ids 1, 2, 3 and 4 take models 0, 1, 2 and 0.
    s.model = static_cast<int>((id - 1) % static_cast<std::uint64_t>(M));
  }
  // Replaced only after the draw above, so a given model leaves the generator where a drawn one
  // would.
  if (given && given->model >= 0) s.model = given->model;
  const table_model& tm = t.models[s.model];
  const model& m = tm.m;

  // Storage kept over a thread's simulations: each attempt copies the
  // template's values into it whole, and a set made anew allocated some
  // twenty lists a simulation.
  thread_local parameters p;
  named_values drawn, derived;
  for (int attempt = 1;; ++attempt) {
    // An attempt starts again from the template's values, so nothing of a rejected draw stays in
    // p; the generator is not reset, or each attempt would repeat the last.
    p = tm.values;
    drawn.clear();
    derived.clear();
    s.refusal.clear();
    // A prior's arguments may name other keys: one already drawn gives its exact value, any other
    // what p holds at that moment.
    auto key_value = [&](const std::string& name) {
      const double* d = drawn.find(name);
      return d ? *d : value_of(parse_key(name), p);
    };
    for (const prior& q : m.priors) {
      double v = 0;
      try {
        v = draw(q.d, key_value, rng);
      } catch (const draw_error& e) {
        throw error(
            messages::draw_failed(t.priors.source, static_cast<long long>(id), q.line, e.what()),
            exit_status::usage);
      }
      if (given) {
        const auto g = given->values.find(q.k.name);
        if (g != given->values.end()) v = g->second;
      }
      // Given values are checked here too. This error leaves table_row as well, so 2.5 for a whole
      // key is thrown and does not become a refused row.
      if (q.k.kind() == key_kind::whole && !(std::isfinite(v) && std::floor(v) == v))
        throw error(messages::draw_failed(
                        t.priors.source, static_cast<long long>(id), q.line,
                        "the key " + q.k.name + " is a whole number, found " + real_text(v)),
                    exit_status::usage);
      // Recorded before apply, so the row shows the value even when apply refuses it.
      drawn.set(q.k.name, v);
      try {
        apply(q.k, v, p);
      } catch (const expression_error& e) {
        // The first refusal is kept and the loop goes on, because the remaining keys still need
        // values for their cells.
        if (s.refusal.empty()) s.refusal = e.what();
      }
    }
    auto any_value = [&](const std::string& name) {
      const double* d = derived.find(name);
      return d ? *d : key_value(name);
    };
    // Evaluated in file order, so a derived value can use those above it.
    for (const derived_value& d : m.derived) derived.set(d.name, d.value.evaluate(any_value));
    const condition* failed = nullptr;
    for (const condition& c : m.conditions)
      if (!holds(c, c.left.evaluate(any_value), c.right.evaluate(any_value))) {
        failed = &c;
        break;
      }
    // A refused draw that meets the conditions also ends the loop: it becomes a refused row and is
    // not drawn again.
    if (!failed || given) break;
    if (attempt == max_condition_draws)
      throw error(messages::conditions_not_met(static_cast<long long>(id), max_condition_draws,
                                               failed->line, failed->text),
                  exit_status::usage);
  }

  if (t.priors.named_models) s.cells.push_back(model_label(t, s.model));
  // The columns cover the keys of all models, in the order table_header names them. A key this
  // model has no prior for shows its template's value, or nan where check_key finds the template
  // has none.
  for (std::size_t c = 0; c < t.key_columns.size(); ++c) {
    const std::string& name = t.key_columns[c];
    const key& k = t.column_keys[c];
    if (const double* d = drawn.find(name)) {
      s.cells.push_back(cell(k.kind(), *d));
      continue;
    }
    bool has = true;
    try {
      check_key(k, tm.templ);
    } catch (const expression_error&) {
      has = false;
    }
    s.cells.push_back(has ? cell(k.kind(), value_of(k, tm.templ)) : "nan");
  }
  for (const std::string& name : t.derived_columns) {
    const double* d = derived.find(name);
    s.cells.push_back(d ? real_text(*d) : "nan");
  }

  p.seed = s.seed;
  p.seedmode = 'n';
  p.replicates = 1;
  p.basename = tm.templ.basename + "_sim" + std::to_string(id);
  s.parameterfile = parameter_file_text(
      p, "simulation " + std::to_string(id) + " of a table with master seed " +
             std::to_string(t.master) + (m.name.empty() ? "" : ", model " + m.name) +
             " (priors sha256 " + t.priors_sha256 + ")");
  return s;
}

namespace {

// The row's id, seed and drawn cells.
std::string row_start(const drawn_simulation& s) {
  std::string line = std::to_string(s.id);
  line.reserve(512);
  line += '\t';
  line += std::to_string(s.seed);
  for (const std::string& c : s.cells) {
    line += '\t';
    line += c;
  }
  return line;
}

// Ends a row after its statistics with its status.
std::string row_end(std::string line, const std::string& status) {
  line += '\t';
  const std::size_t from = line.size();
  line += status;
  // A tab in the message would add a column and a line end would split the row, so both become
  // spaces.
  for (std::size_t i = from; i < line.size(); ++i)
    if (line[i] == '\t' || line[i] == '\n' || line[i] == '\r') line[i] = ' ';
  line += '\n';
  return line;
}

std::string row_text(const drawn_simulation& s, const std::vector<std::string>& statistics,
                     const std::string& status) {
  std::string line = row_start(s);
  for (const std::string& c : statistics) {
    line += '\t';
    line += c;
  }
  return row_end(std::move(line), status);
}

}  // namespace

std::string table_row(const table_plan& t, std::uint64_t id) {
  drawn_simulation s = draw_simulation(t, id);
  // One nan for each output column keeps a row without statistics as wide as the header.
  auto missing = [&] { return std::vector<std::string>(t.output_columns.size(), "nan"); };
  if (!s.refusal.empty()) return row_text(s, missing(), "refused: " + s.refusal);
  const std::string source = "simulation " + std::to_string(id);
  parameters p;
  try {
    p = read_parameter_text(std::move(s.parameterfile), nullptr, source);
    check_condition_file(p, source);
    refuse_impossible(p, t.sw, source);
    refuse_beyond_memory(p, t.sw, t.memory_per_simulation, source);
  } catch (const error& e) {
    return row_text(s, missing(), std::string("refused: ") + e.what());
  }
  try {
    engine rng(p.seed);
    progress silent(nullptr, 1, 1);
    // Only the row is kept: the cells go straight into it, and the lines of
    // the other result files are not made.
    const replicate_result result =
        simulate_replicate(p, t.sw, p.alleesets[0], 0, rng, nullptr, silent, t.bounds);
    std::string line = row_start(s);
    const replicate_analysis* analysis = result.analysis ? &*result.analysis : nullptr;
    const std::size_t values = append_row_cells(
        line, result.start, analysis ? &analysis->statistics : nullptr,
        analysis ? &analysis->founder : nullptr, t.statistics_columns, p.numberofdemes);
    // A wrong count would put values under the wrong column names without any other sign.
    if (values != t.output_columns.size())
      throw internal_error("table_row: the row of simulation " + std::to_string(id) + " has " +
                           std::to_string(values) + " values for " +
                           std::to_string(t.output_columns.size()) + " columns");
    return row_end(std::move(line), "ok");
  } catch (const error& e) {
    // A signal's stop says nothing about this simulation, so no row may record it.
    if (stop_signals::received() || e.status() == exit_status::internal) throw;
    // A reached bound names itself so in its message.
    const std::string message = e.what();
    // The bound is told from other stops only by the words in its message, so the two must change
    // together. table_progress counts rows by the word before the colon.
    const char* kind = e.status() != exit_status::stopped                 ? "refused: "
                       : message.find("(the bound)") != std::string::npos ? "bound: "
                                                                          : "stopped: ";
    return row_text(s, missing(), kind + std::string(e.what()));
  }
}

}  // namespace tarnwick::reftable
