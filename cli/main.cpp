// Entry point: "./Tarnwick filename" reads and checks the whole parameter
// file before any result file is touched, then hands over to the run;
// "--check filename" stops after the checks and says what the file means.
#include <malloc.h>
#include <unistd.h>

#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "check/check_mode.h"
#include "cli/command_line.h"
#include "core/error.h"
#include "core/messages.h"
#include "core/stop_signal.h"
#include "files/standard_streams.h"
#include "parameters/feasibility.h"
#include "parameters/memory_estimate.h"
#include "parameters/parameter_reader.h"
#include "parameters/switches.h"
#include "reftable/command.h"
#include "reftable/messages.h"
#include "reftable/missing_like.h"
#include "run/run.h"

namespace {

using namespace tarnwick;

// Memory a replicate frees stays with the process for the next one. A
// replicate's records (tens of MiB under large demes) are freed at its end;
// handed back to the system they would be faulted in again, page by page,
// in the next replicate, which costs more than its first generations' draws.
// Blocks below 32 MiB come from the heap (and are reused there), and up to
// 64 MiB of free heap is kept; peak memory is what it was. Runs only: a
// table's threads would grow their arenas by the same pad and fault it in
// under one address-space lock, which cost a fifth of an 8-thread table,
// while its simulations are too small to gain from it.
void keep_freed_memory() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TOP_PAD, 64 << 20);
#endif
}

// Refuses the study statistics under model 'j'; reads a --missing-like file
// against the parameter set (null without one). Throws tarnwick::error.
std::shared_ptr<const missing_pattern> statistics_options(const command& c, const parameters& p,
                                                          const switches& sw) {
  if (sw.studystats && p.mutationmodel == 'j')
    throw error(c.filename + ": " + reftable::messages::study_needs_genotypes, exit_status::usage);
  if (c.switches_set.missing_like.empty()) return nullptr;
  return reftable::read_missing_pattern(c.switches_set.missing_like, p);
}

// The same for a dry run, as a run would refuse them: a message and the status,
// or 0. A parameter file that cannot be read is left to the dry run to describe.
int check_statistics_options(const command& c, const switches& sw) {
  if (!sw.studystats && c.switches_set.missing_like.empty()) return 0;
  parameters p;
  try {
    p = read_parameter_file(c.filename, nullptr);
  } catch (const std::exception&) {
    return 0;
  }
  try {
    statistics_options(c, p, sw);
  } catch (const error& e) {
    std::cerr << e.what() << '\n';
    return e.status();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tarnwick;
  const switches built = built_switches();
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (reftable::is_table_command(arguments))
    return reftable::table_command(arguments, built, TARNWICK_VERSION_STRING, std::cout, std::cerr);
  keep_freed_memory();
  // For the rest of the program's life, so a stop while a FIFO is opened or
  // read counts too, and a repeated SIGTERM while the program exits after an
  // orderly stop does not end it by the default action after all.
  catch_stop_signals_for_good();
  // Writes to standard output and error go on through EINTR, as the result files' do.
  const standard_streams streams;
  const command c = parse_command_line(arguments);
  switches sw = c.switches_set.over(built);
  switch (c.what) {
    case command::action::usage:
      std::cerr << c.problem << '\n';
      return exit_status::usage;
    case command::action::help:
      std::cout << help_text();
      return 0;
    case command::action::version:
      std::cout << version_text(TARNWICK_VERSION_STRING, built);
      return 0;
    case command::action::check:
      if (const int status = check_statistics_options(c, sw)) return status;
      return check_parameter_file(c.filename, sw, std::cout, std::cerr, c.json, c.strict,
                                  c.memory_check, c.demography_all);
    case command::action::run:
      break;
  }
  parameters p;
  std::string text;
  std::shared_ptr<const missing_pattern> missing;  // sw.missing, for the whole run
  try {
    p = read_parameter_file(c.filename, sw.verbose ? &std::cout : nullptr, &text);
    report_warnings(p, c.strict, std::cerr);
    missing = statistics_options(c, p, sw);
    sw.missing = missing.get();
    refuse_impossible(p, sw, c.filename);
    refuse_beyond_memory(p, sw, c.memory_check ? machine_memory() : 0, c.filename);
  } catch (const error& e) {
    std::cerr << e.what() << '\n';
    return e.status();
  } catch (const std::bad_alloc&) {
    std::cerr << core_messages::out_of_memory(core_messages::run_start,
                                                   core_messages::reading_grew)
              << '\n';
    return exit_status::stopped;
  } catch (const std::exception& e) {
    // Not bad input the reader recognised: a bug, said as such, not an abort.
    const error internal = internal_error(e.what());
    std::cerr << internal.what() << '\n';
    return internal.status();
  }
  engine rng(p.seed);
  run_setup setup;
  setup.parameterfile = c.filename;
  setup.parametertext = std::move(text);
  setup.version = TARNWICK_VERSION_STRING;
  setup.built = built;
  setup.switch_options = c.switches_set.text();
  // Not over a verbose trace on the same terminal.
  setup.progress = isatty(STDERR_FILENO) && !(sw.verbose && isatty(STDOUT_FILENO));
  setup.summary = isatty(STDERR_FILENO);
  // Off a terminal a stuck replicate says so once a minute, for logs.
  setup.notices = !isatty(STDERR_FILENO);
  setup.bounds = c.bounds;
  setup.demography_all = c.demography_all;
  return run(p, sw, rng, setup, std::cout, std::cerr);
}
