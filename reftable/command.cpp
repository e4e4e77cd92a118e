#include "reftable/command.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>

#include "core/error.h"
#include "core/stop_signal.h"
#include "parameters/memory_estimate.h"
#include "parameters/parameter_reader.h"
#include "parameters/switches.h"
#include "reftable/genepop.h"
#include "reftable/messages.h"
#include "reftable/missing_like.h"
#include "reftable/observed.h"
#include "reftable/seeds.h"
#include "reftable/sha256.h"
#include "reftable/simulation.h"
#include "reftable/table_writer.h"

namespace tarnwick::reftable {
namespace {

struct options {
  std::vector<std::string> files;  // the mode's own arguments
  switch_options switches_set;     // --allstats, --pwfst and their --no- forms
  bool strict = false;             // the templates' warnings are errors
  bool memory_check = true;        // --no-memory-check turns it off
  std::string row;                 // --table-row I
  std::string simulations, seed, first, threads, output, repeat_unit, max_attempts, max_generations;
};

[[noreturn]] void usage(const std::string& line) { throw error(line, exit_status::usage); }

// A whole number from least to most.
unsigned long long whole(const std::string& option, const std::string& text,
                         unsigned long long least, unsigned long long most) {
  const std::string what =
      "a whole number from " + std::to_string(least) + " to " + std::to_string(most);
  if (text.empty() || text.size() > 20) usage(messages::bad_option_value(option, what, text));
  for (char c : text)
    if (c < '0' || c > '9') usage(messages::bad_option_value(option, what, text));
  errno = 0;
  const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
  if (errno != 0 || v < least || v > most) usage(messages::bad_option_value(option, what, text));
  return v;
}

// Reads the options after the mode's word; `takes` are the value options allowed.
options parse(const std::vector<std::string>& a, std::size_t from,
              const std::vector<std::string>& takes, const std::string& use) {
  options o;
  for (std::size_t i = from; i < a.size(); ++i) {
    const std::string& w = a[i];
    if (w == "--strict") {
      o.strict = true;
      continue;
    }
    if (w == "--no-memory-check") {
      o.memory_check = false;
      continue;
    }
    std::string problem;
    if (set_statistics_option(a, i, o.switches_set, problem)) {
      if (!problem.empty()) usage(problem);
      continue;
    }
    if (set_switch_option(w, o.switches_set)) {
      // Only the statistics switches shape a table's or an observed row's columns.
      switch_options columns;
      set_switch_option(w, columns);
      if (!columns.printallstats && !columns.printpwFST) usage(messages::switch_without_effect(w));
      continue;
    }
    if (w.size() > 1 && w[0] == '-' && w[1] == '-') {
      bool known = false;
      for (const std::string& t : takes) known |= t == w;
      if (!known || i + 1 >= a.size()) usage(use);
      const std::string& v = a[++i];
      std::string* slot = w == "--simulations"       ? &o.simulations
                          : w == "--seed"            ? &o.seed
                          : w == "--first"           ? &o.first
                          : w == "--threads"         ? &o.threads
                          : w == "--repeat-unit"     ? &o.repeat_unit
                          : w == "--max-attempts"    ? &o.max_attempts
                          : w == "--max-generations" ? &o.max_generations
                                                     : &o.output;
      if (!slot->empty()) usage(use);
      *slot = v;
    } else {
      o.files.push_back(w);
    }
  }
  return o;
}

// A Genepop file's bytes; status 2 when it cannot be opened.
std::string file_text(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) throw error(messages::cannot_open("Genepop file", name), exit_status::cannot_open);
  return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void report_template_warnings(const table_plan& t, bool strict, std::ostream& err) {
  for (const table_model& m : t.models) report_warnings(m.templ, strict, err);
}

int make_table(const std::vector<std::string>& a, const switches& built, const std::string& version,
               std::ostream& out, std::ostream& err) {
  const std::string& use = messages::table_usage;
  const options o = parse(a, 1,
                          {"--simulations", "--seed", "--first", "--threads", "--output",
                           "--max-attempts", "--max-generations"},
                          use);
  if (o.files.size() != 2 || o.simulations.empty() || o.seed.empty()) usage(use);
  table_range r;
  r.count = whole("--simulations", o.simulations, 1, max_simulation_id);
  const auto master = static_cast<std::uint32_t>(whole("--seed", o.seed, 0, 0xFFFFFFFFull));
  if (!o.first.empty()) r.first = whole("--first", o.first, 1, max_simulation_id);
  if (r.first - 1 + r.count > max_simulation_id)
    usage(messages::bad_option_value(
        "--simulations",
        "a count that keeps the last simulation at most " + std::to_string(max_simulation_id),
        o.simulations));
  if (!o.threads.empty()) r.threads = static_cast<int>(whole("--threads", o.threads, 1, 256));
  run_bounds bounds;
  if (!o.max_attempts.empty())
    bounds.max_attempts =
        static_cast<int>(whole("--max-attempts", o.max_attempts, 1, most_attempts));
  if (!o.max_generations.empty())
    bounds.max_generations =
        static_cast<int>(whole("--max-generations", o.max_generations, 1, most_generations));
  table_plan t = prepare_table(o.files[0], o.files[1], o.switches_set.over(built), master, version);
  report_template_warnings(t, o.strict, err);
  if (!o.switches_set.missing_like.empty()) {
    // Every model's template must sample as the data file does.
    for (const table_model& m : t.models)
      t.missing = read_missing_pattern(o.switches_set.missing_like, m.templ);
    t.sw.missing = t.missing.get();
    t.missing_like_sha256 = sha256_hex(file_text(o.switches_set.missing_like));
  }
  t.bounds = bounds;
  // Threads run their simulations at the same time: each may take its share.
  if (o.memory_check) t.memory_per_simulation = machine_memory() / r.threads;
  // On a terminal only, and not over a table written to the same terminal.
  if (isatty(STDERR_FILENO) && !(o.output.empty() && isatty(STDOUT_FILENO))) r.progress = &err;
  // Rows go through iostreams, which have no EINTR path.
  const stop_signals stop(stop_signals::calls::restarted);
  if (o.output.empty()) {
    write_table(t, r, out, "standard output");
    return 0;
  }
  std::ofstream file(o.output, std::ios::out | std::ios::trunc);
  if (!file) throw error(messages::cannot_open("table file", o.output), exit_status::write_failed);
  write_table(t, r, file, o.output);
  file.close();
  if (!file) throw error(messages::write_failed(o.output), exit_status::write_failed);
  return 0;
}

int table_row_file(const std::vector<std::string>& a, const switches& built,
                   const std::string& version, std::ostream& out, std::ostream& err) {
  const std::string& use = messages::table_row_usage;
  if (a.size() < 2) usage(use);
  const options o = parse(a, 2, {"--seed"}, use);
  if (o.files.size() != 2 || o.seed.empty()) usage(use);
  const std::uint64_t id = whole("--table-row", a[1], 1, max_simulation_id);
  const auto master = static_cast<std::uint32_t>(whole("--seed", o.seed, 0, 0xFFFFFFFFull));
  const table_plan t =
      prepare_table(o.files[0], o.files[1], o.switches_set.over(built), master, version);
  report_template_warnings(t, o.strict, err);
  out << draw_simulation(t, id).parameterfile;
  out.flush();
  if (!out) throw error(messages::write_failed("standard output"), exit_status::write_failed);
  return 0;
}

// Writes text to standard output or the --output file.
void deliver(const std::string& text, const std::string& output, std::ostream& out) {
  if (output.empty()) {
    out << text;
    out.flush();
    if (!out) throw error(messages::write_failed("standard output"), exit_status::write_failed);
    return;
  }
  std::ofstream file(output, std::ios::out | std::ios::trunc);
  if (!file) throw error(messages::cannot_open("output file", output), exit_status::write_failed);
  file << text;
  file.close();
  if (!file) throw error(messages::write_failed(output), exit_status::write_failed);
}

int observed(const std::vector<std::string>& a, const switches& built, std::ostream& out,
             std::ostream& err) {
  const std::string& use = messages::observed_usage;
  const options o = parse(a, 1, {"--repeat-unit", "--output"}, use);
  if (o.files.size() != 2) usage(use);
  int unit = 0;
  if (!o.repeat_unit.empty())
    unit = static_cast<int>(whole("--repeat-unit", o.repeat_unit, 1, 1000));
  if (!o.switches_set.missing_like.empty()) usage(messages::missing_like_observed);
  const parameters templ = read_parameter_file(o.files[0], nullptr);
  report_warnings(templ, o.strict, err);
  const switches sw = o.switches_set.over(built);
  const genepop_data data = parse_genepop(file_text(o.files[1]), o.files[1]);
  deliver(observed_statistics(templ, data, o.files[1], unit, sw), o.output, out);
  return 0;
}

}  // namespace

bool is_table_command(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return false;
  const std::string& a = arguments[0];
  return a == "--table" || a == "--table-row" || a == "--observed";
}

int table_command(const std::vector<std::string>& arguments, const switches& sw,
                  const std::string& version, std::ostream& out, std::ostream& err) {
  try {
    if (arguments[0] == "--table") return make_table(arguments, sw, version, out, err);
    if (arguments[0] == "--table-row") return table_row_file(arguments, sw, version, out, err);
    return observed(arguments, sw, out, err);
  } catch (const error& e) {
    err << e.what() << '\n';
    return e.status();
  } catch (const std::exception& e) {
    const error internal = internal_error(e.what());
    err << internal.what() << '\n';
    return internal.status();
  }
}

}  // namespace tarnwick::reftable
