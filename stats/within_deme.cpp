/*
 * Reduces the allele and genotype counts of one deme to its study statistics. A single pass over
 * the loci feeds one running mean per statistic, while FIS is built apart from two sums. Loci
 * without typed individuals are passed over.
 */
#include "stats/within_deme.h"

#include "core/nan.h"
#include "stats/defined_mean.h"
#include "stats/ewens.h"

namespace tarnwick {
double nei_within_diversity(const locus_counts& c) {
  const double n = static_cast<double>(c.individuals);
  if (c.individuals < 2) return quiet_nan();
  double homozygosity = 0;
  for (std::size_t i = 0; i < c.alleles.size(); ++i)
    homozygosity += c.frequency(i) * c.frequency(i);
  const double Ho = static_cast<double>(c.heterozygotes) / n;
  // With n = 2, two alleles at frequency 0.5 and Ho = 0.5 this gives 2 * (1 - 0.5 - 0.125) = 0.75.
  return n / (n - 1.0) * (1.0 - homozygosity - Ho / (2.0 * n));
}

deme_statistics within_deme(const std::vector<locus_counts>& loci) {
  defined_mean Ho, He, nA, Var, Mratio, Range, Hexcess;
  double sum_Ho = 0, sum_Hs = 0;
  bool any_Hs = false;
  for (const locus_counts& c : loci) {
    if (c.individuals == 0) continue;
    const double ho = static_cast<double>(c.heterozygotes) / static_cast<double>(c.individuals);
    const double he = c.gene_diversity();
    const auto k = static_cast<long long>(c.alleles.size());
    // Relies on the alleles being ordered by state, smallest first.
    const double range = static_cast<double>(c.alleles.back().first - c.alleles.front().first);
    Ho.add(ho);
    He.add(he);
    nA.add(static_cast<double>(k));
    Var.add(c.size_variance());
    Range.add(range);
    Mratio.add(static_cast<double>(k) / (range + 1.0));
    Hexcess.add(he - equilibrium_diversity(k, c.copies()));
    const double hs = nei_within_diversity(c);
    // False only for NaN, so a locus with one typed individual enters neither sum and both cover
    // the same loci.
    if (hs == hs) {
      sum_Ho += ho;
      sum_Hs += hs;
      any_Hs = true;
    }
  }
  const double FIS = any_Hs && sum_Hs != 0.0 ? 1.0 - sum_Ho / sum_Hs : quiet_nan();
  return {Ho.value(),  He.value(),     FIS,           nA.value(),
          Var.value(), Mratio.value(), Range.value(), Hexcess.value()};
}

}  // namespace tarnwick
