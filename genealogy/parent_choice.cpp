// Parent choice in one deme in one tracing step: uniform picks, or children
// assigned to recorded families (drawn afresh for the source deme) whose
// members share one pair of parents.
#include <algorithm>
#include <boost/random/binomial_distribution.hpp>
#include <boost/random/gamma_distribution.hpp>
#include <boost/random/poisson_distribution.hpp>
#include <boost/random/uniform_real_distribution.hpp>
#include <boost/random/uniform_smallint.hpp>
#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <limits>
#include <ostream>
#include <utility>

#include "core/error.h"
#include "demography/variate_tables.h"
#include "genealogy/genealogy.h"
#include "genealogy/messages.h"
#include "genealogy/parent_choice.h"

namespace tarnwick {

namespace {

// Families drawn until the n offspring are used up; the last takes what is left.
// One loop per size distribution: the model is not looked at per family.
template <typename Draw>
void split_offspring(int n, family_list& families, Draw draw) {
  for (int r = n; r != 0;) {
    int v = draw();
    if (v > r) v = r;
    r -= v;
    families.push_back(v);
  }
}

}  // namespace

namespace parent_choice {

void source_families(char model, int n, engine& rng, family_list& families) {
  families.clear();
  if (model == 'f') {
    const int h = static_cast<int>(std::floor(n * 0.5));
    if (h > 0) families.reserve(static_cast<std::size_t>(h) + 2);
    for (int k = 0; k < 0.1 * h; ++k) {
      families.push_back(1);
      families.push_back(3);
    }
    while (static_cast<int>(families.size()) < h) families.push_back(2);
    return;
  }
  // The source parameters are fixed by the model, not by the deme: the
  // geometric success probability is 1/3 and the negative binomial scale
  // (1 - 1/3)/(1/3), both as the double values written here.
  // Tables give the same variates as the Boost classes, faster; these
  // families are drawn anew in every step of the walk.
  static const geometric_table geometric(1.0 / 3.0);
  static const poisson_table poisson4(4.0);
  static const poisson_table poisson2(2.0);
  boost::random::binomial_distribution<int, double> binomial4(4, 0.5);
  boost::random::binomial_distribution<int, double> binomial8(8, 0.5);
  boost::random::gamma_distribution<double> gamma(2.0, 2.0000000000000004);
  switch (model) {
    case 'g':
    case 'm': return split_offspring(n, families, [&] { return geometric(rng); });
    case 'h': return split_offspring(n, families, [&] { return poisson4(rng); });
    case 'i':
    case 'q': return split_offspring(n, families, [&] { return poisson2(rng); });
    case 't': return split_offspring(n, families, [] { return 2; });
    case 'b':
    case 'c': return split_offspring(n, families, [&] { return binomial4(rng); });
    case 'd': return split_offspring(n, families, [&] { return binomial8(rng); });
    case 'n':
      return split_offspring(n, families, [&] {
        const double mean = gamma(rng);
        // A gamma variate of exactly 0 would leave the Poisson domain.
        return mean > 0.0 ? boost::random::poisson_distribution<int, double>(mean)(rng) : 0;
      });
    default:
      // No family size at all: the drawing would never end.
      if (n != 0)
        throw error(genealogy_messages::unknown_offspringmodel(model), exit_status::usage);
  }
}

bool shares_parents_by_chance(char model) {
  return model == 'e' || model == 'g' || model == 'i' || model == 'q' || model == 't';
}

bool has_own_parents(char model) {
  return model == 'b' || model == 'c' || model == 'd' || model == 'f' || model == 'h' ||
         model == 'm' || model == 'n';
}

}  // namespace parent_choice

namespace {

// The vector type of GCC and Clang, 16 bytes: one compare or add does four
// or eight sums on any target.
template <typename T>
struct lanes_of;
template <>
struct lanes_of<std::int16_t> {
  using type = std::int16_t __attribute__((vector_size(16)));
};
template <>
struct lanes_of<std::int32_t> {
  using type = std::int32_t __attribute__((vector_size(16)));
};

// Running sums of counts in nodes of 16: a leaf holds the running sums of
// the counts of 16 families, a node above those of its 16 children's totals;
// entries past the last child repeat the node's total, so entry 16 is always
// the total, and entry 0, before them, holds 0: entry j is what the children
// before child j hold, read without a test for j = 0. The family of a
// remainder is found by reading one node per level, its sixteen sums
// compared at once, and the offspring is taken out on the way down: three
// levels for up to 4096 families, where a binary tree has twelve dependent
// steps down and as many up. Sums of type T: 16-bit sums, for totals that
// fit, take half the compares and adds of 32-bit ones.
template <typename T>
class count_tree {
  using lanes = typename lanes_of<T>::type;
  static constexpr std::size_t width = sizeof(lanes) / sizeof(T);

 public:
  static constexpr std::size_t fanout = 16;
  static constexpr std::size_t slots = fanout + 1;  // the 0 and the sums
  static_assert(width == 4 || width == 8, "a node is read as four or two vectors");

  // storage: kept by the caller over the calls.
  explicit count_tree(std::vector<T>& storage) : c_(storage) {}

  // Over counts[0 .. m - 1], all at least 0 and adding up to at most the
  // largest T.
  void build(const int* counts, std::size_t m) {
    levels_ = 0;
    std::size_t nodes = (m + fanout - 1) / fanout;
    std::size_t size = 0;
    for (std::size_t n = nodes;; n = (n + fanout - 1) / fanout) {
      first_[levels_++] = size;
      size += n * slots;
      if (n == 1) break;
    }
    c_.resize(size);
    // Leaves, then each level from the totals of the one below.
    T* leaf = c_.data();
    const std::size_t whole = m / fanout;
    for (std::size_t b = 0; b < whole; ++b, leaf += slots, counts += fanout) {
      T sum = 0;
      leaf[0] = 0;
      for (std::size_t k = 0; k < fanout; ++k) leaf[k + 1] = sum = static_cast<T>(sum + counts[k]);
    }
    if (whole < nodes) fill(leaf, counts, 1, m % fanout);
    for (std::size_t t = 1; t < levels_; ++t) {
      fill(c_.data() + first_[t], c_.data() + first_[t - 1] + fanout, slots, nodes);
      nodes = (nodes + fanout - 1) / fanout;
    }
  }

  // The first family f with x < counts[0] + ... + counts[f] (the current
  // counts), its count taken down by 1; m, and nothing taken, when x is at
  // least the total. Precondition: x >= 0.
  std::size_t take(long long x) {
    T* const data = c_.data();  // not reloaded after every store
    if (x >= data[first_[levels_ - 1] + fanout]) return npos;
    auto rest = static_cast<T>(x);  // below the total: in range
    std::size_t node = 0;
    for (std::size_t t = levels_; t-- > 0;) {
      T* c = data + first_[t] + node * slots;
      const int j = take_from_node(c + 1, rest);
      // Entry j: what the children before child j hold (they kept their sums).
      rest = static_cast<T>(rest - c[j]);
      node = node * fanout + static_cast<std::size_t>(j);
    }
    return node;
  }

  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

 private:
  // Takes the offspring out of the node at c: j, the number of its sums at
  // most rest, and every sum from child j on lowered by 1. The sums above
  // rest are those from child j on: their compare (-1 where it holds) is
  // also the offspring taken out of them. j is counted, not searched: no
  // branch on an outcome the processor cannot foresee.
  static int take_from_node(T* c, T rest) {
#if defined(__SSE2__)
    // One bit per compare, the first set one at child j: its position is
    // found in one instruction, where adding up the compares takes six.
    auto* const at = reinterpret_cast<__m128i*>(c);
    __m128i bytes;
    if constexpr (width == 8) {
      const __m128i r = _mm_set1_epi16(rest);
      const __m128i v0 = _mm_loadu_si128(at);
      const __m128i v1 = _mm_loadu_si128(at + 1);
      const __m128i a0 = _mm_cmpgt_epi16(v0, r);
      const __m128i a1 = _mm_cmpgt_epi16(v1, r);
      _mm_storeu_si128(at, _mm_add_epi16(v0, a0));
      _mm_storeu_si128(at + 1, _mm_add_epi16(v1, a1));
      bytes = _mm_packs_epi16(a0, a1);
    } else {
      const __m128i r = _mm_set1_epi32(rest);
      __m128i a[4];
      for (int q = 0; q < 4; ++q) {
        const __m128i v = _mm_loadu_si128(at + q);
        a[q] = _mm_cmpgt_epi32(v, r);
        _mm_storeu_si128(at + q, _mm_add_epi32(v, a[q]));
      }
      bytes = _mm_packs_epi16(_mm_packs_epi32(a[0], a[1]), _mm_packs_epi32(a[2], a[3]));
    }
    // Not 0: the last sum, the node's total, is above rest.
    return __builtin_ctz(static_cast<unsigned>(_mm_movemask_epi8(bytes)));
#else
    const lanes r = lanes{} + rest;
    lanes above = {};
    for (std::size_t q = 0; q < fanout; q += width) {
      lanes v;
      std::memcpy(&v, c + q, sizeof v);
      const lanes a = v > r;
      above += a;
      v += a;
      std::memcpy(c + q, &v, sizeof v);
    }
    if constexpr (width == 8) {
      above += __builtin_shufflevector(above, above, 4, 5, 6, 7, 0, 1, 2, 3);
      above += __builtin_shufflevector(above, above, 2, 3, 0, 1, 6, 7, 4, 5);
      above += __builtin_shufflevector(above, above, 1, 0, 3, 2, 5, 4, 7, 6);
    } else {
      above += __builtin_shufflevector(above, above, 2, 3, 0, 1);
      above += __builtin_shufflevector(above, above, 1, 0, 3, 2);
    }
    return static_cast<int>(fanout) + above[0];
#endif
  }

  // Nodes of a 0 and running sums over n values, value i at values[i * stride].
  template <typename V>
  static void fill(T* out, const V* values, std::size_t stride, std::size_t n) {
    const std::size_t nodes = (n + fanout - 1) / fanout;
    for (std::size_t b = 0; b < nodes; ++b) {
      T sum = 0;
      out[b * slots] = 0;
      for (std::size_t k = 0; k < fanout; ++k) {
        const std::size_t i = b * fanout + k;
        if (i < n) sum = static_cast<T>(sum + values[i * stride]);
        out[b * slots + k + 1] = sum;
      }
    }
  }

  std::vector<T>& c_;
  std::size_t first_[16] = {};  // offset of each level in c_, leaves first
  std::size_t levels_ = 0;
};

// Takes one offspring out of the family lists: the first family f with
// x < w_0 + ... + w_f (current counts), or the last family when there is
// none. A tree of running sums over all families but the last finds f in
// log time; it is exact because the sums are integers (x < S exactly when
// floor(x) < S) and stay non-decreasing: a family found this way has a
// positive count, and only the last family, never searched, can go below 0.
// Lists with a negative count elsewhere are scanned from the first family,
// and so are all lists when only a few children are placed: a few scans cost
// less than building the tree.
class family_picker {
 public:
  // wide, narrow: storage for the trees of 32-bit and of 16-bit sums, kept
  // by the caller over the calls.
  family_picker(family_list& families, bool scan, std::vector<std::int32_t>& wide,
                std::vector<std::int16_t>& narrow)
      : w_(families), searched_(families.empty() ? 0 : families.size() - 1), wide_(wide),
        narrow_(narrow) {
    int lowest = 0;
    if (scan) {
      for (std::size_t f = 0; f < searched_; ++f) lowest = std::min(lowest, w_[f]);
      clean_ = lowest >= 0;
      return;
    }
    long long total = 0;
    for (std::size_t f = 0; f < searched_; ++f) {
      lowest = std::min(lowest, w_[f]);
      total += w_[f];
    }
    clean_ = lowest >= 0;
    // A negative count among the searched families, or sums beyond 32 bits
    // (never from a forward run): the tree is not used.
    if (!clean_ || searched_ == 0) return;
    if (total <= std::numeric_limits<std::int16_t>::max()) {
      way_ = way::narrow;
      narrow_.build(w_.data(), searched_);
    } else if (total <= std::numeric_limits<std::int32_t>::max()) {
      way_ = way::wide;
      wide_.build(w_.data(), searched_);
    }
  }

  // Precondition: the list is not empty and x >= 0.
  std::size_t take(double x) {
    std::size_t f = w_.size() - 1;
    // x < S exactly when floor(x) < S, S an integer: compared as integers.
    // x >= 0, so the conversion, which truncates, is floor(x).
    const long long below = static_cast<long long>(x);
    std::size_t found = npos;
    if (way_ == way::narrow) {
      found = narrow_.take(below);
    } else if (way_ == way::wide) {
      found = wide_.take(below);
    } else {
      long long cumulative = 0;
      std::size_t q = 0;
      // Whole blocks are passed over while their sum keeps the running sum
      // at most floor(x); without negative counts in a block, no running sum
      // inside it exceeds the one at its end. Before the last family no
      // count goes below 0 during a call (a family found has a positive
      // count), so a list clean at the start stays clean there.
      constexpr std::size_t block = 16;
      if (clean_) {
        for (; q + block <= searched_; q += block) {
          long long sum = 0;
          for (std::size_t k = q; k < q + block; ++k) sum += w_[k];
          if (cumulative + sum > below) break;
          cumulative += sum;
        }
      }
      for (; q < w_.size(); ++q) {
        cumulative += w_[q];
        if (below < cumulative) {
          f = q;
          break;
        }
      }
    }
    if (found != npos) f = found;  // else none suffices: the last
    w_[f] -= 1;
    return f;
  }

 private:
  static constexpr std::size_t npos = count_tree<int>::npos;
  enum class way { scan, narrow, wide };

  family_list& w_;
  std::size_t searched_;
  way way_ = way::scan;
  count_tree<std::int32_t> wide_;
  count_tree<std::int16_t> narrow_;
  bool clean_ = false;  // no count below 0 before the last family
};

// Up to this many children in one call are placed with short lists.
constexpr std::size_t few_children = 8;

}  // namespace

using parent_choice::has_own_parents;
using parent_choice::shares_parents_by_chance;
using parent_choice::source_families;

void genealogy::ancestorfinding(const std::vector<std::array<int, 2>>& placements, int j, int n,
                                family_list& families, const recombination_map& rates, int a,
                                engine& rng) {
  if (j < 0 || j >= numberofdemes)
    throw internal_error("ancestorfinding: no deme " + std::to_string(j));
  const char model = offspringmodel;
  // The trace stream in a local: the checks of it need not reload it.
  std::ostream* const out = trace;
  const bool uniform_choice = model == 'p' || model == 'x' || (model == 'e' && j == 0);
  // Drawn in every step, also when nothing is placed in the source.
  if (!uniform_choice && j == 0) source_families(model, n, rng, families);
  if (uniform_choice && out) *out << n << " individuals available in the source\n";
  if (placements.empty()) return;
  if (n < 1)
    throw error(genealogy_messages::no_parents(a, j, placements.size(), n), exit_status::stopped);

  std::vector<lineage_package>& parents_here = ancestors[static_cast<std::size_t>(j)];
  // Room for every parent: no package is moved twice to grow the list.
  parents_here.reserve(parents_here.size() + 2 * placements.size());
  auto child = [&](const std::array<int, 2>& entry) -> lineage_package& {
    const int y = entry[0];
    const int k = entry[1];
    if (y < 0 || y >= numberofdemes || k < 0 ||
        static_cast<std::size_t>(k) >= lineages[static_cast<std::size_t>(y)].size())
      throw internal_error("ancestorfinding: no package " + std::to_string(k) + " in deme " +
                           std::to_string(y));
    return lineages[static_cast<std::size_t>(y)][static_cast<std::size_t>(k)];
  };
  boost::random::uniform_real_distribution<double> uniform(0.0, 1.0);
  boost::random::uniform_smallint<int> pick(1, n);

  // The parents of a child: a package of at most one lineage goes over
  // whole (recombine's one draw for it, taken here), so it is handed on
  // without being moved into split_ first.
  auto split = [&](lineage_package& c) -> std::pair<int, lineage_package*> {
    if (c.numberoflineages <= 1) {
      if (rates.switches(0, rng())) std::swap(c.chromosomes[0], c.chromosomes[1]);
      return {1, &c};
    }
    return {recombine(c, rates, rng, *pool_, split_), split_.data()};
  };

  if (uniform_choice) {
    // The number of individuals met so far, counted here: a merge does not
    // change it.
    int met = static_cast<int>(parents_here.size());
    for (const auto& entry : placements) {
      const auto [count, parents] = split(child(entry));
      if (out) *out << "lineage splits into " << count << '\n';
      for (int q = 0; q < count; ++q) {
        lineage_package& parent = parents[q];
        // Picks up to the number of individuals met so far stand for them,
        // every larger pick for an individual not met yet.
        const int g = pick(rng);
        if (out) *out << "pick individual " << g << '\n';
        if (g > met) {
          parents_here.push_back(std::move(parent));
          ++met;
        } else {
          coalesce(parent, j, g - 1, a);
        }
      }
    }
    return;
  }

  long long offspring = 0;
  if (j == 0) {
    offspring = n;
  } else {
    for (int w : families) offspring += w;
  }
  if (static_cast<long long>(placements.size()) > offspring)
    throw error(genealogy_messages::more_lineages_than_offspring(a, j, placements.size(), offspring),
                exit_status::stopped);
  if (families.empty())
    throw error(genealogy_messages::no_families(a, j, placements.size()), exit_status::stopped);

  // Few children (the usual case deep in the walk) are looked up in short
  // lists; many in tables over all families and all parent numbers. Both
  // find the same entries.
  const bool few = placements.size() <= few_children;

  // Children to families without replacement; groups in order of first
  // meeting. group_of holds -1 for every family between calls.
  choice_lists& w = choice_;
  family_picker picker(families, few, w.tree, w.narrow_tree);
  w.group_family.clear();
  w.group_first.clear();
  w.group_last.clear();
  w.next_child.resize(placements.size());
  if (!few && w.group_of.size() < families.size()) w.group_of.resize(families.size(), -1);
  for (std::size_t i = 0; i < placements.size(); ++i) {
    const double x = static_cast<double>(offspring - static_cast<long long>(i)) * uniform(rng);
    const int f = static_cast<int>(picker.take(x));
    int group = -1;
    if (!few) {
      group = w.group_of[static_cast<std::size_t>(f)];
    } else {
      for (std::size_t h = 0; h < w.group_family.size() && group < 0; ++h)
        if (w.group_family[h] == f) group = static_cast<int>(h);
    }
    // Each group's children linked in the order of placement.
    const int child_number = static_cast<int>(i);
    if (group < 0) {
      if (!few) w.group_of[static_cast<std::size_t>(f)] = static_cast<int>(w.group_family.size());
      w.group_family.push_back(f);
      w.group_first.push_back(child_number);
      w.group_last.push_back(child_number);
    } else {
      int& last = w.group_last[static_cast<std::size_t>(group)];
      w.next_child[static_cast<std::size_t>(last)] = child_number;
      last = child_number;
    }
    w.next_child[i] = -1;
  }
  if (!few)
    for (int f : w.group_family) w.group_of[static_cast<std::size_t>(f)] = -1;
  const std::size_t groups = w.group_family.size();

  // picked: the parent numbers given a package in this call, at the
  // positions of their packages in ancestors. Its entries are distinct, so a
  // table from parent number to position finds the same entry as a search
  // from its end. Parent numbers lie in 0..max(N, 2 * groups). The table
  // holds -1 between calls: the numbers set are cleared on the way out.
  const std::size_t numbers = static_cast<std::size_t>(n) + 2 * groups + 1;
  if (!few && w.picked.size() < numbers) w.picked.resize(numbers, -1);
  w.picked_few.clear();
  struct clear_picked {
    choice_lists& w;
    ~clear_picked() {
      for (const auto& entry : w.picked_few)
        if (static_cast<std::size_t>(entry[0]) < w.picked.size())
          w.picked[static_cast<std::size_t>(entry[0])] = -1;
      w.picked_few.clear();
    }
  } on_exit{w};
  auto position_of = [&](int parent) {
    if (!few) return w.picked[static_cast<std::size_t>(parent)];
    for (const auto& entry : w.picked_few)
      if (entry[0] == parent) return entry[1];
    return -1;
  };
  for (std::size_t h = 0; h < groups; ++h) {
    int parent_a = 0;
    int parent_b = 0;
    if (shares_parents_by_chance(model)) {
      parent_a = pick(rng);
      parent_b = pick(rng);
    } else if (has_own_parents(model)) {
      parent_a = 2 * static_cast<int>(h) + 1;
      parent_b = 2 * static_cast<int>(h) + 2;
    }
    for (int e = w.group_first[h]; e >= 0; e = w.next_child[static_cast<std::size_t>(e)]) {
      const auto& entry = placements[static_cast<std::size_t>(e)];
      const auto [count, parents] = split(child(entry));
      if (out) *out << "lineage splits into " << count << '\n';
      // uniform(rng) > 0.5 read off the output itself: the uniform is x / 2^32
      // exactly, so it is above 1/2 exactly when x is above 2^31.
      const std::size_t r = rng() > 0x80000000u ? 1 : 0;
      for (std::size_t q = 0; q < static_cast<std::size_t>(count); ++q) {
        const int parent = q == r ? parent_a : parent_b;
        if (out) *out << "pick individual " << parent << '\n';
        const int position = position_of(parent);
        if (position >= 0) {
          coalesce(parents[q], j, position, a);
        } else {
          const int added = static_cast<int>(parents_here.size());
          // Listed in both ways: the list also says which table entries to clear.
          // Written in place: an array built on the stack and copied whole
          // waits for its two halves to be stored.
          auto& listed = w.picked_few.emplace_back();
          listed[0] = parent;
          listed[1] = added;
          if (!few) w.picked[static_cast<std::size_t>(parent)] = added;
          parents_here.push_back(std::move(parents[q]));
        }
      }
    }
  }
}

}  // namespace tarnwick
