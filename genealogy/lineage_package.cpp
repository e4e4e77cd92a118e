// Lineage packages: the sampled individual, the split into parent packages by
// recombination and the merge of two packages that share a parent.
#include "genealogy/lineage_package.h"

#include <boost/random/uniform_real_distribution.hpp>
#include <ostream>
#include <utility>

#include "core/error.h"
#include "genealogy/messages.h"

namespace tarnwick {

lineage_package::lineage_package(int firstnumber, int numberofloci, int deme,
                                 int numberofdemes)
    : numberoflineages(2 * numberofloci) {
  std::vector<int> descendants(static_cast<std::size_t>(numberofdemes), 0);
  if (deme >= 0 && deme < numberofdemes) descendants[static_cast<std::size_t>(deme)] = 1;
  const std::vector<int> nochildren;
  for (int h = 0; h < 2; ++h) {
    chromosome_copy& copy = chromosomes[static_cast<std::size_t>(h)];
    copy.reserve(static_cast<std::size_t>(numberofloci));
    for (int s = 0; s < numberofloci; ++s)
      copy.emplace_back(node(firstnumber + h, 0, deme, nochildren, descendants));
  }
}

lineage_package::lineage_package(std::array<chromosome_copy, 2> chromosomes_,
                                 int numberoflineages_)
    : chromosomes(std::move(chromosomes_)), numberoflineages(numberoflineages_) {}

namespace {

// The split shared by recombine (copies the lineages) and recombine_moving
// (moves them). The draw pattern is relied on by the backward pass: one
// uniform for a package of at most one lineage, otherwise one per locus and
// copy, also where the slot is empty.
template <bool move_out>
std::vector<lineage_package> split(lineage_package& p, const std::vector<double>& rates,
                                   engine& rng) {
  boost::random::uniform_real_distribution<double> uniform(0.0, 1.0);
  std::vector<lineage_package> parents;
  if (p.numberoflineages <= 1) {
    if (uniform(rng) < 0.5) std::swap(p.chromosomes[0], p.chromosomes[1]);
    if constexpr (move_out) {
      parents.push_back(std::move(p));
      p.numberoflineages = 0;
    } else {
      parents.push_back(p);
    }
    return parents;
  }
  const std::size_t loci = rates.size() + 1;
  for (const chromosome_copy& copy : p.chromosomes) {
    if (copy.size() != loci)
      throw error(genealogy_messages::rates_length(rates.size(), static_cast<int>(copy.size())),
                  exit_status::usage);
  }
  parents.reserve(2);
  for (chromosome_copy& copy : p.chromosomes) {
    bool carries = false;
    for (const slot& x : copy) carries = carries || x.has_value();
    std::array<chromosome_copy, 2> parental;
    if (carries) {
      parental[0].resize(loci);
      parental[1].resize(loci);
    }
    int count = 0;
    bool on_b = false;
    for (std::size_t s = 0; s < loci; ++s) {
      const double u = uniform(rng);
      if (s == 0)
        on_b = u < 0.5;
      else if (u < rates[s - 1])
        on_b = !on_b;
      if (!copy[s]) continue;
      ++count;
      slot& target = parental[on_b ? 1 : 0][s];
      if constexpr (move_out) {
        target = std::move(copy[s]);
        copy[s].reset();
      } else {
        target = copy[s];
      }
    }
    if (count > 0) parents.emplace_back(std::move(parental), count);
  }
  if constexpr (move_out) p.numberoflineages = 0;
  return parents;
}

}  // namespace

std::vector<lineage_package> lineage_package::recombine(const std::vector<double>& rates,
                                                        engine& rng) {
  return split<false>(*this, rates, rng);
}

std::vector<lineage_package> lineage_package::recombine_moving(
    const std::vector<double>& rates, engine& rng) {
  return split<true>(*this, rates, rng);
}

std::vector<std::vector<node>> lineage_package::insert(lineage_package& arriving, int a, int j,
                                                       std::vector<int>& lastnumber,
                                                       std::ostream* trace) {
  const std::size_t loci = chromosomes[0].size();
  if (chromosomes[1].size() != loci || arriving.chromosomes[0].size() != loci ||
      arriving.chromosomes[1].size() != loci || lastnumber.size() < loci)
    throw internal_error("insert: packages of different numbers of loci");
  std::vector<std::vector<node>> settled(loci);
  for (std::size_t h = 0; h < 2; ++h) {
    for (std::size_t s = 0; s < loci; ++s) {
      slot& y = arriving.chromosomes[h][s];
      if (!y) continue;
      slot& x = chromosomes[h][s];
      if (!x) {
        if (trace) *trace << "Some lineages at different loci are combined into one lineage package!\n";
        x = std::move(y);
        ++numberoflineages;
      } else if (x->time == a) {
        // A further lineage reaching an ancestor made in this very step.
        y->branchlength = a - y->time;
        x->children.push_back(y->number);
        x->add_descendants(y->descendants);
        settled[s].push_back(std::move(*y));
      } else {
        if (trace) *trace << "coalescent event!\n";
        x->branchlength = a - x->time;
        y->branchlength = a - y->time;
        ++lastnumber[s];
        node z(lastnumber[s], a, j, {x->number, y->number}, x->descendants);
        z.add_descendants(y->descendants);
        settled[s].push_back(std::move(*x));
        settled[s].push_back(std::move(*y));
        x = std::move(z);
      }
      y.reset();
    }
  }
  arriving.numberoflineages = 0;
  return settled;
}

}  // namespace tarnwick
