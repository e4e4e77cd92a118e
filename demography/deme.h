// One local population of the metapopulation: its state, its share of a
// generation (arrival, extinction, reproduction, emigration) and its record of
// family sizes.
#pragma once

#include <vector>

#include "core/engine.h"
#include "core/types.h"
#include "core/unit_uniform.h"

namespace tarnwick {

class deme {
 public:
  deme(int id, double size, double capacity, double growthrate, double allee_a,
       double allee_b, double allee_c, double extinctionprob, double propagule,
       const std::vector<double>& migrationprobs, char offspringmodel);

  // Replaces the deme's N individuals by the next generation under the
  // offspring model; appends at most one family-size list.
  // Precondition: id != 0 and size > 0.
  void reproduction(engine& rng);

  // One generation of this deme: immigrants join, extinction, reproduction,
  // emigration. Returns the outflow (D ints): entry j != id the emigrants sent
  // to deme j, entry id the deme's size at the end of the step.
  std::vector<int> next_gen(int immigrants, bool multiplemigrations, engine& rng);
  // The same, into outflow (its storage reused from one generation to the next).
  void next_gen(int immigrants, bool multiplemigrations, engine& rng, std::vector<int>& outflow);

  // The emigration of a deme with individuals: one uniform per destination,
  // its own included. False, outflow untouched, while every uniform is at
  // least its migration probability (as in most generations, and in nearly
  // every one of a refused attempt's source); else outflow is next_gen's.
  // Inline, so that a source stepped alone costs little more than its draws.
  bool emigrates(bool multiplemigrations, engine& rng, std::vector<int>& outflow) {
    for (std::size_t j = 0; j < migrationprobs.size(); ++j)
      if (unit_uniform_below(rng(), migrationprobs[j])) {
        sends_from(j, multiplemigrations, rng, outflow);
        return true;
      }
    return false;
  }

  // Back to the state it was made in, for another attempt: its size and
  // migration row as given, no family sizes. The storage of the family lists
  // is kept for the lists to come.
  void restart();

  // Appends the family lists of n generations in which the deme was empty
  // and received nobody (what next_gen appends then: an empty list each).
  void record_empty(std::size_t n);

  int id;
  double size;
  double capacity;
  double growthrate;
  double allee_a;
  double allee_b;
  double allee_c;
  double extinctionprob;
  double propagule;
  std::vector<double> migrationprobs;
  char offspringmodel;
  std::vector<family_list> familysizes;

 private:
  // The outputs or variates of one generation's draws before they become
  // families, kept so that reproduction allocates only the family list it
  // records.
  family_list draws_;
  // next_gen's emigration from destination j on, j's uniform drawn and
  // below its probability.
  void sends_from(std::size_t j, bool multiplemigrations, engine& rng, std::vector<int>& outflow);
  // The propagule sent to deme j once its uniform fell below the migration
  // probability; taken from size unless this is the source.
  int send(std::size_t j, bool multiplemigrations, engine& rng);
  // The next generation's family list, in the storage kept for it.
  family_list next_list();

  double initial_size_;
  std::vector<double> initial_migrationprobs_;
  std::vector<family_list> spare_lists_;  // by generation
};

// The growth factor lambda of a deme of size n and capacity k.
double growth_factor(double n, double k, double growthrate, double allee_a,
                     double allee_b);

}  // namespace tarnwick
