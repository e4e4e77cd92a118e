// Small locus trees built by hand, and a genealogy that carries them, for the
// tests of the mutation step and the expected spectrum.
#pragma once

#include <cstdint>
#include <vector>

#include "genealogy/genealogy.h"
#include "genealogy/node.h"

namespace tarnwick::test {

// A sampled copy of deme `deme` among `demes` demes, `branch` generations
// below its parent.
inline node leaf(int number, int deme, int demes, std::int64_t branch) {
  std::vector<int> descendants(demes, 0);
  descendants[deme] = 1;
  node n(number, 0, deme, {}, descendants);
  n.branchlength = branch;
  return n;
}

// An ancestor with the given children and descendant counts.
inline node inner(int number, std::int64_t time, const std::vector<int>& children,
                  const std::vector<int>& descendants, std::int64_t branch) {
  node n(number, time, 0, children, descendants);
  n.branchlength = branch;
  return n;
}

// A genealogy whose trees are set directly instead of traced.
inline genealogy with_trees(const std::vector<int>& samplesizes,
                            const std::vector<std::vector<node>>& trees) {
  genealogy g(samplesizes, static_cast<int>(trees.size()), 'p');
  g.trees = trees;
  return g;
}

// Two-node tree: one sampled copy in deme 0 below the root by `branch`.
inline std::vector<node> single_branch(std::int64_t branch, int demes = 1) {
  std::vector<int> all(demes, 0);
  all[0] = 1;
  return {leaf(0, 0, demes, branch), inner(1, branch, {0}, all, 0)};
}

}  // namespace tarnwick::test
