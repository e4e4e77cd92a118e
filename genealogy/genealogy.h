// The backward pass of one chromosome: the sample's lineage packages traced
// back through the records of a forward run into one tree per locus.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <vector>

#include "core/engine.h"
#include "core/types.h"
#include "genealogy/lineage_package.h"
#include "genealogy/node.h"

namespace tarnwick {

// {time, deme, copies}: a lineage found to have entered its deme as a
// migrant, with the sampled copies of that deme below it whose most recent
// entry into it this is (0 when all of them entered it more recently).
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
                       const recombination_map& rates, int a, engine& rng);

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
  // Expected joint site frequency spectrum of two demes, (a, b, locus); the
  // second form adds it into loci first_locus on of a spectrum of that shape.
  jsfs_table expectedJSFS(double mu, const std::vector<int>& samplesizes) const;
  void expectedJSFS(double mu, const std::vector<int>& samplesizes, jsfs_table& into,
                    std::size_t first_locus) const;

  // Every node made so far, per locus; the lineage packages refer to the
  // extant ones by position. After build: one tree per locus, in the order
  // of the node numbers, and no packages left in lineages or ancestors.
  node_store trees;
  std::vector<std::vector<lineage_package>> lineages;
  std::vector<std::vector<lineage_package>> ancestors;
  int numberofdemes;
  std::vector<int> lineagesperlocus;
  std::vector<int> lastnumber;
  std::vector<std::vector<migration_record>> migrationrecords;
  char offspringmodel;
  std::ostream* trace;
  // Test hook: when not null (L lists), receives beside every migration
  // record the number of the node whose lineage entered.
  std::vector<std::vector<int>>* entry_nodes = nullptr;

 private:
  // The discrete-generation coalescent in the source deme after the records
  // end, locus by locus from time T.
  void coalesce_after_records(int T, int N0, engine& rng);
  // One generation of that coalescent for more lineages than its waiting
  // time can serve (pairs * phi >= 2 N0): every lineage of pool draws its
  // parent gene copy; those sharing one join in a new node at time t + 1.
  // Returns t + 1.
  // pool holds the positions in trees[l] of the lineages still apart.
  long long generation_of_parent_choice(std::size_t l, long long t, int N0, double phi,
                                        std::vector<int>& pool, engine& rng);

  // Lists emptied by splits and merges (the thread's pool, which the lists
  // go back to when the tracing ends), and the parents of the last split.
  copy_pool* pool_ = &copy_pool::of_this_thread();
  std::array<lineage_package, 2> split_;
  // Working lists of parent choice, kept over the calls so that a call
  // allocates only while they grow.
  struct choice_lists {
    std::vector<std::int32_t> tree;             // the family picker's running sums
    std::vector<std::int16_t> narrow_tree;      // the same for totals up to 32767
    std::vector<int> group_of;                  // per family: its group, or -1
    std::vector<int> group_family;              // per group: its family
    std::vector<int> group_first;               // per group: its first child
    std::vector<int> group_last;                // per group: its last child so far
    std::vector<int> next_child;                // per child: the next of its group, or -1
    std::vector<int> picked;                    // per parent number: its position, or -1
    std::vector<std::array<int, 2>> picked_few; // {parent number, position}
  };
  choice_lists choice_;
};

}  // namespace tarnwick
