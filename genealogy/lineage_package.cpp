// Lineage packages: the sampled individual, the split into parent packages by
// recombination and the merge of two packages that share a parent.
#include "genealogy/lineage_package.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <utility>

#include "core/error.h"
#include "core/unit_uniform.h"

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
  if (room_.capacity() > length) chromosome_copy().swap(room_);
  if (sides_.capacity() > length) std::vector<std::uint64_t>().swap(sides_);
}

namespace {

[[noreturn]] void lineage_out_of_order(int locus, std::size_t loci) {
  throw internal_error("recombine: lineage at locus " + std::to_string(locus) +
                       " out of order or beyond the " + std::to_string(loci) + " loci");
}

// An arriving lineage must lie on one of the first `loci` loci and name a
// node of its store.
inline void check_lineage(lineage l, const node_store& nodes, std::size_t loci) {
  const auto s = static_cast<std::size_t>(l.locus);
  if (s >= loci || static_cast<std::size_t>(l.node) >= nodes[s].size())
    throw internal_error("insert: lineage at locus " + std::to_string(l.locus) + ", node " +
                         std::to_string(l.node) + " is not in the genealogy");
}

// Replaces the contents of c by from[0 .. n - 1]; c keeps its storage when
// it has the room. A few lineages: one by one, without a call.
inline void copy_into(chromosome_copy& c, const lineage* from, std::size_t n) {
  c.clear();
  if (c.capacity() < n) c.reserve(n);
  for (std::size_t k = 0; k < n; ++k) c.push_back(from[k]);
}

// Bit b of the result: the parity of bits b to 63 of m.
inline std::uint64_t suffix_parity(std::uint64_t m) {
  for (unsigned shift = 1; shift < 64; shift *= 2) m ^= m >> shift;
  return m;
}

// The sides at `bits` loci from below[0] on, at most 64: the draws go in
// from the bottom, one shift and add each; the first locus ends at bit 63.
inline std::uint64_t side_word(engine& rng, const std::uint64_t* below, std::size_t bits) {
  std::uint64_t m = 0;
  for (std::size_t s = 0; s < bits; ++s) m = 2 * m + static_cast<std::uint64_t>(rng() < below[s]);
  return suffix_parity(m << (64 - bits));
}

// The sides at loci 0 to last, a word per 64 loci, each word carrying on
// from the parity of the words before it.
const std::uint64_t* side_words(engine& rng, const std::uint64_t* below, std::size_t last,
                                copy_pool& pool) {
  std::uint64_t* const sides = pool.side_words(last / 64 + 1);
  std::uint64_t before = 0;  // all ones after an odd number of switches
  for (std::size_t s = 0, w = 0; s <= last; s += 64, ++w) {
    sides[w] = side_word(rng, below + s, std::min<std::size_t>(64, last + 1 - s)) ^ before;
    before = -(sides[w] & 1);  // a whole word's parity; the last word's is not used
  }
  return sides;
}

// Sorts the n lineages of l by side(locus): those on the side of the first
// stay in l, in order, the others go to o, in order; returns the side of
// the first and sets moved to the number in o. Every lineage is written to
// both and only the one it belongs to moves on, so that no branch follows
// the coin tosses. Checks the order of the list on the way.
template <typename Side>
inline std::size_t sort_sides(lineage* l, std::size_t n, lineage* o, std::size_t loci,
                              std::size_t& moved, Side side) {
  const std::size_t first = side(static_cast<std::size_t>(l[0].locus));
  std::size_t kept = 0;
  moved = 0;
  int previous = -1;
  for (std::size_t k = 0; k < n; ++k) {
    const lineage x = l[k];
    if (x.locus <= previous) lineage_out_of_order(x.locus, loci);
    previous = x.locus;
    const std::size_t d = side(static_cast<std::size_t>(x.locus)) ^ first;
    l[kept] = x;  // kept never passes k
    o[moved] = x;
    kept += d ^ 1;
    moved += d;
  }
  return first;
}

}  // namespace

recombination_map::recombination_map(const std::vector<double>& rates) {
  below_.reserve(rates.size() + 1);
  below_.push_back(unit_uniform_threshold(0.5));
  for (double r : rates) below_.push_back(unit_uniform_threshold(r));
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
  const std::uint64_t* const below = map.thresholds();
  // The second list is read only after the draws of the first: it can be
  // on its way from memory meanwhile.
  __builtin_prefetch(p.chromosomes[1].data());
  int count = 0;
  for (chromosome_copy& copy : p.chromosomes) {
    if (copy.empty()) {
      for (std::size_t s = 0; s < loci; ++s) rng();
      pool.give(copy);
      continue;
    }
    const std::size_t n = copy.size();
    lineage* const l = copy.data();
    // The order of the list is checked on the way below; its last locus
    // bounds the draws that are compared.
    if (l[n - 1].locus < 0 || static_cast<std::size_t>(l[n - 1].locus) >= loci)
      lineage_out_of_order(l[n - 1].locus, loci);
    const auto last = static_cast<std::size_t>(l[n - 1].locus);
    // A uniform below the rate switches parental copies; the one of the
    // first locus (below 0.5: copy 1) sets the start. The side at locus s
    // is the parity of the switches up to s: word s / 64, bit 63 - s % 64.
    // Only the loci up to the last lineage need their side; the draws of
    // the others are taken all the same. Most copies go over whole, their
    // lineages on the side of the first: the list then moves as it is.
    std::size_t moved;
    std::size_t first;
    lineage* const o = pool.spare_room(n);
    if (last < 64) {
      const std::uint64_t word = side_word(rng, below, last + 1);
      for (std::size_t s = last + 1; s < loci; ++s) rng();
      first = sort_sides(l, n, o, loci, moved, [word](std::size_t at) {
        return static_cast<std::size_t>(word >> (63 - at % 64)) & 1;
      });
    } else {
      const std::uint64_t* const words = side_words(rng, below, last, pool);
      for (std::size_t s = last + 1; s < loci; ++s) rng();
      // Past the last locus only in a list out of order, which fails on
      // the way: read at the last locus instead.
      first = sort_sides(l, n, o, loci, moved, [words, last](std::size_t at) {
        at = std::min(at, last);
        return static_cast<std::size_t>(words[at / 64] >> (63 - at % 64)) & 1;
      });
    }
    const std::size_t kept = n - moved;
    lineage_package& parent = parents[static_cast<std::size_t>(count++)];
    chromosome_copy& other = parent.chromosomes[1 - first];
    other.clear();
    if (moved != 0) {
      if (other.capacity() == 0) other = pool.take();
      copy_into(other, o, moved);
      copy.resize(kept);
    }
    parent.chromosomes[first] = std::move(copy);
    parent.numberoflineages = static_cast<int>(n);
    copy.clear();
  }
  p.numberoflineages = 0;
  return count;
}

void insert(lineage_package& receiving, lineage_package& arriving, int a, int j,
            const merge_state& state) {
  // The loci the counters and the stores all have.
  const std::size_t loci = std::min({state.nodes.size(), state.lastnumber.size(),
                                     state.lineagesperlocus.size()});
  for (std::size_t h = 0; h < 2; ++h) {
    chromosome_copy& ys = arriving.chromosomes[h];
    chromosome_copy& xs = receiving.chromosomes[h];
    if (ys.empty()) {
      state.pool.give(ys);
      continue;
    }
    if (xs.empty()) {
      for (const lineage y : ys) check_lineage(y, state.nodes, loci);
      if (state.trace)
        for (std::size_t k = 0; k < ys.size(); ++k)
          *state.trace << "Some lineages at different loci are combined into one lineage package!\n";
      receiving.numberoflineages += static_cast<int>(ys.size());
      std::swap(xs, ys);
      state.pool.give(ys);
      continue;
    }
    // Merged in the pool's spare room, then copied into xs, which keeps
    // its storage.
    const lineage* const x_at = xs.data();
    const std::size_t xn_count = xs.size();
    lineage* const merged = state.pool.spare_room(xn_count + ys.size());
    std::size_t out = 0;
    std::size_t i = 0;
    for (const lineage y : ys) {
      check_lineage(y, state.nodes, loci);
      while (i < xn_count && x_at[i].locus < y.locus) merged[out++] = x_at[i++];
      if (i == xn_count || x_at[i].locus != y.locus) {
        if (state.trace)
          *state.trace << "Some lineages at different loci are combined into one lineage package!\n";
        merged[out++] = y;
        ++receiving.numberoflineages;
        continue;
      }
      const lineage x = x_at[i++];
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
        merged[out++] = x;
      } else {
        if (state.trace) *state.trace << "coalescent event!\n";
        xn.branchlength = a - xn.time;
        yn.branchlength = a - yn.time;
        ++state.lastnumber[s];
        store.emplace_back(state.lastnumber[s], a, j, xn, yn);  // xn and yn are not used after this
        merged[out++] = {y.locus, static_cast<int>(store.size() - 1)};
      }
      // Two extant lineages became one.
      --state.lineagesperlocus[s];
    }
    while (i < xn_count) merged[out++] = x_at[i++];
    copy_into(xs, merged, out);
    state.pool.give(ys);
  }
  arriving.numberoflineages = 0;
}

}  // namespace tarnwick
