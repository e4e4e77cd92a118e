// Hand-made lineage packages for the tests: the nodes go into a store, the
// package refers to them.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "genealogy/lineage_package.h"

namespace tarnwick::testing {

// A lineage to put into a package: its copy, locus and node.
struct placed {
  int copy;
  int locus;
  node n;
};

// Appends every node to the store at its locus and returns the package of them.
inline lineage_package package_of(node_store& nodes, std::initializer_list<placed> lineages) {
  lineage_package p;
  for (const placed& x : lineages) {
    auto& store = nodes[static_cast<std::size_t>(x.locus)];
    store.push_back(x.n);
    p.chromosomes[static_cast<std::size_t>(x.copy)].push_back(
        {x.locus, static_cast<int>(store.size() - 1)});
    ++p.numberoflineages;
  }
  for (chromosome_copy& copy : p.chromosomes)
    std::sort(copy.begin(), copy.end(),
              [](const lineage& a, const lineage& b) { return a.locus < b.locus; });
  return p;
}

// The node of the lineage at locus s of copy h, or null when the copy has none there.
inline const node* node_at(const node_store& nodes, const lineage_package& p, int h, int s) {
  for (const lineage& l : p.chromosomes[static_cast<std::size_t>(h)])
    if (l.locus == s)
      return &nodes[static_cast<std::size_t>(s)][static_cast<std::size_t>(l.node)];
  return nullptr;
}

}  // namespace tarnwick::testing
