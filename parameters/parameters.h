// The parameter set of a run: every value of the parameter file under one name,
// read once and then read-only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/types.h"

namespace tarnwick {

// A setting that reads but most likely not as meant: its line, entry, the
// word concerned, the warning line and the error line that --strict gives.
struct reader_warning {
  int line = 0;
  std::string entry;
  std::string word;
  std::string message;
  std::string refusal;

  bool operator==(const reader_warning& o) const {
    return line == o.line && entry == o.entry && word == o.word && message == o.message &&
           refusal == o.refusal;
  }
};

struct parameters {
  char seedmode = 'n';
  std::uint32_t seed = 0;
  std::string basename;
  int replicates = 0;
  int numberofdemes = 0;
  std::vector<int> capacities;
  double growthrate = 0;
  std::vector<std::array<double, 3>> alleesets;  // (allee_a, allee_b, allee_c)
  double extinctionprob = 0;
  table migrationprobs;  // D x D, diagonal 0
  std::vector<double> propagules;
  bool multiplemigrations = false;
  int generations = 5;
  std::vector<int> samplesizes;
  int numberofchromosomes = 0;
  std::vector<int> lociperchromosome;
  table recombinationrates;  // per chromosome, L_c - 1 rates (or none)
  char mutationmodel = 's';
  int numberofalleles = 0;
  table mutationmatrix;  // K x K, model 'k' only
  table mutationparams;  // the table handed to the mutation step
  char offspringmodel = 'p';
  int retry = 0;
  int targetstate = 0;
  std::string conditionfile;  // empty when absent
  bool conditioned = false;
  table conditionmatrix;  // the condition file's numbers, read once at start-up
  std::string seedfile;   // seed mode 'f' only

  // Where each entry came from: the entry in the user's words and its line
  // number in the parameter file, in reading order.
  std::vector<std::pair<std::string, int>> entrylines;
  // The line each entry ends on, in the same order: the values of an entry
  // with a fixed count of them may stand on several lines.
  std::vector<int> entrylastlines;
  // The propagule values as written, for tools that copy the entry.
  std::vector<std::string> propagulewritten;
  // In reading order; a run prints them before it starts, --strict refuses them.
  std::vector<reader_warning> warnings;

  // Propagule value of replicate r: the list entry, or its last one.
  double propagule(int r) const;
};

}  // namespace tarnwick
