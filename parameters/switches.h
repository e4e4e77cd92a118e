// The five build-time switches as one value, so run control can be handed any
// combination (tests cover them all in one build).
#pragma once

#include <optional>
#include <string>

namespace tarnwick {

struct switches {
  bool verbose = false;          // trace and parameter echo on standard output
  bool printdemography = true;   // the demography file
  bool printallstats = false;    // per-locus and haplotype columns
  bool printpwFST = false;       // pairwise fixation indices per locus
  bool printgenotypes = false;   // the genotype file
};

// The combination this program was built with.
switches built_switches();

// Switches set on the command line (--allstats, --no-demography, ...); the
// others keep the values the program was built with.
struct switch_options {
  std::optional<bool> verbose, printdemography, printallstats, printpwFST, printgenotypes;
  switches over(switches built) const;
  // The options as given, in a fixed order, e.g. "--allstats --no-demography".
  std::string text() const;
};

// Sets the switch a run-time switch option (--allstats, --no-pwfst, ...)
// names; false when the argument is no such option.
bool set_switch_option(const std::string& option, switch_options& set);

// "verbose off, printdemography on, ..." as --version and --check write them.
std::string switches_text(const switches& sw);

}  // namespace tarnwick
