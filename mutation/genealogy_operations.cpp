// The mutation step and the expected spectrum as operations of a genealogy:
// both hand its finished trees to the mutation library.
#include "genealogy/genealogy.h"
#include "mutation/tree_mutations.h"

namespace tarnwick {

genotype_table genealogy::simulate_mutations(char mutationmodel, const table& mutationparams,
                                             engine& rng) const {
  return mutation::simulate_mutations(trees, numberofdemes, mutationmodel, mutationparams, rng,
                                      trace);
}

jsfs_table genealogy::expectedJSFS(double mu, const std::vector<int>& samplesizes) const {
  return mutation::expected_jsfs(trees, numberofdemes, mu, samplesizes);
}

void genealogy::expectedJSFS(double mu, const std::vector<int>& samplesizes, jsfs_table& into,
                             std::size_t first_locus) const {
  mutation::add_expected_jsfs(trees, numberofdemes, mu, samplesizes, into, first_locus);
}

}  // namespace tarnwick
