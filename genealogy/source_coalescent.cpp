// The coalescent in discrete generations that joins the lineages still apart
// when the records end: all of them sit in the source deme of constant size.
#include <boost/random/geometric_distribution.hpp>
#include <boost/random/uniform_smallint.hpp>
#include <ostream>
#include <utility>

#include "core/error.h"
#include "core/stop_request.h"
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
  // Per locus the positions of its extant nodes, package by package and
  // copy 0 before copy 1: the order the picks below refer to.
  std::vector<std::vector<int>> pools(trees.size());
  for (lineage_package& package : lineages[0]) {
    for (chromosome_copy& copy : package.chromosomes) {
      for (const lineage l : copy) pools[static_cast<std::size_t>(l.locus)].push_back(l.node);
      copy.clear();
    }
    package.numberoflineages = 0;
  }
  for (std::size_t l = 0; l < trees.size(); ++l) {
    poll_stop();
    std::vector<int>& pool = pools[l];
    std::vector<node>& tree = trees[l];
    if (pool.empty()) throw internal_error("after the records: no lineage at locus " + std::to_string(l));
    int t = T;
    while (pool.size() >= 2) {
      const int m = static_cast<int>(pool.size());
      const long long pairs = static_cast<long long>(m) * (m - 1) / 2;
      const double p = 1 - pairs * phi / (2 * N0);
      if (trace) *trace << "number of pairs: " << pairs << '\n' << "p: " << p << '\n';
      const double success = 1 - p;
      // The geometric distribution accepts only 0 < success < 1.
      if (!(success > 0.0 && success < 1.0))
        throw error(genealogy_messages::coalescence_probability(static_cast<int>(l), t, pairs, N0,
                                                                success),
                    exit_status::stopped);
      const int g = boost::random::geometric_distribution<int, double>(success)(rng);
      t = t + g + 1;
      if (trace) *trace << "t= " << t << '\n';
      const int i = boost::random::uniform_smallint<int>(0, m - 1)(rng);
      int j = boost::random::uniform_smallint<int>(0, m - 2)(rng);
      if (j >= i) ++j;
      const auto l1 = static_cast<std::size_t>(i < j ? i : j);
      const auto l2 = static_cast<std::size_t>(i < j ? j : i);
      if (trace) *trace << "l1: " << l1 << ", l2: " << l2 << '\n';
      node& first = tree[static_cast<std::size_t>(pool[l1])];
      node& second = tree[static_cast<std::size_t>(pool[l2])];
      first.branchlength = t - first.time;
      second.branchlength = t - second.time;
      ++lastnumber[l];
      node ancestor(lastnumber[l], t, 0, {first.number, second.number}, first.descendants);
      ancestor.add_descendants(second.descendants);
      tree.push_back(std::move(ancestor));  // first and second are not used after this
      pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(l2));
      pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(l1));
      pool.push_back(static_cast<int>(tree.size() - 1));
    }
  }
}

}  // namespace tarnwick
