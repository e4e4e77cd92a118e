// One deme's share of a generation: arrival, extinction, reproduction and the
// propagules it sends. Reproduction itself is in reproduction.cpp.
#include "demography/deme.h"

#include <algorithm>
#include <boost/random/binomial_distribution.hpp>
#include <boost/random/uniform_real_distribution.hpp>
#include <cmath>
#include <utility>

#include "demography/domain_error.h"
#include "demography/messages.h"
#include "demography/spare_lists.h"

namespace tarnwick {

deme::deme(int id_, double size_, double capacity_, double growthrate_, double allee_a_,
           double allee_b_, double allee_c_, double extinctionprob_, double propagule_,
           const std::vector<double>& migrationprobs_, char offspringmodel_)
    : id(id_),
      size(size_),
      capacity(capacity_),
      growthrate(growthrate_),
      allee_a(allee_a_),
      allee_b(allee_b_),
      allee_c(allee_c_),
      extinctionprob(extinctionprob_),
      propagule(propagule_),
      migrationprobs(migrationprobs_),
      offspringmodel(offspringmodel_),
      initial_size_(size_),
      initial_migrationprobs_(migrationprobs_) {}

void deme::restart() {
  size = initial_size_;
  migrationprobs = initial_migrationprobs_;
  // The lists of the attempt that ended become the storage of the next; the
  // storage before them was taken by that attempt, slot by slot, as far as it went.
  familysizes.swap(spare_lists_);
  familysizes.clear();
}

family_list deme::next_list() { return take_list(spare_lists_, familysizes.size()); }

void deme::record_empty(std::size_t n) {
  for (std::size_t g = 0; g < n; ++g) familysizes.push_back(next_list());
}

std::vector<int> deme::next_gen(int immigrants, bool multiplemigrations, engine& rng) {
  std::vector<int> outflow;
  next_gen(immigrants, multiplemigrations, rng, outflow);
  return outflow;
}

void deme::next_gen(int immigrants, bool multiplemigrations, engine& rng,
                    std::vector<int>& outflow) {
  if (id < 0 || static_cast<std::size_t>(id) >= migrationprobs.size()) {
    throw internal_error(demography_messages::id_outside_row);
  }
  boost::random::uniform_real_distribution<double> uniform(0.0, 1.0);

  // The source deme ignores its immigrants, never dies out and never breeds.
  if (id != 0) {
    size += immigrants;
    if (size > 0) {
      if (uniform(rng) < extinctionprob) {
        size = 0;
        familysizes.push_back(next_list());
      } else {
        reproduction(rng);
      }
    } else {
      familysizes.push_back(next_list());
    }
  }

  // Tested once: a deme emptied part-way still draws for every destination,
  // its own included, so the number of draws depends on D alone.
  if (!(size > 0 && emigrates(multiplemigrations, rng, outflow)))
    set_zeros(outflow, migrationprobs.size());
  outflow[id] = static_cast<int>(size);
}

void deme::sends_from(std::size_t j, bool multiplemigrations, engine& rng,
                      std::vector<int>& outflow) {
  const std::size_t d = migrationprobs.size();
  set_zeros(outflow, d);
  outflow[j] = send(j, multiplemigrations, rng);
  for (++j; j < d; ++j)
    outflow[j] =
        unit_uniform_below(rng(), migrationprobs[j]) ? send(j, multiplemigrations, rng) : 0;
  outflow[id] = static_cast<int>(size);
}

int deme::send(std::size_t j, bool multiplemigrations, engine& rng) {
  int h = 0;
  // A propagule that is not a size of 1 or more (NaN included) is a
  // proportion and must be a probability.
  if (!(propagule >= 1)) {
    if (!(propagule >= 0.0 && propagule <= 1.0)) {
      throw domain_error(id, demography_messages::propagule_probability(propagule, size));
    }
    h = boost::random::binomial_distribution<int, double>(static_cast<int>(size), propagule)(rng);
  } else {
    // Compared as doubles so that a huge propagule value cannot overflow an int.
    h = static_cast<int>(std::min(std::trunc(propagule), size));
  }
  // Deme 0 founds each deme at most once unless multiple migrations are allowed.
  if (h != 0 && !multiplemigrations && id == 0) migrationprobs[j] = 0;
  if (id != 0) size -= h;
  return h;
}

}  // namespace tarnwick
