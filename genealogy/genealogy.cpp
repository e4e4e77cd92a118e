// The genealogy of one chromosome: construction from the sample, the merge of
// packages that share a parent, the final ordering and the text output.
#include "genealogy/genealogy.h"

#include <iostream>
#include <utility>

#include "core/error.h"
#include "core/int_lists.h"
#include "genealogy/messages.h"

namespace tarnwick {

genealogy::genealogy(std::vector<int> samplesizes, int numberofloci, char offspringmodel_,
                     std::ostream* trace_)
    : numberofdemes(static_cast<int>(samplesizes.size())),
      offspringmodel(offspringmodel_),
      trace(trace_) {
  // Checked before the cast below, which would turn -1 into a huge list length.
  if (numberofloci < 0)
    throw error(genealogy_messages::negative_loci(numberofloci), exit_status::usage);
  const auto loci = static_cast<std::size_t>(numberofloci);
  const auto demes = samplesizes.size();
  trees.assign(loci, {});
  migrationrecords.assign(loci, {});
  ancestors.assign(demes, {});
  lineages.assign(demes, {});
  // The next free copy number, shared by all demes. Each sampled individual takes two, k and k +
  // 1, so samples of 3 and 3 give deme 0 the copies 0 to 5 and deme 1 the copies 6 to 11, and k
  // ends at 12.
  int k = 0;
  for (std::size_t i = 0; i < demes; ++i) {
    // A negative sample size counts as none; cast unguarded, it would ask reserve for a huge
    // length.
    if (samplesizes[i] > 0) lineages[i].reserve(static_cast<std::size_t>(samplesizes[i]));
    for (int n = 0; n < samplesizes[i]; ++n) {
      // As lineage_package(k, numberofloci), in lists from the pool.
      lineage_package& package = lineages[i].emplace_back();
      for (int h = 0; h < 2; ++h) {
        chromosome_copy& copy = package.chromosomes[static_cast<std::size_t>(h)];
        copy = pool_->take();
        copy.reserve(loci);
        for (int s = 0; s < numberofloci; ++s) copy.push_back({s, k + h});
      }
      package.numberoflineages = 2 * numberofloci;
      k += 2;
    }
  }
  // A finished binary tree of 2S leaves has 4S - 1 nodes; the sampled ones
  // come first, numbered as their positions.
  for (auto& tree : trees) {
    // With k = 2S leaves this reserves 4S, one more than the finished tree needs, and 0 rather
    // than -1 for an empty sample.
    tree.reserve(static_cast<std::size_t>(2 * k));
    for (std::size_t i = 0; i < demes; ++i) {
      count_list descendants;
      for (std::size_t d = 0; d < demes; ++d) descendants.push_back(d == i ? 1 : 0);
      // Demes are visited in the same order as above, so a leaf's number equals both its position
      // in the tree and the copy number its package carries.
      const int first = static_cast<int>(tree.size());
      for (int n = 0; n < 2 * (samplesizes[i] > 0 ? samplesizes[i] : 0); ++n)
        tree.emplace_back(first + n, 0, static_cast<int>(i), child_list{}, descendants);
    }
  }
  lineagesperlocus.assign(loci, k);
  // The highest node number in use: 11 for 12 leaves, -1 for an empty sample.
  lastnumber.assign(loci, k - 1);
  if (trace) *trace << "total number of lineages per locus: " << k << '\n';
}

// Merges the arriving package into package k of deme j's ancestors, through insert and with the
// genealogy's trees and counters. Both indices are checked first, so a bad one throws before
// anything is merged.
void genealogy::coalesce(lineage_package& arriving, int j, int k, int a) {
  if (j < 0 || j >= numberofdemes || k < 0 ||
      static_cast<std::size_t>(k) >= ancestors[static_cast<std::size_t>(j)].size())
    throw internal_error("coalesce: no package " + std::to_string(k) + " in deme " +
                         std::to_string(j));
  insert(ancestors[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)], arriving, a, j,
         merge_state{trees, lastnumber, lineagesperlocus, *pool_, trace});
}

void genealogy::sort_final() {
  // Nodes are made in the order of their numbers, so a traced tree is in
  // order already; only trees put together otherwise are sorted.
  bool ordered = true;
  // One node out of place clears the flag, which also ends the scan of the remaining trees.
  for (const std::vector<node>& tree : trees)
    for (std::size_t i = 0; i < tree.size() && ordered; ++i)
      ordered = tree[i].number == static_cast<int>(i);
  if (ordered) return;
  std::vector<std::vector<node>> sorted(trees.size());
  std::vector<int> position;
  for (std::size_t l = 0; l < trees.size(); ++l) {
    std::vector<node>& tree = trees[l];
    const std::size_t m = tree.size();
    // -1 marks a number not yet seen. Once m nodes have passed with numbers in range and no
    // repeats, each of 0 to m - 1 has a position, so the lookup below cannot meet a -1. Numbers 2,
    // 0, 1 give positions 1, 2, 0, and taking the nodes in that order sorts them.
    position.assign(m, -1);
    for (std::size_t i = 0; i < m; ++i) {
      const int number = tree[i].number;
      if (number < 0 || static_cast<std::size_t>(number) >= m ||
          position[static_cast<std::size_t>(number)] != -1)
        throw internal_error("sort_final: the node numbers of locus " + std::to_string(l) +
                             " are not 0 to " + std::to_string(m) + " - 1, each once");
      position[static_cast<std::size_t>(number)] = static_cast<int>(i);
    }
    sorted[l].reserve(m);
    for (std::size_t k = 0; k < m; ++k)
      sorted[l].push_back(std::move(tree[static_cast<std::size_t>(position[k])]));
  }
  trees = std::move(sorted);
}

// Nodes appear in stored order, which is number order once sort_final has run.
void genealogy::print(std::ostream& out) const {
  for (std::size_t l = 0; l < trees.size(); ++l) {
    out << "Genealogy for locus " << l << ":\n";
    for (const node& n : trees[l]) out << n << '\n';
  }
}

void genealogy::print() const { print(std::cout); }

}  // namespace tarnwick
