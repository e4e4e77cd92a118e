// Prior keys: names of the parameter file's entries and of their elements,
// indexed as --check shows them (demes, chromosomes and intervals from 0,
// Allee sets and propagule values from 1). A key reads its value from a
// parameter set and writes a drawn value into one.
#pragma once

#include <string>

#include "parameters/parameters.h"

namespace tarnwick::reftable {

enum class key_kind { whole, real, letter };

struct key {
  enum class entry {
    capacity,
    growth_rate,
    allee_a,
    allee_b,
    allee_c,
    extinction,
    migration,
    propagule,
    multiple_migrations,
    generations,
    sample,
    recombination,  // i = chromosome, j = interval or -1 for every interval
    mutation_rate,
    multistep_probability,
    step_probability,
    jsfs_rate,
    offspring_model,
    retry,
    target_state
  };
  entry what = entry::growth_rate;
  int i = -1;
  int j = -1;
  std::string name;  // canonical text: capacity[1], migration[0,1]

  key_kind kind() const;
};

// Parses "name", "name[i]" or "name[i,j]"; throws expression_error naming the
// problem (unknown name, wrong number of indices, malformed index).
key parse_key(const std::string& text);

// Throws expression_error when the key has no element in the template (index
// out of range), or when the template's run does not use it (an unused
// mutation value, a drawn sample size under model 'j', which would change the
// output columns).
void check_key(const key& k, const parameters& p);

// The template's value (a letter as its character code).
double value_of(const key& k, const parameters& p);

// Writes v into p. Whole values must be integral (checked by the caller).
// Throws expression_error when the parameter set cannot hold v (a whole
// number beyond int, multiple_migrations other than 0 or 1).
void apply(const key& k, double v, parameters& p);

// Whether two keys set a common value (recombination[0] and recombination[0,2]).
bool overlap(const key& a, const key& b);

}  // namespace tarnwick::reftable
