// The backward pass of one chromosome: the sample's lineage packages traced
// back through the records of a forward run into one tree per locus.
#pragma once

#include <array>
#include <cstddef>
#include <iosfwd>
#include <vector>

#include "core/engine.h"
#include "core/types.h"
#include "genealogy/lineage_package.h"
#include "genealogy/node.h"

namespace tarnwick {

// {time, deme, copies}: a lineage found to have entered its deme as a migrant.
using migration_record = std::array<int, 3>;

class genealogy {
 public:
  // trace, when not null, receives the verbose trace of construction, build
  // and the mutation step.
  genealogy(std::vector<int> samplesizes, int numberofloci, char offspringmodel,
            std::ostream* trace = nullptr);

  // Traces the sample back through the records; leaves one ordered tree per
  // locus in trees and the migration records.
  void build(const history_t& history, const std::vector<double>& rates,
             const familysizes_t& familysizes, engine& rng);

  // Finds the parents of the packages born in deme j in step a. The placed
  // packages of lineages are moved into ancestors, not copied.
  void ancestorfinding(const std::vector<std::array<int, 2>>& placements, int j,
                       int n, family_list& families,
                       const std::vector<double>& rates, int a, engine& rng);

  // Merges the arriving package into package k of deme j in ancestors.
  void coalesce(lineage_package& arriving, int j, int k, int a);

  // Puts every tree in the order of the node numbers.
  void sort_final();

  // Writes all trees.
  void print(std::ostream& out) const;
  void print() const;

  // Mutation step (mutation/): the genotype table [locus][deme][copy].
  genotype_table simulate_mutations(char mutationmodel,
                                    const std::vector<std::vector<double>>& mutationparams,
                                    engine& rng) const;
  // Expected joint site frequency spectrum of two demes, [a][b][locus].
  jsfs_table expectedJSFS(double mu, const std::vector<int>& samplesizes) const;

  std::vector<std::vector<node>> trees;
  std::vector<std::vector<lineage_package>> lineages;
  std::vector<std::vector<lineage_package>> ancestors;
  int numberofdemes;
  std::vector<int> lineagesperlocus;
  std::vector<int> lastnumber;
  std::vector<std::vector<migration_record>> migrationrecords;
  char offspringmodel;
  std::ostream* trace;

 private:
  // The discrete-generation coalescent in the source deme after the records
  // end, locus by locus from time T.
  void coalesce_after_records(int T, int N0, engine& rng);
  // One generation of that coalescent for more lineages than its waiting
  // time can serve (pairs * phi >= 2 N0): every lineage of pool draws its
  // parent gene copy; those sharing one join in a new node at time t + 1.
  // Returns t + 1.
  long long generation_of_parent_choice(std::size_t l, long long t, int N0, double phi,
                                        std::vector<node>& pool, engine& rng);
};

}  // namespace tarnwick
