// The five build-time switches as one value, so run control can be handed any
// combination (tests cover them all in one build), with the two choices of
// the command line that also shape the statistics: the study set and the
// missing-data pattern of a data file.
#pragma once

#include "stats/diploid_sample.h"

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

}  // namespace tarnwick
