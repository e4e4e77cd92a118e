// The coalescent in discrete generations that joins the lineages still apart
// when the records end: all of them sit in the source deme of constant size.
#include <boost/random/geometric_distribution.hpp>
#include <boost/random/uniform_smallint.hpp>
#include <ostream>
#include <utility>

#include "core/error.h"
#include "genealogy/genealogy.h"
#include "genealogy/messages.h"

namespace tarnwick {

namespace {

// How much faster than under Poisson reproduction two lineages coalesce
// under each offspring model.
double coalescence_factor(char model) {
  switch (model) {
    case 'b':
    case 'c': return 0.75;
    case 'd': return 1.75;
    case 'e': return 1.0;
    case 'f': return 0.55;
    case 'g': return 3.0;
    case 'h':
    case 'i':
    case 'm': return 2.0;
    case 'n': return 3.0;
    case 'p': return 1.0;
    case 'q': return 2.0;
    case 't': return 1.5;
    case 'x': return 1.0;
    default: return 0.0;
  }
}

}  // namespace

void genealogy::coalesce_after_records(int T, int N0, engine& rng) {
  const double phi = coalescence_factor(offspringmodel);
  std::vector<node> pool;
  for (std::size_t l = 0; l < trees.size(); ++l) {
    pool.clear();
    for (lineage_package& package : lineages[0])
      for (chromosome_copy& copy : package.chromosomes)
        if (copy[l]) {
          pool.push_back(std::move(*copy[l]));
          copy[l].reset();
        }
    if (pool.empty()) throw internal_error("after the records: no lineage at locus " + std::to_string(l));
    // Times in 64 bits: the waiting times in a large source add up past 2^31.
    long long t = T;
    while (pool.size() >= 2) {
      const int m = static_cast<int>(pool.size());
      const long long pairs = static_cast<long long>(m) * (m - 1) / 2;
      // 2 N0 in 64 bits: a source of 2,000,000,000 individuals is accepted.
      const double p = 1 - pairs * phi / (2 * static_cast<long long>(N0));
      if (trace) *trace << "number of pairs: " << pairs << '\n' << "p: " << p << '\n';
      const double success = 1 - p;
      // The geometric distribution accepts only 0 < success < 1.
      if (!(success > 0.0 && success < 1.0))
        throw error(genealogy_messages::coalescence_probability(static_cast<int>(l), t, pairs, N0,
                                                                success),
                    exit_status::stopped);
      const long long g = boost::random::geometric_distribution<long long, double>(success)(rng);
      t = t + g + 1;
      if (trace) *trace << "t= " << t << '\n';
      const int i = boost::random::uniform_smallint<int>(0, m - 1)(rng);
      int j = boost::random::uniform_smallint<int>(0, m - 2)(rng);
      if (j >= i) ++j;
      const auto l1 = static_cast<std::size_t>(i < j ? i : j);
      const auto l2 = static_cast<std::size_t>(i < j ? j : i);
      if (trace) *trace << "l1: " << l1 << ", l2: " << l2 << '\n';
      pool[l1].branchlength = t - pool[l1].time;
      pool[l2].branchlength = t - pool[l2].time;
      ++lastnumber[l];
      node ancestor(lastnumber[l], t, 0, {pool[l1].number, pool[l2].number}, pool[l1].descendants);
      ancestor.add_descendants(pool[l2].descendants);
      trees[l].push_back(std::move(pool[l1]));
      trees[l].push_back(std::move(pool[l2]));
      pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(l2));
      pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(l1));
      pool.push_back(std::move(ancestor));
    }
    trees[l].push_back(std::move(pool[0]));
  }
}

}  // namespace tarnwick
