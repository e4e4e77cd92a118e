// A whole run after the parameter file has been read: the result files, the
// header, every replicate and the run record, with errors turned into one
// line on err and an exit status. main is this plus the command line and the
// stop signals, caught for the whole life of the program.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "core/engine.h"
#include "parameters/bounds.h"
#include "parameters/parameters.h"
#include "parameters/switches.h"

namespace tarnwick {

struct run_setup {
  std::string parameterfile;  // as given on the command line
  std::string parametertext;  // its text, as read once for the run
  std::string version;        // program version for the run record
  bool progress = false;      // live progress line on err (a terminal)
  bool summary = false;       // one line on err when the run ends (a terminal)
  bool notices = false;       // once-a-minute notice of a stuck replicate on err (not a terminal)
  run_bounds bounds;
  bool demography_all = false;    // --demography-all: the two files of every colonised deme
  std::optional<switches> built;  // when the switches in force differ from the built ones
  std::string switch_options;     // the options that set them, for the run record
};

// rng is seeded by the caller. Verbose trace goes to out; messages and the
// progress line to err. Returns the exit status.
int run(const parameters& p, const switches& sw, engine& rng, const run_setup& setup,
        std::ostream& out, std::ostream& err);

}  // namespace tarnwick
