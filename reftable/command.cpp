#include "reftable/command.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <new>
#include <ostream>

#include "core/error.h"
#include "core/stop_signal.h"
#include "files/output_file.h"
#include "parameters/memory_estimate.h"
#include "parameters/parameter_reader.h"
#include "parameters/switches.h"
#include "reftable/genepop.h"
#include "reftable/given_rows.h"
#include "reftable/input_file.h"
#include "reftable/messages.h"
#include "reftable/missing_like.h"
#include "reftable/observed.h"
#include "reftable/seeds.h"
#include "reftable/sha256.h"
#include "reftable/simulation.h"
#include "reftable/table_progress.h"
#include "reftable/table_resume.h"
#include "reftable/table_writer.h"

namespace tarnwick::reftable {
namespace {

struct options {
  std::vector<std::string> files;  // the mode's own arguments
  switch_options switches_set;     // --allstats, --pwfst and their --no- forms
  bool strict = false;             // the templates' warnings are errors
  bool memory_check = true;        // --no-memory-check turns it off
  bool resume = false;             // --resume: go on with the --output table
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
    if (w == "--resume") {
      o.resume = true;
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

// Reads a command's input files as the main program reads its parameter
// file: with the stop signals caught and opens and reads interruptible, so a
// stop while a FIFO waits for its writer ends the command with the reader's
// line ("interrupted by SIGTERM"), and memory running out is said as such.
template <class Read>
auto read_inputs(Read read) {
  const stop_signals stop;
  try {
    auto inputs = read();
    stop_if_signalled();  // a stop that came while a regular file was read
    return inputs;
  } catch (const std::bad_alloc&) {
    throw error(messages::inputs_out_of_memory, exit_status::stopped);
  }
}

// The templates' warnings, then the prior file's; under strict the first is an error.
void report_template_warnings(const table_plan& t, bool strict, std::ostream& err) {
  for (const table_model& m : t.models) report_warnings(m.templ, strict, err);
  if (strict && !t.prior_warnings.empty())
    throw error(t.prior_warnings.front().refusal, exit_status::usage);
  for (const reader_warning& w : t.prior_warnings) err << w.message << '\n';
}

// Every file a table reads, for the refusal of an output that is one of them.
std::vector<named_input> table_inputs(const std::string& priorfile, const table_plan& t) {
  std::vector<named_input> inputs{{"prior file", priorfile}};
  for (const table_model& m : t.models) inputs.push_back({"template", m.templatefile});
  if (!t.given_file.empty()) inputs.push_back({"rows file", t.given_file});
  return inputs;
}

// --table, or --table-rows FILE: the rows of FILE simulated as a table's rows
// (the same file rules, header and statuses), their values given, not drawn.
int make_table(const std::vector<std::string>& a, const switches& built, const std::string& version,
               std::ostream& out, std::ostream& err) {
  const bool given = a[0] == "--table-rows";
  const std::string& use = given ? messages::table_rows_usage : messages::table_usage;
  const options o = parse(a, 1,
                          {given ? "--first" : "--simulations", "--seed", "--first", "--threads",
                           "--output", "--max-attempts", "--max-generations"},
                          use);
  if (o.files.size() != (given ? 3u : 2u) || (!given && o.simulations.empty()) || o.seed.empty() ||
      (given && o.resume))
    usage(use);
  if (o.resume && o.output.empty()) usage(messages::resume_without_output);
  table_range r;
  if (!given) r.count = whole("--simulations", o.simulations, 1, max_simulation_id);
  const auto master = static_cast<std::uint32_t>(whole("--seed", o.seed, 0, 0xFFFFFFFFull));
  if (!o.first.empty()) r.first = whole("--first", o.first, 1, max_simulation_id);
  if (r.first - 1 + r.count > max_simulation_id)
    usage(messages::bad_option_value(
        "--simulations",
        "a count that keeps the last simulation at most " + std::to_string(max_simulation_id),
        o.simulations));
  if (!o.threads.empty()) r.threads = static_cast<int>(whole("--threads", o.threads, 1, 256));
  run_bounds bounds;
  bounds.max_attempts = table_max_attempts;
  if (!o.max_attempts.empty())
    bounds.max_attempts =
        static_cast<int>(whole("--max-attempts", o.max_attempts, 1, most_attempts));
  if (!o.max_generations.empty())
    bounds.max_generations =
        static_cast<int>(whole("--max-generations", o.max_generations, 1, most_generations));
  const std::size_t priors_at = given ? 1 : 0;  // --table-rows names its FILE first
  table_plan t = read_inputs([&] {
    return prepare_table(o.files[priors_at], o.files[priors_at + 1], o.switches_set.over(built),
                         master, version);
  });
  report_template_warnings(t, o.strict, err);
  if (!o.switches_set.missing_like.empty()) {
    read_inputs([&] {
      // Every model's template must sample as the data file does.
      for (const table_model& m : t.models)
        t.missing = read_missing_pattern(o.switches_set.missing_like, m.templ);
      t.missing_like_sha256 =
          sha256_hex(read_input(o.switches_set.missing_like, messages::genepop_file));
      return 0;
    });
    t.sw.missing = t.missing.get();
  }
  if (given) {
    t.given = read_given_rows(o.files[0], t, r.first);
    t.given_file = o.files[0];
    r.count = t.given.size();
  }
  t.bounds = bounds;
  // Threads run their simulations at the same time: each may take its share.
  if (o.memory_check) t.memory_per_simulation = machine_memory() / r.threads;
  // On a terminal only, and not over a table written to the same terminal.
  if (isatty(STDERR_FILENO) && !(o.output.empty() && isatty(STDOUT_FILENO))) r.progress = &err;
  std::vector<named_input> inputs = table_inputs(o.files[priors_at], t);
  if (!o.switches_set.missing_like.empty())
    inputs.push_back({"Genepop file", o.switches_set.missing_like});
  // Rows on standard output go through iostreams, which have no EINTR path.
  const stop_signals stop(stop_signals::calls::restarted);
  if (o.output.empty()) {
    refuse_stdout_as_input("table", inputs);
    stream_sink sink(out, "standard output");
    write_table(t, r, sink, "standard output");
    return 0;
  }
  output_file file(o.output, "table file", inputs);
  if (o.resume && file.exists()) {
    const resume_point p =
        find_resume_point(file.read(), table_header(t), r.first, r.count, o.output);
    // Already whole: nothing is touched.
    if (p.complete && p.rows == r.count) {
      if (r.progress) table_progress(r.progress, r.count, p.rows).finish(o.output);
      return 0;
    }
    file.continue_after(p.keep, static_cast<long long>(p.rows));
    r.resumed = true;
    r.done = p.rows;
  } else {
    file.create();
  }
  file_sink sink(file);
  write_table(t, r, sink, o.output);
  return 0;
}

int table_row_file(const std::vector<std::string>& a, const switches& built,
                   const std::string& version, std::ostream& out, std::ostream& err) {
  const std::string& use = messages::table_row_usage;
  if (a.size() < 2) usage(use);
  const options o = parse(a, 2, {"--seed"}, use);
  if (o.files.size() != 2 || o.seed.empty() || o.resume) usage(use);
  const std::uint64_t id = whole("--table-row", a[1], 1, max_simulation_id);
  const auto master = static_cast<std::uint32_t>(whole("--seed", o.seed, 0, 0xFFFFFFFFull));
  const table_plan t = read_inputs([&] {
    return prepare_table(o.files[0], o.files[1], o.switches_set.over(built), master, version);
  });
  report_template_warnings(t, o.strict, err);
  refuse_stdout_as_input("parameter file", table_inputs(o.files[0], t));
  out << draw_simulation(t, id).parameterfile;
  out.flush();
  if (!out) throw error(messages::write_failed("standard output"), exit_status::write_failed);
  return 0;
}

// Writes the header and row to standard output or the --output file.
void deliver(const std::string& text, const std::string& output,
             const std::vector<named_input>& inputs, std::ostream& out) {
  if (output.empty()) {
    refuse_stdout_as_input("observed row", inputs);
    out << text;
    out.flush();
    if (!out) throw error(messages::write_failed("standard output"), exit_status::write_failed);
    return;
  }
  output_file file(output, "output file", inputs);
  file.create();
  const std::size_t header_end = text.find('\n') + 1;
  file.write_head(text.substr(0, header_end));
  file.write_row(text.substr(header_end));
}

int observed(const std::vector<std::string>& a, const switches& built, std::ostream& out,
             std::ostream& err) {
  const std::string& use = messages::observed_usage;
  const options o = parse(a, 1, {"--repeat-unit", "--output"}, use);
  if (o.files.size() != 2 || o.resume) usage(use);
  int unit = 0;
  if (!o.repeat_unit.empty())
    unit = static_cast<int>(whole("--repeat-unit", o.repeat_unit, 1, 1000));
  if (!o.switches_set.missing_like.empty()) usage(messages::missing_like_observed);
  parameters templ;
  const genepop_data data = read_inputs([&] {
    templ = read_parameter_file(o.files[0], nullptr);
    report_warnings(templ, o.strict, err);
    return parse_genepop(read_input(o.files[1], messages::genepop_file), o.files[1]);
  });
  const switches sw = o.switches_set.over(built);
  deliver(observed_statistics(templ, data, o.files[1], unit, sw), o.output,
          {{"template", o.files[0]}, {"Genepop file", o.files[1]}}, out);
  return 0;
}

bool is_mode_word(const std::string& a) {
  return a == "--table" || a == "--table-rows" || a == "--table-row" || a == "--observed";
}

// Options of any mode that take the next word as their value.
bool takes_value(const std::string& a) {
  for (const char* o : {"--simulations", "--seed", "--first", "--threads", "--output",
                        "--repeat-unit", "--max-attempts", "--max-generations"})
    if (a == o) return true;
  return false;
}

// Where the mode word stands: switches and options may come before it. The
// values of options are not mode words, nor is anything after "--" (a file
// named like one). arguments.size() when there is none.
std::size_t mode_position(const std::vector<std::string>& arguments) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (a == "--") break;
    if (is_mode_word(a)) return i;
    if (takes_value(a)) ++i;
  }
  return arguments.size();
}

// The arguments with the mode word first (--table-row with its number), the
// others in their order.
std::vector<std::string> mode_first(const std::vector<std::string>& arguments) {
  const std::size_t m = mode_position(arguments);
  if (m == arguments.size()) return arguments;
  const std::size_t words = arguments[m] == "--table-row" && m + 1 < arguments.size() ? 2 : 1;
  std::vector<std::string> ordered(arguments.begin() + static_cast<std::ptrdiff_t>(m),
                                   arguments.begin() + static_cast<std::ptrdiff_t>(m + words));
  for (std::size_t i = 0; i < arguments.size(); ++i)
    if (i < m || i >= m + words) ordered.push_back(arguments[i]);
  return ordered;
}

}  // namespace

bool is_table_command(const std::vector<std::string>& arguments) {
  return mode_position(arguments) < arguments.size();
}

int table_command(const std::vector<std::string>& given, const switches& sw,
                  const std::string& version, std::ostream& out, std::ostream& err) {
  const std::vector<std::string> arguments = mode_first(given);
  try {
    if (arguments[0] == "--table" || arguments[0] == "--table-rows")
      return make_table(arguments, sw, version, out, err);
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
