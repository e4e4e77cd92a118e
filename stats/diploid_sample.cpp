#include "stats/diploid_sample.h"

namespace tarnwick {

void append_loci(const genotype_table& genotypes, diploid_sample& sample) {
  if (genotypes.empty()) return;
  if (sample.empty()) sample.resize(genotypes[0].size());
  for (const auto& locus : genotypes)
    for (std::size_t d = 0; d < locus.size(); ++d) {
      std::vector<diploid_genotype> individuals(locus[d].size() / 2);
      for (std::size_t s = 0; s < individuals.size(); ++s)
        individuals[s] = {locus[d][2 * s], locus[d][2 * s + 1], true};
      sample[d].push_back(std::move(individuals));
    }
}

void mask_missing(const missing_pattern& pattern, diploid_sample& sample) {
  for (std::size_t d = 0; d < sample.size(); ++d)
    for (std::size_t l = 0; l < sample[d].size(); ++l)
      for (std::size_t s = 0; s < sample[d][l].size(); ++s)
        if (pattern[d][s][l]) sample[d][l][s].typed = false;
}

}  // namespace tarnwick
