// The operations of the mutation library on the finished trees of a
// genealogy: the mutation step, which gives every sampled copy an allele
// state, and the expected joint site frequency spectrum of two demes.
// genealogy::simulate_mutations and genealogy::expectedJSFS hand over to
// them with the genealogy's own trees, deme count and trace.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <vector>

#include "core/engine.h"
#include "core/types.h"
#include "genealogy/node.h"

namespace tarnwick::mutation {

// One tree per locus, each ordered by node number with the root last.
using locus_trees = std::vector<std::vector<node>>;

// The genotype table [locus][deme][copy] of the trees under mutationmodel
// ('k' the matrix model, any other letter a stepwise model) with the given
// parameter rows. Draws from rng in the documented order; trace, when not
// null, receives the verbose trace of the step.
genotype_table simulate_mutations(const locus_trees& trees, int numberofdemes,
                                  char mutationmodel, const table& mutationparams, engine& rng,
                                  std::ostream* trace);

// The expected joint site frequency spectrum (a, b, locus) of a sample from
// two demes with mutation rate mu: every branch adds its length times mu to
// the cell of the copies of deme 0 and deme 1 below it. Draws nothing.
jsfs_table expected_jsfs(const locus_trees& trees, int numberofdemes, double mu,
                         const std::vector<int>& samplesizes);
// The same added into loci first_locus .. first_locus + L - 1 of a spectrum
// of the sample's shape (the values of a freshly assigned one are 0): the
// loci of several chromosomes in one table.
void add_expected_jsfs(const locus_trees& trees, int numberofdemes, double mu,
                       const std::vector<int>& samplesizes, jsfs_table& into,
                       std::size_t first_locus);

// The matrix model's choice of the new allele (a column index) for the draw
// x = m * u1 from allele `from` (a row index): the first off-diagonal column
// whose running sum reaches x. When none does (x = 0, or rounding left the
// row's sum below x) `boundary` is set and the first (x = 0) or last (sum
// below x) off-diagonal column with a positive entry is taken instead; the
// search never leaves the first `alleles` columns. Returns -1 only for a row
// without any positive off-diagonal entry, which a mutation never uses.
int matrix_column(const std::vector<double>& row, int from, int alleles, double x,
                  bool& boundary);

}  // namespace tarnwick::mutation
