// The set of demes of one attempt and the records it leaves for the backward
// pass: history, family sizes and the founder sizes of deme 1.
#pragma once

#include <iostream>
#include <vector>

#include "core/engine.h"
#include "core/types.h"
#include "demography/deme.h"
#include "demography/domain_error.h"

namespace tarnwick {

class metapopulation {
 public:
  metapopulation(int numberofdemes, std::vector<int> initialsizes,
                 std::vector<int> capacities, double growthrate, double allee_a,
                 double allee_b, double allee_c, double extinctionprob,
                 std::vector<std::vector<double>> migrationprobs, double propagule,
                 char offspringmodel);

  // Advances every deme by one generation; appends one record and one
  // founder entry.
  void next_gen(bool multiplemigrations, engine& rng) {
    // Inline: most generations of a refused attempt have the source alone,
    // sending nobody, and cost little more than its draws.
    if (!(others_empty_ && demes[0].size > 0)) return busy_gen(multiplemigrations, rng, false);
    try {
      if (!demes[0].emigrates(multiplemigrations, rng, outflow_)) {
        if (++quiet_ == 1 || quiet_ == max_deferred) quiet_edge();
        return;
      }
    } catch (const domain_error& stop) {
      stopped(stop);
    }
    busy_gen(multiplemigrations, rng, true);
  }

  // From now on (until restart) a quiet generation, in which every deme but
  // the source is empty, receives nobody and the source sends nobody, only
  // counts: its record, founder entry and empty family lists are written by
  // settle() or by the next generation that is not quiet. An attempt that
  // is refused never reads its records, and a refused attempt of a rarely
  // colonised deme is mostly quiet generations. Until settle(), history,
  // foundersizes and the family lists lack those generations (foundersizes
  // lacks only zeros). At most max_deferred generations wait.
  void defer_quiet();
  void settle();
  // The sizes at the end of the last generation (the last record's first
  // list), deferred or not.
  const std::vector<int>& last_sizes() const {
    return quiet_ > 0 ? quiet_sizes_ : history.back()[0];
  }

  // Back to the state it was made in, for another attempt. The storage of the
  // records is kept for the records to come, so that an attempt after the
  // first allocates little or nothing.
  void restart();

  // Every deme's family sizes, indexed deme, generation, breeding unit. The
  // second form moves them out of a metapopulation that is done with them.
  familysizes_t get_familysizes() const&;
  familysizes_t get_familysizes() &&;

  // Diagnostic dump of the history, newest record labelled 0.
  void print_history(std::ostream& out = std::cout) const;

  int numberofdemes;
  std::vector<deme> demes;
  std::vector<int> immigrants;
  history_t history;
  std::vector<int> foundersizes;

 private:
  // Working lists of next_gen, kept so that a generation allocates only its
  // record.
  std::vector<int> outflow_;
  std::vector<long long> arriving_;
  std::vector<long long> sizes_;
  std::vector<int> initialsizes_;
  history_t spare_records_;  // by record (spare_lists.h)
  static constexpr std::size_t max_deferred = 4096;
  bool defer_ = false;
  std::size_t quiet_ = 0;         // quiet generations not yet written
  std::vector<int> quiet_sizes_;  // their sizes: the source's, then zeros
  // Quiet generations deferred, and every deme but the source empty and
  // receiving nobody: a generation is quiet unless the source sends someone.
  bool others_empty_ = false;
  void write_quiet();
  // The first quiet generation of a run of them (their sizes), or the last
  // that may wait.
  void quiet_edge();
  // next_gen for every other generation; source_stepped: the source's
  // emigration is in outflow_ already.
  void busy_gen(bool multiplemigrations, engine& rng, bool source_stepped);
  void set_others_empty();
  // A deme's domain error as the stop of this generation.
  [[noreturn]] void stopped(const domain_error& stop) const;
};

}  // namespace tarnwick
