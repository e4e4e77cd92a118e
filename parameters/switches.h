// The five build-time switches as one value, so run control can be handed any
// combination (tests cover them all in one build), with the two choices of
// the command line that also shape the statistics: the study set and the
// missing-data pattern of a data file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/types.h"

namespace tarnwick {

struct switches {
  bool verbose = false;          // trace and parameter echo on standard output
  bool printdemography = true;   // the demography file
  bool printallstats = false;    // per-locus and haplotype columns
  bool printpwFST = false;       // pairwise fixation indices per locus
  bool printgenotypes = false;   // the genotype file
  bool studystats = false;       // the study statistics after the other statistics columns
  // Genotypes missing in a data file, masked in every sample before its
  // statistics; null: every genotype typed. Owned by whoever read the file,
  // for the whole run or table.
  const missing_pattern* missing = nullptr;
};

// The combination this program was built with.
switches built_switches();

// Switches set on the command line (--allstats, --no-demography, ...); the
// others keep the values the program was built with.
struct switch_options {
  std::optional<bool> verbose, printdemography, printallstats, printpwFST, printgenotypes;
  std::optional<bool> studystats;  // --statistics study / standard
  std::string missing_like;        // --missing-like FILE: read by the caller into the switches
  switches over(switches built) const;
  // The options as given, in a fixed order, e.g. "--allstats --no-demography".
  std::string text() const;
};

// Sets the switch a run-time switch option (--allstats, --no-pwfst, ...)
// names; false when the argument is no such option.
bool set_switch_option(const std::string& option, switch_options& set);

// "--statistics NAME" (standard, the columns of today's rows, or study: those
// and the study statistics) and "--missing-like FILE" at arguments[i]; moves i
// past the value. False when arguments[i] is neither; problem is set for a
// bad or absent value.
bool set_statistics_option(const std::vector<std::string>& arguments, std::size_t& i,
                           switch_options& set, std::string& problem);

// "verbose off, printdemography on, ..." as --version and --check write them.
std::string switches_text(const switches& sw);

}  // namespace tarnwick
