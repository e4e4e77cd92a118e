// One ancestral individual and the sampled lineages it carries, on its two
// chromosome copies, at the loci of one chromosome.
#pragma once

#include <array>
#include <iosfwd>
#include <optional>
#include <vector>

#include "core/engine.h"
#include "genealogy/node.h"

namespace tarnwick {

// A slot holds at most one node: the extant lineage of one locus on one copy.
using slot = std::optional<node>;
using chromosome_copy = std::vector<slot>;

class lineage_package {
 public:
  // The package of one sampled individual: nodes firstnumber (copy 0) and
  // firstnumber + 1 (copy 1) at every locus.
  lineage_package(int firstnumber, int numberofloci, int deme, int numberofdemes);
  lineage_package(std::array<chromosome_copy, 2> chromosomes, int numberoflineages);

  // Splits the package into its 1 or 2 parent packages by recombination.
  std::vector<lineage_package> recombine(const std::vector<double>& rates,
                                         engine& rng);

  // Merges the arriving package into this one at time a in deme j; returns,
  // per locus, the nodes whose parent was found, in the order settled.
  // The arriving lineages are moved, not copied: arriving is left empty.
  // trace, when not null, receives the verbose lines.
  std::vector<std::vector<node>> insert(lineage_package& arriving, int a, int j,
                                        std::vector<int>& lastnumber,
                                        std::ostream* trace = nullptr);

  std::array<chromosome_copy, 2> chromosomes;
  int numberoflineages;

 private:
  friend class genealogy;
  // As recombine, with the same draws and the same parent packages, but the
  // lineages are moved into them: the backward pass never reads a package
  // again once it is split, and this package is left holding none.
  std::vector<lineage_package> recombine_moving(const std::vector<double>& rates,
                                                engine& rng);
};

}  // namespace tarnwick
