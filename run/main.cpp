// Entry point: "./Tarnwick filename". Reads and checks the whole parameter
// file before any result file is touched, then hands over to the run.
#include <unistd.h>

#include <iostream>

#include "core/error.h"
#include "run/messages.h"
#include "run/parameter_reader.h"
#include "run/run.h"
#include "run/switches.h"

int main(int argc, char** argv) {
  using namespace tarnwick;
  if (argc != 2) {
    std::cerr << messages::usage << '\n';
    return exit_status::usage;
  }
  const switches sw = built_switches();
  parameters p;
  try {
    p = read_parameter_file(argv[1], sw.verbose ? &std::cout : nullptr);
  } catch (const error& e) {
    std::cerr << e.what() << '\n';
    return e.status();
  }
  engine rng(p.seed);
  run_setup setup;
  setup.parameterfile = argv[1];
  setup.version = TARNWICK_VERSION_STRING;
  // Not over a verbose trace on the same terminal.
  setup.progress = isatty(STDERR_FILENO) && !(sw.verbose && isatty(STDOUT_FILENO));
  return run(p, sw, rng, setup, std::cout, std::cerr);
}
