// The invariants of a finished genealogy, checked after every build in the
// tests: numbering, the parent of every node, branch lengths, times and the
// descendant and pending counts up to the root, and the migration records.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "genealogy/genealogy.h"

namespace tarnwick::testing {

// Empty when the genealogy is sound; otherwise the first broken invariant.
inline std::string verify(const genealogy& g, const std::vector<int>& samplesizes) {
  const auto demes = samplesizes.size();
  std::vector<int> leafdeme;
  std::vector<int> twice(demes, 0);
  for (std::size_t d = 0; d < demes; ++d) {
    for (int i = 0; i < samplesizes[d]; ++i) {
      leafdeme.push_back(static_cast<int>(d));
      leafdeme.push_back(static_cast<int>(d));
    }
    twice[d] = samplesizes[d] > 0 ? 2 * samplesizes[d] : 0;
  }
  const std::size_t leaves = leafdeme.size();
  if (g.trees.size() != g.lastnumber.size()) return "trees and lastnumber differ in length";
  for (std::size_t l = 0; l < g.trees.size(); ++l) {
    const std::vector<node>& tree = g.trees[l];
    const std::string at = "locus " + std::to_string(l) + ": ";
    if (tree.size() < leaves) return at + "fewer nodes than sampled copies";
    if (static_cast<int>(tree.size()) - 1 != g.lastnumber[l]) return at + "lastnumber is not the last index";
    std::vector<int> parent(tree.size(), -1);
    for (std::size_t k = 0; k < tree.size(); ++k) {
      const node& n = tree[k];
      const std::string which = at + "node " + std::to_string(k) + ": ";
      if (n.number != static_cast<int>(k)) return which + "number is not its index";
      if (n.descendants.size() != demes) return which + "descendants do not have one entry per deme";
      int below = 0;
      for (int count : n.descendants) below += count;
      if (n.pending < 0 || n.pending > below)
        return which + "pending copies outside 0 to the descendants";
      if (k < leaves) {
        if (!n.children.empty() || n.time != 0 || n.deme != leafdeme[k]) return which + "not a sampled copy";
        for (std::size_t d = 0; d < demes; ++d)
          if (n.descendants[d] != (static_cast<int>(d) == leafdeme[k] ? 1 : 0))
            return which + "leaf descendants";
        continue;
      }
      if (n.children.size() < 2) return which + "ancestor with fewer than two children";
      std::vector<int> sum(demes, 0);
      for (int c : n.children) {
        if (c < 0 || c >= static_cast<int>(k)) return which + "child not earlier than its parent";
        if (parent[static_cast<std::size_t>(c)] != -1) return which + "child of two nodes";
        parent[static_cast<std::size_t>(c)] = static_cast<int>(k);
        const node& child = tree[static_cast<std::size_t>(c)];
        if (child.time >= n.time) return which + "time does not increase towards the root";
        if (child.branchlength != n.time - child.time) return which + "branch length of a child";
        for (std::size_t d = 0; d < demes; ++d) sum[d] += child.descendants[d];
      }
      if (sum != n.descendants) return which + "descendants are not the sum of the children's";
      if (n.deme < 0 || n.deme >= static_cast<int>(demes)) return which + "deme out of range";
    }
    for (std::size_t k = 0; k + 1 < tree.size(); ++k)
      if (parent[k] == -1) return at + "node " + std::to_string(k) + " has no parent";
    if (!tree.empty()) {
      if (tree.back().branchlength != 0) return at + "root with a branch length";
      if (tree.back().descendants != twice) return at + "root descendants are not twice the sample";
    }
  }
  for (std::size_t l = 0; l < g.migrationrecords.size(); ++l) {
    // copies counts the sampled copies of the receiving deme below the
    // migrant lineage that had not entered it before: 0 when it leads only
    // to copies sampled elsewhere or entered since. So no copy counts twice.
    std::vector<int> counted(demes, 0);
    for (const auto& record : g.migrationrecords[l]) {
      if (record[0] < 1 || record[1] < 0 || record[1] >= static_cast<int>(demes) || record[2] < 0)
        return "locus " + std::to_string(l) + ": malformed migration record";
      counted[static_cast<std::size_t>(record[1])] += record[2];
    }
    for (std::size_t d = 0; d < demes; ++d)
      if (counted[d] > twice[d])
        return "locus " + std::to_string(l) + ": migration records count more copies than sampled";
  }
  return "";
}

}  // namespace tarnwick::testing
