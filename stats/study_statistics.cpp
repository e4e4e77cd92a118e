/*
 * Gathers the per-deme and pairwise statistics into one flat vector. Allele counts are made once
 * and shared, while linkage and the pair statistics also receive the genotypes themselves, because
 * counts no longer tell which individual carried what. Position alone identifies a value, so the
 * order of the two lists below must stay in step with the output names.
 */
#include "stats/study_statistics.h"

#include "stats/between_demes.h"
#include "stats/linkage.h"
#include "stats/locus_counts.h"
#include "stats/private_alleles.h"
#include "stats/within_deme.h"

namespace tarnwick {
std::vector<double> study_statistics(const diploid_sample& sample,
                                     const std::vector<int>& chromosome) {
  const std::size_t D = sample.size();
  const auto counts = count_sample(sample);
  const std::vector<double> Pa = mean_private_alleles(counts);
  std::vector<double> out;
  // Eleven values per deme and six per pair: 3 demes give 33 + 18 = 51. A change to either list
  // needs the matching factor here.
  out.reserve(D * 11 + D * (D - 1) / 2 * 6);
  for (std::size_t d = 0; d < D; ++d) {
    const deme_statistics s = within_deme(counts[d]);
    const linkage_means r2 = linkage(sample[d], chromosome);
    for (double v :
         {s.Ho, s.He, s.FIS, s.nA, s.Var, Pa[d], s.Mratio, s.Range, s.Hexcess, r2.all, r2.adjacent})
      out.push_back(v);
  }
  for (std::size_t i = 0; i < D; ++i)
    for (std::size_t j = i + 1; j < D; ++j) {
      const pair_statistics s = between_demes(counts[i], counts[j], sample[i], sample[j]);
      for (double v : {s.FST, s.dmu2, s.DNei, s.DAS, s.lnRV, s.lnRH}) out.push_back(v);
    }
  return out;
}

}  // namespace tarnwick
