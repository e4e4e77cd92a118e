/*
 * Compares two demes in two passes. The first runs over the loci and gathers diversities,
 * allele-size moments and frequency products from the allele counts; the second runs over pairs of
 * individuals and gathers the alleles they share. The ratios and logarithms are formed only at the
 * end, from the finished sums and means. A statistic with nothing to rest on comes out as NaN.
 */
#include "stats/between_demes.h"

#include <cmath>
#include <limits>

#include "core/nan.h"
#include "stats/defined_mean.h"

namespace tarnwick {
namespace {

// Converted before multiplying, so the product is not formed in integers. 0 or 1 copies give 0
// pairs.
double pairs(long long copies) {
  return static_cast<double>(copies) * static_cast<double>(copies - 1) * 0.5;
}

// Gene diversity of the two demes' copies pooled.
double pooled_diversity(const locus_counts& x, const locus_counts& y) {
  // The first loop covers x's alleles with y's copies added, the second only alleles absent from
  // x, so none counts twice. x {10: 2} and y {10: 1, 12: 1} give 1 - 6 / 12 = 0.5.
  const long long n = x.copies() + y.copies();
  double identical = 0;
  auto add = [&](long long k) { identical += static_cast<double>(k) * static_cast<double>(k - 1); };
  for (const auto& a : x.alleles) add(a.second + y.count_of(a.first));
  for (const auto& b : y.alleles)
    if (x.count_of(b.first) == 0) add(b.second);
  return 1.0 - identical / (static_cast<double>(n) * static_cast<double>(n - 1));
}

// 0 / 0 and undefined means give the quiet NaN; one side 0 gives an infinity.
double log_ratio(double a, double b) {
  const double r = a / b;
  return r == r ? std::log(r) : quiet_nan();
}

// (1 / (1 - H))^2 - 1, the theta of the stepwise model's H = 1 - 1 / sqrt(1 + 2 theta), doubled.
double stepwise_theta(double H) {
  // H = 0 gives 0, H = 0.5 gives 3, and H = 1 gives infinity.
  const double r = 1.0 / (1.0 - H);
  return r * r - 1.0;
}

}  // namespace

int shared_alleles(const diploid_genotype& x, const diploid_genotype& y) {
  // Match x's copies to y's without using one of y's twice.
  if ((x.a == y.a && x.b == y.b) || (x.a == y.b && x.b == y.a)) return 2;
  // With the double match ruled out, any equality means exactly one shared allele: 10/10 against
  // 10/12 gives 1.
  return x.a == y.a || x.a == y.b || x.b == y.a || x.b == y.b ? 1 : 0;
}

pair_statistics between_demes(const std::vector<locus_counts>& counts_i,
                              const std::vector<locus_counts>& counts_j,
                              const std::vector<std::vector<diploid_genotype>>& individuals_i,
                              const std::vector<std::vector<diploid_genotype>>& individuals_j) {
  const double nan = quiet_nan();
  double sum_HT = 0, sum_diff = 0, Jx = 0, Jy = 0, Jxy = 0;
  bool any = false;
  defined_mean dmu2, Vi, Vj, Hi, Hj;
  for (std::size_t l = 0; l < counts_i.size(); ++l) {
    const locus_counts& x = counts_i[l];
    const locus_counts& y = counts_j[l];
    if (x.individuals == 0 || y.individuals == 0) continue;
    any = true;
    const double HT = pooled_diversity(x, y);
    const double a = pairs(x.copies()), b = pairs(y.copies());
    // Weighted by pairs of copies: diversities 0.5 from 4 copies and 0 from 2 give (0.5 * 6 + 0 *
    // 1) / 7, about 0.43.
    const double HS = (x.gene_diversity() * a + y.gene_diversity() * b) / (a + b);
    sum_HT += HT;
    sum_diff += HT - HS;
    const double dm = x.mean_size() - y.mean_size();
    dmu2.add(dm * dm);
    for (std::size_t k = 0; k < x.alleles.size(); ++k) {
      Jx += x.frequency(k) * x.frequency(k);
      Jxy += x.frequency(k) * static_cast<double>(y.count_of(x.alleles[k].first)) /
             static_cast<double>(y.copies());
    }
    for (std::size_t k = 0; k < y.alleles.size(); ++k) Jy += y.frequency(k) * y.frequency(k);
    // The ratios compare the same loci.
    const double vx = x.size_variance(), vy = y.size_variance();
    // False for NaN. Both demes' values go in or neither does; variance and diversity are tested
    // separately, so lnRV and lnRH may rest on different loci.
    if (vx == vx && vy == vy) {
      Vi.add(vx);
      Vj.add(vy);
    }
    const double hx = x.gene_diversity(), hy = y.gene_diversity();
    if (hx == hx && hy == hy) {
      Hi.add(hx);
      Hj.add(hy);
    }
  }
  pair_statistics s{nan, nan, nan, nan, nan, nan};
  if (!any) return s;
  // A pair of individuals counts when they have a locus typed in common.
  defined_mean shared;
  const std::size_t L = individuals_i.size();
  // Sizes come from locus 0, so each locus must list the same individuals in the same order.
  const std::size_t ni = L == 0 ? 0 : individuals_i[0].size();
  const std::size_t nj = L == 0 ? 0 : individuals_j[0].size();
  for (std::size_t u = 0; u < ni; ++u)
    for (std::size_t v = 0; v < nj; ++v) {
      int alleles = 0, loci = 0;
      for (std::size_t l = 0; l < L; ++l) {
        const diploid_genotype& x = individuals_i[l][u];
        const diploid_genotype& y = individuals_j[l][v];
        if (!x.typed || !y.typed) continue;
        alleles += shared_alleles(x, y);
        ++loci;
      }
      // Each pair of individuals weighs the same, however many loci it shares.
      if (loci > 0) shared.add(static_cast<double>(alleles) / (2.0 * loci));
    }
  // Also NaN when both demes carry one and the same allele at every locus used.
  s.FST = sum_HT > 0 ? sum_diff / sum_HT : nan;
  s.dmu2 = dmu2.value();
  // Demes without a common allele have Jxy = 0 and get plus infinity.
  s.DNei = -std::log(Jxy / std::sqrt(Jx * Jy));
  s.DAS = 1.0 - shared.value();
  s.lnRV = log_ratio(Vi.value(), Vj.value());
  // H is averaged before the transform. The doubling in stepwise_theta cancels in the ratio.
  s.lnRH = log_ratio(stepwise_theta(Hi.value()), stepwise_theta(Hj.value()));
  return s;
}

}  // namespace tarnwick
