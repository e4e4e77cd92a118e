// An estimate of the peak memory of one replicate, from the settings alone:
// the records of one attempt of the forward run (sizes, migrations, family
// sizes), the genealogy of the largest chromosome with its genotypes and
// per-locus values, and the output header, row and spectrum table. The cost
// of each item is written once below, per element, so that a change of the
// data layout changes one constant. A run whose estimate is above the
// machine's memory is refused before any file is touched.
#pragma once

#include <string>

#include "parameters/bounds.h"
#include "parameters/parameters.h"
#include "parameters/switches.h"

namespace tarnwick {

// A run to a target state or a conditioned chain has no fixed length: it is
// counted at this many generations.
constexpr long long estimated_open_generations = 1000;

struct memory_estimate {
  double records = 0;         // bytes: the forward run's records of one attempt
  double genealogy = 0;       // bytes: trees, lineages, genotypes of the largest chromosome
  double output = 0;          // bytes: header, row, statistics, spectrum table
  int chromosome = -1;        // the largest chromosome (-1: no sample, no genealogy)
  long long generations = 0;  // the records counted
  bool open_length = false;   // generations counted at estimated_open_generations

  double total() const { return records + genealogy + output; }
};

memory_estimate estimate_memory(const parameters& p, const switches& sw);

// Physical memory of this machine in bytes (0 when unknown).
double machine_memory();

// Throws tarnwick::error (status 1) when the estimate exceeds `available`
// bytes (0: unknown, nothing is refused).
void refuse_beyond_memory(const parameters& p, const switches& sw, double available,
                          const std::string& source);

// "12.5 MiB", "3.2 GiB".
std::string bytes_text(double bytes);

}  // namespace tarnwick
