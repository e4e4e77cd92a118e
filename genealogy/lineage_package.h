// One ancestral individual and the sampled lineages it carries, on its two
// chromosome copies, at the loci of one chromosome.
//
// The nodes themselves stay in one store per locus; a package lists only the
// lineages it carries, each by its locus and the position of its node. So a
// package costs memory in proportion to its lineages, not to the loci of the
// chromosome, and moving a lineage moves two integers.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <vector>

#include "core/engine.h"
#include "genealogy/node.h"

namespace tarnwick {

// Every node made so far, per locus: [locus][position].
using node_store = std::vector<std::vector<node>>;

// One extant lineage: its locus and the position of its node in that locus's store.
struct lineage {
  int locus;
  int node;
};
// The lineages of one copy, in increasing locus order, at most one per locus.
using chromosome_copy = std::vector<lineage>;

class lineage_package {
 public:
  lineage_package() = default;
  // The package of one sampled individual: the nodes at positions first
  // (copy 0) and first + 1 (copy 1) at every locus.
  lineage_package(int first, int numberofloci);
  lineage_package(std::array<chromosome_copy, 2> chromosomes, int numberoflineages);

  std::array<chromosome_copy, 2> chromosomes;
  int numberoflineages = 0;
};

// Emptied copy lists kept for reuse: splits and merges allocate only while
// the number of lists in use, or their length, grows.
class copy_pool {
 public:
  // The pool of the calling thread: the lists of one genealogy serve the
  // next one, so that a run of many replicates allocates them once.
  static copy_pool& of_this_thread();

  // An empty list, with the capacity of one given back earlier if any.
  chromosome_copy take();
  // Keeps the storage of c; c is left empty.
  void give(chromosome_copy& c);
  // A working list for merges, kept apart from the spares.
  chromosome_copy& merge_list() { return merge_; }
  // Working storage of a split: room for `words` words, and for `lineages`
  // lineages apart from every list.
  std::uint64_t* side_words(std::size_t words) {
    if (sides_.size() < words) sides_.resize(words);
    return sides_.data();
  }
  lineage* spare_room(std::size_t lineages) {
    if (room_.size() < lineages) room_.resize(lineages);
    return room_.data();
  }
  // Keeps at most `lists` spares, none with room for more than `length`
  // lineages, so what a thread keeps from one genealogy for the next stays
  // bounded, however long the lists of earlier ones grew.
  void trim(std::size_t lists, std::size_t length);

 private:
  std::vector<chromosome_copy> spare_;
  chromosome_copy merge_;
  std::vector<std::uint64_t> sides_;
  chromosome_copy room_;
};

// The recombination rates of one chromosome as thresholds on the generator
// output. A uniform u on [0, 1) from one 32-bit output x is exactly x / 2^32,
// so u < r holds exactly when x < ceil(r * 2^32): the comparisons give the
// same answers as comparing the uniforms, from the same outputs.
class recombination_map {
 public:
  // rates[s - 1] between loci s - 1 and s; no rates: a single locus.
  recombination_map(const std::vector<double>& rates = {});

  std::size_t loci() const { return below_.size(); }
  // u < 0.5 for the first locus (the copy to start on), u < rates[s - 1] after.
  bool switches(std::size_t s, engine::result_type x) const { return x < below_[s]; }
  // The thresholds of the loci in order: switches(s, x) is x < thresholds()[s].
  const std::uint64_t* thresholds() const { return below_.data(); }

 private:
  std::vector<std::uint64_t> below_;
};

// Splits p by recombination into its 1 or 2 parent packages, written to
// parents[0], parents[1]; returns their number. The draw pattern is relied
// on by the backward pass: one uniform for a package of at most one lineage,
// otherwise one per locus and copy, also where the copy carries nothing.
// The lineages are moved: p is left holding none.
int recombine(lineage_package& p, const recombination_map& map, engine& rng, copy_pool& pool,
              std::array<lineage_package, 2>& parents);

// The nodes and counters a merge of packages works on.
struct merge_state {
  node_store& nodes;
  std::vector<int>& lastnumber;        // number of the newest node per locus
  std::vector<int>& lineagesperlocus;  // extant lineages per locus
  copy_pool& pool;
  std::ostream* trace;  // when not null, receives the verbose lines
};

// Merges the arriving package into the receiving one at time a in deme j:
// where both carry a lineage of one copy and locus they meet in a new node
// (or join one made at time a). The arriving lineages are moved: arriving is
// left empty.
void insert(lineage_package& receiving, lineage_package& arriving, int a, int j,
            const merge_state& state);

}  // namespace tarnwick
