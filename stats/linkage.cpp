/*
 * Computes r^2 between loci from allele dosages. Each locus is first recoded to small indices, so
 * that pair_r2 can keep its sums in flat arrays, and linkage then runs over the pairs of loci,
 * reusing the recoded form. Individuals are matched by position, so both loci must list the same
 * individuals in the same order.
 */
#include "stats/linkage.h"

#include <algorithm>
#include <cmath>

#include "core/nan.h"
#include "stats/defined_mean.h"

namespace tarnwick {
namespace {

// One locus's states as indices 0..k-1 of its distinct states, -1 where untyped.
struct indexed_locus {
  std::vector<allele_state> states;
  std::vector<int> a, b;
};

// Collects the distinct typed states in sorted order, then finds each state's index by binary
// search. Untyped individuals keep their place with -1 in both a and b, which is why testing a
// alone is enough later on.
indexed_locus index_locus(const std::vector<diploid_genotype>& individuals) {
  indexed_locus out;
  for (const diploid_genotype& g : individuals)
    if (g.typed) {
      out.states.push_back(g.a);
      out.states.push_back(g.b);
    }
  std::sort(out.states.begin(), out.states.end());
  out.states.erase(std::unique(out.states.begin(), out.states.end()), out.states.end());
  auto index = [&](allele_state s) {
    return static_cast<int>(std::lower_bound(out.states.begin(), out.states.end(), s) -
                            out.states.begin());
  };
  for (const diploid_genotype& g : individuals) {
    out.a.push_back(g.typed ? index(g.a) : -1);
    out.b.push_back(g.typed ? index(g.b) : -1);
  }
  return out;
}

// Accumulates sums of dosages, their squares and their products in one pass, then forms the
// moments for each allele pair. If three individuals carry 0, 1 and 2 copies of an allele, sx is 3
// and sxx is 5, so mx is 1 and vx is 5/3 - 1 = 2/3.
double pair_r2(const indexed_locus& x, const indexed_locus& y) {
  const std::size_t kx = x.states.size(), ky = y.states.size();
  std::vector<double> sx(kx, 0), sxx(kx, 0), sy(ky, 0), syy(ky, 0), sxy(kx * ky, 0);
  double n = 0;
  for (std::size_t s = 0; s < x.a.size(); ++s) {
    if (x.a[s] < 0 || y.a[s] < 0) continue;
    n += 1;
    const int xs[] = {x.a[s], x.b[s]};
    const int ys[] = {y.a[s], y.b[s]};
    // Each pair of copies adds 1 to the product of the two dosages.
    for (int i : xs)
      for (int j : ys) sxy[static_cast<std::size_t>(i) * ky + j] += 1;
    for (int i : xs) sx[i] += 1;
    for (int j : ys) sy[j] += 1;
    // A homozygote has dosage 2, whose square is 4; a heterozygote has dosage 1 for each of its
    // two alleles.
    if (xs[0] == xs[1])
      sxx[xs[0]] += 4;
    else {
      sxx[xs[0]] += 1;
      sxx[xs[1]] += 1;
    }
    if (ys[0] == ys[1])
      syy[ys[0]] += 4;
    else {
      syy[ys[0]] += 1;
      syy[ys[1]] += 1;
    }
  }
  if (n < 2) return quiet_nan();
  double weighted = 0, weights = 0;
  for (std::size_t i = 0; i < kx; ++i) {
    const double mx = sx[i] / n;
    const double vx = sxx[i] / n - mx * mx;
    // An allele with the same dosage in all individuals used has no correlation and would divide
    // by zero; the small threshold also catches variances that are only rounding noise.
    if (!(vx > 1e-12)) continue;
    for (std::size_t j = 0; j < ky; ++j) {
      const double my = sy[j] / n;
      const double vy = syy[j] / n - my * my;
      if (!(vy > 1e-12)) continue;
      const double cov = sxy[i * ky + j] / n - mx * my;
      // The mean dosage is twice the allele frequency, hence the halves.
      const double w = (mx / 2) * (my / 2);
      weighted += w * cov * cov / (vx * vy);
      weights += w;
    }
  }
  return weights > 0 ? weighted / weights : quiet_nan();
}

}  // namespace

double unphased_r2(const std::vector<diploid_genotype>& x, const std::vector<diploid_genotype>& y) {
  return pair_r2(index_locus(x), index_locus(y));
}

linkage_means linkage(const std::vector<std::vector<diploid_genotype>>& loci,
                      const std::vector<int>& chromosome) {
  std::vector<indexed_locus> indexed;
  indexed.reserve(loci.size());
  for (const auto& l : loci) indexed.push_back(index_locus(l));
  defined_mean all, adjacent;
  for (std::size_t l = 0; l < indexed.size(); ++l)
    for (std::size_t m = l + 1; m < indexed.size(); ++m) {
      const double r2 = pair_r2(indexed[l], indexed[m]);
      all.add(r2);
      // Neighbours in the list count as adjacent only within one chromosome, so the loci of a
      // chromosome must be listed consecutively and in map order.
      if (m == l + 1 && chromosome[l] == chromosome[m]) adjacent.add(r2);
    }
  return {all.value(), adjacent.value()};
}

}  // namespace tarnwick
