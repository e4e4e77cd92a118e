// Fixation indices, pooled moments and haplotype counts.
#include "stats/differentiation.h"

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <string>

#include "core/error.h"
#include "core/nan.h"

namespace tarnwick {

namespace {

void require_one_size_per_deme(const std::vector<allelehist>& histograms,
                               const std::vector<int>& samplesizes, const char* where) {
  if (histograms.size() != samplesizes.size()) {
    throw internal_error(std::string(where) + ": " + std::to_string(histograms.size()) +
                         " histograms but " + std::to_string(samplesizes.size()) + " sample sizes");
  }
}

allelehist pooled(const std::vector<allelehist>& histograms) {
  allelehist p;
  for (const auto& h : histograms) p = p + h;
  return p;
}

}  // namespace

double FST(const std::vector<allelehist>& histograms, const std::vector<int>& samplesizes) {
  require_one_size_per_deme(histograms, samplesizes, "FST");
  allelehist p;
  double w = 0.0;
  double wh = 0.0;
  for (std::size_t i = 0; i < histograms.size(); ++i) {
    const double a = static_cast<double>(2 * samplesizes[i]);
    if (a < 2) continue;
    p = p + histograms[i];
    const double hi = histograms[i].heterozygosity();
    // Weighted by the number of pairs of copies in the deme.
    wh += hi * a * (a - 1) * 0.5;
    w += a * (a - 1) * 0.5;
  }
  const double ht = p.heterozygosity();
  const double hs = wh / w;
  if (ht > 0) return (ht - hs) / ht;
  return quiet_nan();
}

table pairwise_FST(const std::vector<allelehist>& histograms, const std::vector<int>& samplesizes) {
  require_one_size_per_deme(histograms, samplesizes, "pairwise_FST");
  const std::size_t d = histograms.size();
  table result(d, std::vector<double>(d, quiet_nan()));
  for (std::size_t i = 1; i < d; ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      const double a = static_cast<double>(2 * samplesizes[i]);
      const double b = static_cast<double>(2 * samplesizes[j]);
      if (!(a > 0 && b > 0)) continue;
      const allelehist pair = histograms[i] + histograms[j];
      const double ht = pair.heterozygosity();
      const double hi = histograms[i].heterozygosity();
      const double hj = histograms[j].heterozygosity();
      if (ht > 0) {
        const double hs = (hi * a * (a - 1) * 0.5 + hj * b * (b - 1) * 0.5) /
                          (0.5 * (a - 1) * a + b * (b - 1) * 0.5);
        result[i][j] = (ht - hs) / ht;
      }
    }
  }
  return result;
}

double totalvariance(const std::vector<allelehist>& histograms) {
  return pooled(histograms).variance();
}

double totalskewness(const std::vector<allelehist>& histograms) {
  return pooled(histograms).skewness();
}

double totalkurtosis(const std::vector<allelehist>& histograms) {
  return pooled(histograms).kurtosis();
}

std::vector<double> haplotypecounts(const genotype_table& genotypes) {
  if (genotypes.empty()) throw internal_error("haplotypecounts: genotype table without loci");
  const std::size_t loci = genotypes.size();
  const std::size_t d = genotypes[0].size();
  for (std::size_t l = 1; l < loci; ++l) {
    bool same_shape = genotypes[l].size() == d;
    for (std::size_t i = 0; same_shape && i < d; ++i) {
      same_shape = genotypes[l][i].size() == genotypes[0][i].size();
    }
    if (!same_shape) {
      throw internal_error("haplotypecounts: locus " + std::to_string(l) +
                           " holds other copies than locus 0");
    }
  }
  // The haplotypes of all copies, deme after deme, one row of L states each,
  // and per row its deme. Sorted, equal haplotypes stand together, those of
  // one deme next to each other: a run of equal rows is one haplotype
  // overall and one in each deme it touches. Only counts come out, so the
  // order in which haplotypes are first met does not matter; n log n instead
  // of a comparison of every copy with every distinct haplotype.
  std::vector<allele_state> rows;
  std::vector<std::size_t> deme_of;
  for (std::size_t deme = 0; deme < d; ++deme) {
    const std::size_t copies = genotypes[0][deme].size();
    for (std::size_t k = 0; k < copies; ++k) {
      for (std::size_t l = 0; l < loci; ++l) rows.push_back(genotypes[l][deme][k]);
      deme_of.push_back(deme);
    }
  }
  const std::size_t n = deme_of.size();
  const auto width = static_cast<std::ptrdiff_t>(loci);
  const auto row = [&](std::size_t r) {
    return rows.begin() + static_cast<std::ptrdiff_t>(r) * width;
  };
  const auto same = [&](std::size_t a, std::size_t b) {
    return std::equal(row(a), row(a) + width, row(b));
  };
  // Equal rows in row order, so in deme order.
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const auto differ = std::mismatch(row(a), row(a) + width, row(b));
    return differ.first != row(a) + width ? *differ.first < *differ.second : a < b;
  });
  std::vector<std::size_t> in_deme(d, 0);
  std::size_t overall = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t r = order[i];
    const bool new_haplotype = i == 0 || !same(order[i - 1], r);
    overall += new_haplotype ? 1 : 0;
    if (new_haplotype || deme_of[order[i - 1]] != deme_of[r]) ++in_deme[deme_of[r]];
  }
  std::vector<double> result;
  result.reserve(d + 1);
  for (std::size_t deme = 0; deme < d; ++deme)
    result.push_back(genotypes[0][deme].empty() ? quiet_nan() : static_cast<double>(in_deme[deme]));
  result.push_back(overall == 0 ? quiet_nan() : static_cast<double>(overall));
  return result;
}

}  // namespace tarnwick
