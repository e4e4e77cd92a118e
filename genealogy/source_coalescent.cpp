// The coalescent in discrete generations that joins the lineages still apart
// when the records end: all of them sit in the source deme of constant size.
#include <algorithm>
#include <boost/random/geometric_distribution.hpp>
#include <boost/random/uniform_int_distribution.hpp>
#include <boost/random/uniform_smallint.hpp>
#include <ostream>
#include <utility>
#include <vector>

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

long long genealogy::generation_of_parent_choice(std::size_t l, long long t, int N0, double phi,
                                                 std::vector<int>& pool, engine& rng) {
  std::vector<node>& tree = trees[l];
  const std::size_t m = pool.size();
  // The parent gene copies: 2 N0 / phi rounded down, at least 1. Two
  // lineages share a parent with probability 1 / copies, the pair rate of the
  // waiting-time form.
  const double exact = static_cast<double>(2 * static_cast<long long>(N0)) / phi;
  const long long copies = exact >= 1.0 ? static_cast<long long>(exact) : 1;
  t = t + 1;
  if (trace)
    *trace << "generation step: " << m << " lineages draw their parents among " << copies
           << " gene copies\n"
           << "t= " << t << '\n';
  boost::random::uniform_int_distribution<long long> parent_copy(0, copies - 1);
  // (parent, position) in pool order; sorted, the positions sharing a parent
  // stand together in increasing order.
  std::vector<std::pair<long long, std::size_t>> picks(m);
  for (std::size_t i = 0; i < m; ++i) picks[i] = {parent_copy(rng), i};
  std::sort(picks.begin(), picks.end());
  // The groups of two or more, then ordered by their first position: the
  // new ancestors are numbered in pool order of their first child.
  std::vector<std::vector<std::size_t>> groups;
  for (std::size_t k = 0; k < m;) {
    std::size_t e = k + 1;
    while (e < m && picks[e].first == picks[k].first) ++e;
    if (e - k >= 2) {
      groups.emplace_back();
      for (std::size_t q = k; q < e; ++q) groups.back().push_back(picks[q].second);
    }
    k = e;
  }
  std::sort(groups.begin(), groups.end());
  std::vector<bool> joined(m, false);
  std::vector<node> joined_parents;
  for (const std::vector<std::size_t>& group : groups) {
    if (trace) {
      *trace << "joined:";
      for (std::size_t i : group) *trace << ' ' << i;
      *trace << '\n';
    }
    ++lastnumber[l];
    child_list children;
    for (std::size_t i : group) children.push_back(tree[static_cast<std::size_t>(pool[i])].number);
    node ancestor(lastnumber[l], t, 0, std::move(children),
                  tree[static_cast<std::size_t>(pool[group[0]])].descendants);
    ancestor.pending = tree[static_cast<std::size_t>(pool[group[0]])].pending;
    for (std::size_t q = 1; q < group.size(); ++q) {
      const node& member = tree[static_cast<std::size_t>(pool[group[q]])];
      ancestor.add_descendants(member.descendants);
      ancestor.pending += member.pending;
    }
    for (std::size_t i : group) {
      node& child = tree[static_cast<std::size_t>(pool[i])];
      child.branchlength = t - child.time;
      joined[i] = true;
    }
    joined_parents.push_back(std::move(ancestor));
  }
  // The lineages that found no partner keep their order; the new ancestors
  // follow them.
  std::vector<int> next;
  next.reserve(m - groups.size());
  for (std::size_t i = 0; i < m; ++i)
    if (!joined[i]) next.push_back(pool[i]);
  for (node& a : joined_parents) {
    tree.push_back(std::move(a));
    next.push_back(static_cast<int>(tree.size() - 1));
  }
  pool = std::move(next);
  return t;
}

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
    // Times in 64 bits: the waiting times in a large source add up past 2^31.
    long long t = T;
    while (pool.size() >= 2) {
      const int m = static_cast<int>(pool.size());
      const long long pairs = static_cast<long long>(m) * (m - 1) / 2;
      // 2 N0 in 64 bits: a source of 2,000,000,000 individuals is accepted.
      const double p = 1 - pairs * phi / (2 * static_cast<long long>(N0));
      if (trace) *trace << "number of pairs: " << pairs << '\n' << "p: " << p << '\n';
      const double success = 1 - p;
      // Only a coalescence factor of 0 (a letter without one, which the
      // tracing refuses first) leaves no sound form of the step.
      if (!(success > 0.0))
        throw internal_error(genealogy_messages::coalescence_probability(static_cast<int>(l), t,
                                                                         pairs, N0, success));
      if (!(success < 1.0)) {
        // So many lineages that the waiting time is no geometric variate:
        // one generation of parent choice among 2 N0 / phi gene copies.
        t = generation_of_parent_choice(l, t, N0, phi, pool, rng);
        continue;
      }
      const long long g = boost::random::geometric_distribution<long long, double>(success)(rng);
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
      tree.emplace_back(lastnumber[l], t, 0, first, second);  // first and second are not used after this
      pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(l2));
      pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(l1));
      pool.push_back(static_cast<int>(tree.size() - 1));
    }
  }
}

}  // namespace tarnwick
