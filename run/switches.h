// The five build-time switches as one value, so run control can be handed any
// combination (tests cover them all in one build).
#pragma once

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

}  // namespace tarnwick
