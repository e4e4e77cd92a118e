// Small deme fixtures for the demography tests.
#pragma once

#include <vector>

#include "demography/deme.h"

namespace tarnwick::testing {

// Named defaults for the long positional constructor of deme, so a test sets only the fields it is
// about.
struct deme_setup {
  int id = 1;
  double size = 50;
  double capacity = 100;
  double growthrate = 0.5;
  double allee_a = 0.1;
  double allee_b = 0.2;
  double allee_c = 0.01;
  double extinctionprob = 0;
  double propagule = 1;
  // Two destinations with probability 0, so by default nobody emigrates.
  std::vector<double> migrationprobs = {0, 0};
  char offspringmodel = 'p';

  // Leaves the setup unchanged, so one setup can build several identical demes.
  deme build() const {
    return deme(id, size, capacity, growthrate, allee_a, allee_b, allee_c, extinctionprob,
                propagule, migrationprobs, offspringmodel);
  }
};

inline deme with_model(char model, double size, double capacity = 100) {
  deme_setup s;
  s.offspringmodel = model;
  s.size = size;
  s.capacity = capacity;
  return s.build();
}

}  // namespace tarnwick::testing
