// Lineage packages: the sampled individual, the split into parent packages by
// recombination and the merge of two packages that share a parent.
#include "genealogy/lineage_package.h"

#include <cmath>
#include <ostream>
#include <string>
#include <utility>

#include "core/error.h"

namespace tarnwick {

lineage_package::lineage_package(int first, int numberofloci)
    : numberoflineages(2 * numberofloci) {
  for (int h = 0; h < 2; ++h) {
    chromosome_copy& copy = chromosomes[static_cast<std::size_t>(h)];
    copy.reserve(static_cast<std::size_t>(numberofloci));
    for (int s = 0; s < numberofloci; ++s) copy.push_back({s, first + h});
  }
}

lineage_package::lineage_package(std::array<chromosome_copy, 2> chromosomes_,
                                 int numberoflineages_)
    : chromosomes(std::move(chromosomes_)), numberoflineages(numberoflineages_) {}

copy_pool& copy_pool::of_this_thread() {
  thread_local copy_pool pool;
  return pool;
}

chromosome_copy copy_pool::take() {
  if (spare_.empty()) return {};
  chromosome_copy c = std::move(spare_.back());
  spare_.pop_back();
  return c;
}

void copy_pool::give(chromosome_copy& c) {
  c.clear();
  if (c.capacity() == 0) return;
  spare_.push_back(std::move(c));
  c.clear();
}

void copy_pool::trim(std::size_t lists, std::size_t length) {
  std::size_t kept = 0;
  for (std::size_t k = 0; k < spare_.size() && kept < lists; ++k)
    if (spare_[k].capacity() <= length) {
      if (kept != k) std::swap(spare_[kept], spare_[k]);
      ++kept;
    }
  spare_.resize(kept);
  if (merge_.capacity() > length) chromosome_copy().swap(merge_);
}

namespace {

constexpr double two_to_32 = 4294967296.0;

// The least output x with x / 2^32 >= r: u < r exactly when x is below it.
std::uint64_t threshold(double r) {
  if (!(r > 0.0)) return 0;  // also NaN: u < r never holds
  const double scaled = r * two_to_32;  // exact: a power of two
  if (scaled >= two_to_32) return std::uint64_t{1} << 32;
  return static_cast<std::uint64_t>(std::ceil(scaled));
}

[[noreturn]] void lineage_out_of_order(int locus, std::size_t loci) {
  throw internal_error("recombine: lineage at locus " + std::to_string(locus) +
                       " out of order or beyond the " + std::to_string(loci) + " loci");
}

// The locus of l, which must lie at or after s and on the chromosome.
inline std::size_t checked_locus(const lineage l, std::size_t s, std::size_t loci) {
  const auto at = static_cast<std::size_t>(l.locus);
  if (l.locus < 0 || at < s || at >= loci) lineage_out_of_order(l.locus, loci);
  return at;
}

}  // namespace

recombination_map::recombination_map(const std::vector<double>& rates) {
  below_.reserve(rates.size() + 1);
  below_.push_back(threshold(0.5));
  for (double r : rates) below_.push_back(threshold(r));
}

int recombine(lineage_package& p, const recombination_map& map, engine& rng, copy_pool& pool,
              std::array<lineage_package, 2>& parents) {
  if (p.numberoflineages <= 1) {
    if (map.switches(0, rng())) std::swap(p.chromosomes[0], p.chromosomes[1]);
    parents[0] = std::move(p);
    for (chromosome_copy& copy : p.chromosomes) copy.clear();
    p.numberoflineages = 0;
    return 1;
  }
  const std::size_t loci = map.loci();
  int count = 0;
  for (chromosome_copy& copy : p.chromosomes) {
    if (copy.empty()) {
      for (std::size_t s = 0; s < loci; ++s) rng();
      pool.give(copy);
      continue;
    }
    // A uniform below the rate switches parental copies; the one of the
    // first locus (below 0.5: copy 1) sets the start. Most copies go over
    // whole, their lineages on the side of the first: the list then moves
    // as it is. From the first lineage on the other side, the lineages are
    // sorted onto both: those on the first side stay in this list.
    const int lineages = static_cast<int>(copy.size());
    std::size_t s = 0;
    std::size_t on_second = 0;
    std::size_t k = 0;
    std::size_t first = 0;
    for (; k < copy.size(); ++k) {
      const auto at = checked_locus(copy[k], s, loci);
      for (; s <= at; ++s) on_second ^= static_cast<std::size_t>(map.switches(s, rng()));
      if (k == 0) first = on_second;
      if (on_second != first) break;
    }
    lineage_package& parent = parents[static_cast<std::size_t>(count++)];
    chromosome_copy& other = parent.chromosomes[1 - first];
    other.clear();
    if (k < copy.size()) {
      other = pool.take();
      other.reserve(copy.size() - k);
      other.push_back(copy[k]);
      std::size_t kept = k;
      for (++k; k < copy.size(); ++k) {
        const lineage l = copy[k];
        const auto at = checked_locus(l, s, loci);
        for (; s <= at; ++s) on_second ^= static_cast<std::size_t>(map.switches(s, rng()));
        if (on_second == first)
          copy[kept++] = l;  // kept never passes the lineage being read
        else
          other.push_back(l);
      }
      copy.resize(kept);
    }
    for (; s < loci; ++s) rng();
    parent.chromosomes[first] = std::move(copy);
    parent.numberoflineages = lineages;
    copy.clear();
  }
  p.numberoflineages = 0;
  return count;
}

void insert(lineage_package& receiving, lineage_package& arriving, int a, int j,
            const merge_state& state) {
  for (std::size_t h = 0; h < 2; ++h) {
    chromosome_copy& ys = arriving.chromosomes[h];
    chromosome_copy& xs = receiving.chromosomes[h];
    for (const lineage y : ys) {
      const auto s = static_cast<std::size_t>(y.locus);
      if (y.locus < 0 || s >= state.nodes.size() || s >= state.lastnumber.size() ||
          s >= state.lineagesperlocus.size() || y.node < 0 ||
          static_cast<std::size_t>(y.node) >= state.nodes[s].size())
        throw internal_error("insert: lineage at locus " + std::to_string(y.locus) + ", node " +
                             std::to_string(y.node) + " is not in the genealogy");
    }
    if (ys.empty()) {
      state.pool.give(ys);
      continue;
    }
    if (xs.empty()) {
      if (state.trace)
        for (std::size_t k = 0; k < ys.size(); ++k)
          *state.trace << "Some lineages at different loci are combined into one lineage package!\n";
      receiving.numberoflineages += static_cast<int>(ys.size());
      std::swap(xs, ys);
      state.pool.give(ys);
      continue;
    }
    // Merged in the pool's working list, then copied back into xs when it
    // has the room: the lists keep their storage.
    chromosome_copy& merged = state.pool.merge_list();
    merged.clear();
    merged.reserve(xs.size() + ys.size());
    std::size_t i = 0;
    for (const lineage y : ys) {
      while (i < xs.size() && xs[i].locus < y.locus) merged.push_back(xs[i++]);
      if (i == xs.size() || xs[i].locus != y.locus) {
        if (state.trace)
          *state.trace << "Some lineages at different loci are combined into one lineage package!\n";
        merged.push_back(y);
        ++receiving.numberoflineages;
        continue;
      }
      const lineage x = xs[i++];
      const auto s = static_cast<std::size_t>(y.locus);
      std::vector<node>& store = state.nodes[s];
      node& xn = store[static_cast<std::size_t>(x.node)];
      node& yn = store[static_cast<std::size_t>(y.node)];
      if (xn.time == a) {
        // A further lineage reaching an ancestor made in this very step.
        yn.branchlength = a - yn.time;
        xn.children.push_back(yn.number);
        xn.add_descendants(yn.descendants);
        xn.pending += yn.pending;
        merged.push_back(x);
      } else {
        if (state.trace) *state.trace << "coalescent event!\n";
        xn.branchlength = a - xn.time;
        yn.branchlength = a - yn.time;
        ++state.lastnumber[s];
        node z(state.lastnumber[s], a, j, {xn.number, yn.number}, xn.descendants);
        z.add_descendants(yn.descendants);
        z.pending = xn.pending + yn.pending;
        store.push_back(std::move(z));  // xn and yn are not used after this
        merged.push_back({y.locus, static_cast<int>(store.size() - 1)});
      }
      // Two extant lineages became one.
      --state.lineagesperlocus[s];
    }
    while (i < xs.size()) merged.push_back(xs[i++]);
    if (xs.capacity() >= merged.size())
      xs.assign(merged.begin(), merged.end());
    else
      std::swap(xs, merged);
    state.pool.give(ys);
  }
  arriving.numberoflineages = 0;
}

}  // namespace tarnwick
