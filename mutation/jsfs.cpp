// The expected joint site frequency spectrum of a sample from two demes: every
// branch adds its length times the mutation rate to the cell of the numbers of
// sampled copies of deme 0 and deme 1 below it. No draws, no trace.
#include <cstddef>

#include "core/error.h"
#include "mutation/messages.h"
#include "mutation/tree_mutations.h"

namespace tarnwick::mutation {

void add_expected_jsfs(const locus_trees& trees, int numberofdemes, double mu,
                       const std::vector<int>& samplesizes, jsfs_table& into,
                       std::size_t first_locus) {
  if (samplesizes.size() != 2 || numberofdemes != 2)
    throw internal_error(mutation_messages::jsfs_demes(samplesizes.size(), numberofdemes));
  for (int d = 0; d < 2; ++d)
    if (samplesizes[d] < 0)
      throw internal_error(mutation_messages::jsfs_samplesize(d, samplesizes[d]));
  const int copies0 = 2 * samplesizes[0];
  const int copies1 = 2 * samplesizes[1];
  if (into.rows() != static_cast<std::size_t>(copies0) + 1 ||
      into.columns() != static_cast<std::size_t>(copies1) + 1 ||
      first_locus + trees.size() > into.loci())
    throw internal_error("expectedJSFS: the spectrum has no cells for these loci or samples");

  for (std::size_t i = 0; i < trees.size(); ++i) {
    for (const node& n : trees[i]) {
      // A count beyond the sample would address a cell that is not there.
      if (n.descendants.size() < 2 || n.descendants[0] < 0 || n.descendants[0] > copies0 ||
          n.descendants[1] < 0 || n.descendants[1] > copies1)
        throw internal_error(mutation_messages::jsfs_descendants(static_cast<int>(i), n.number));
      into(static_cast<std::size_t>(n.descendants[0]), static_cast<std::size_t>(n.descendants[1]),
           first_locus + i) += static_cast<double>(n.branchlength) * mu;
    }
  }
}

jsfs_table expected_jsfs(const locus_trees& trees, int numberofdemes, double mu,
                         const std::vector<int>& samplesizes) {
  jsfs_table spectrum;
  // The checks of add_expected_jsfs come first: the shape needs sound sizes.
  if (samplesizes.size() == 2 && numberofdemes == 2 && samplesizes[0] >= 0 && samplesizes[1] >= 0)
    spectrum.assign(2 * static_cast<std::size_t>(samplesizes[0]) + 1,
                    2 * static_cast<std::size_t>(samplesizes[1]) + 1, trees.size());
  add_expected_jsfs(trees, numberofdemes, mu, samplesizes, spectrum, 0);
  return spectrum;
}

}  // namespace tarnwick::mutation
