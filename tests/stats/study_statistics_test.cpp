// The study statistics against a plain reference written from the textbook
// formulas (frequencies, dosage vectors, binomial coefficients), on random
// samples with missing genotypes, and hand-checked cases with their NaNs.
#include "stats/study_statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "stats/between_demes.h"
#include "stats/ewens.h"
#include "stats/linkage.h"
#include "stats/locus_counts.h"
#include "stats/private_alleles.h"
#include "tests/stats/same_value.h"

namespace tarnwick::testing {
namespace {

using individuals = std::vector<diploid_genotype>;
// The reference's mark for an undefined value. same_value also compares the sign, so a NaN from
// 0/0 arithmetic cannot simply stand in for it.
const double nan = std::numeric_limits<double>::quiet_NaN();

// ---- the reference, one formula at a time ----

std::map<allele_state, double> frequencies(const individuals& x) {
  // The map is ordered by state, which reference_locus uses to read the smallest and largest
  // allele from its ends. With nobody typed it stays empty, and the division by n = 0 is never
  // reached.
  std::map<allele_state, double> p;
  double n = 0;
  for (const auto& g : x)
    if (g.typed) {
      p[g.a] += 1;
      p[g.b] += 1;
      n += 2;
    }
  for (auto& [a, f] : p) f /= n;
  return p;
}

// Counts individuals, not copies; callers double it where they need copies.
double typed_count(const individuals& x) {
  double n = 0;
  for (const auto& g : x) n += g.typed;
  return n;
}

// The defaults describe a locus where nobody is typed: zero copies and every statistic undefined.
struct ref_locus {
  double Ho = nan, He = nan, Hs = nan, k = nan, var = nan, range = nan, mean = nan, copies = 0;
};

ref_locus reference_locus(const individuals& x) {
  ref_locus r;
  const double n = typed_count(x);
  // Leaving here keeps those defaults and avoids dividing by n or reading the ends of an empty
  // frequency map.
  if (n == 0) return r;
  const auto p = frequencies(x);
  double het = 0, sum = 0, homo = 0;
  std::vector<double> states;
  for (const auto& g : x)
    if (g.typed) {
      het += g.a != g.b;
      states.push_back(static_cast<double>(g.a));
      states.push_back(static_cast<double>(g.b));
    }
  for (double s : states) sum += s;
  r.mean = sum / (2 * n);
  double ss = 0;
  for (double s : states) ss += (s - r.mean) * (s - r.mean);
  for (const auto& [a, f] : p) homo += f * f;
  r.copies = 2 * n;
  r.Ho = het / n;
  // He corrects for the 2n copies, while Hs corrects for n individuals and so needs two of them.
  // For {1,2} and {2,2} the squared frequencies sum to 1/16 + 9/16 = 0.625: He = 4/3 * 0.375 =
  // 0.5, and Hs = 2 * (0.375 - 0.5/4) = 0.5.
  r.He = 2 * n / (2 * n - 1) * (1 - homo);
  if (n >= 2) r.Hs = n / (n - 1) * (1 - homo - r.Ho / (2 * n));
  r.k = static_cast<double>(p.size());
  r.var = ss / (2 * n - 1);
  r.range = static_cast<double>(p.rbegin()->first - p.begin()->first);
  return r;
}

// Ewens' theta by bisection on its own bracket, in long double.
double reference_theta(double k, double n) {
  // The bracket holds neither extreme: one allele corresponds to theta = 0, and all copies
  // different to an infinite theta. An untyped locus arrives with k = NaN, passes both tests and
  // ends at 0; its He is NaN, so the excess computed from it is still undefined.
  if (k == 1) return 0;
  if (k == n) return std::numeric_limits<double>::infinity();
  long double lo = 0, hi = 1e9;
  // A fixed 400 halvings shrink the bracket far below the resolution of long double, so no
  // stopping tolerance is needed.
  for (int i = 0; i < 400; ++i) {
    const long double mid = (lo + hi) / 2;
    // The expected number of alleles among n copies. It grows with mid, so too small a sum raises
    // the lower bound and any other lowers the upper one.
    long double e = 0;
    for (int j = 0; j < n; ++j) e += mid / (mid + j);
    (e < k ? lo : hi) = mid;
  }
  return static_cast<double>(lo);
}

// Averages the defined values only; if there are none, the mean is itself undefined.
double mean_of(const std::vector<double>& v) {
  double s = 0;
  int n = 0;
  for (double x : v)
    if (!std::isnan(x)) {
      s += x;
      ++n;
    }
  return n ? s / n : nan;
}

// Log-gamma keeps large factorials from overflowing at the cost of some rounding. Outside 0..n the
// result is 0, which reference_private uses when too few copies lack the allele to fill a draw.
double choose(double n, double k) {
  if (k < 0 || k > n) return 0;
  return std::exp(std::lgamma(n + 1) - std::lgamma(k + 1) - std::lgamma(n - k + 1));
}

// Kalinowski's private allelic richness at one locus, demes[d] the deme's individuals.
std::vector<double> reference_private(const std::vector<individuals>& demes) {
  std::vector<double> out(demes.size(), nan);
  // g becomes the smallest number of typed copies in any typed deme, so every compared deme can
  // supply a draw of that size.
  double g = 1e300;
  int compared = 0;
  for (const auto& x : demes)
    if (typed_count(x) > 0) {
      ++compared;
      g = std::min(g, 2 * typed_count(x));
    }
  // An allele can be private only relative to another deme, so with fewer than two typed demes all
  // values stay NaN.
  if (compared < 2) return out;
  std::map<allele_state, int> all;
  for (const auto& x : demes)
    for (const auto& [a, f] : frequencies(x)) all[a] = 1;
  // Probability that g copies drawn without replacement from the deme all miss allele a. With 6
  // copies, one of them a, and g = 4 it is C(5,4) / C(6,4) = 5/15 = 1/3. An untyped deme would
  // give 0/0, so the callers skip those.
  auto Q = [&](const individuals& x, allele_state a) {
    const double N = 2 * typed_count(x);
    const auto p = frequencies(x);
    const double Ni = p.count(a) ? p.at(a) * N : 0;
    return choose(N - Ni, g) / choose(N, g);
  };
  for (std::size_t j = 0; j < demes.size(); ++j) {
    if (typed_count(demes[j]) == 0) continue;
    double pi = 0;
    for (const auto& [a, one] : all) {
      // The chance that deme j's draw shows the allele while the draws of all other typed demes
      // miss it; summed over alleles, this is the expected number of private alleles.
      double term = 1 - Q(demes[j], a);
      for (std::size_t k = 0; k < demes.size(); ++k)
        if (k != j && typed_count(demes[k]) > 0) term *= Q(demes[k], a);
      pi += term;
    }
    out[j] = pi;
  }
  return out;
}

// r^2 from the allele dosage vectors of the individuals typed at both loci.
double reference_r2(const individuals& x, const individuals& y) {
  individuals bx, by;
  // Individuals are matched by position. Frequencies and dosages below come from this common
  // subset alone, not from everyone typed at one of the loci.
  for (std::size_t s = 0; s < x.size(); ++s)
    if (x[s].typed && y[s].typed) {
      bx.push_back(x[s]);
      by.push_back(y[s]);
    }
  if (bx.size() < 2) return nan;
  const auto px = frequencies(bx), py = frequencies(by);
  // The number of copies of a that each individual carries: 0, 1 or 2.
  auto dosage = [](const individuals& v, allele_state a) {
    std::vector<double> d;
    for (const auto& g : v) d.push_back((g.a == a) + (g.b == a));
    return d;
  };
  auto mean = [](const std::vector<double>& v) {
    double s = 0;
    for (double e : v) s += e;
    return s / v.size();
  };
  double num = 0, den = 0;
  for (const auto& [a, pa] : px)
    for (const auto& [b, qb] : py) {
      const auto u = dosage(bx, a), v = dosage(by, b);
      const double mu = mean(u), mv = mean(v);
      double suv = 0, suu = 0, svv = 0;
      for (std::size_t i = 0; i < u.size(); ++i) {
        suv += (u[i] - mu) * (v[i] - mv);
        suu += (u[i] - mu) * (u[i] - mu);
        svv += (v[i] - mv) * (v[i] - mv);
      }
      // An allele with constant dosage has no correlation. When any dosage differs the sum of
      // squares is at least 0.5, so the threshold only absorbs rounding around zero.
      if (suu < 1e-9 || svv < 1e-9) continue;
      // Each squared correlation is weighted by the product of its allele frequencies. Skipped
      // pairs add no weight, so dividing by den averages over the pairs that vary.
      num += pa * qb * suv * suv / (suu * svv);
      den += pa * qb;
    }
  return den > 0 ? num / den : nan;
}

// Indexed s[deme][locus][individual]. The values are pushed in the order of study_column_names:
// first the block of each deme, then that of each pair i < j. Both functions must change together.
std::vector<double> reference_study(const diploid_sample& s, const std::vector<int>& chromosome) {
  const std::size_t D = s.size(), L = s[0].size();
  std::vector<double> out;
  for (std::size_t d = 0; d < D; ++d) {
    std::vector<double> Ho, He, k, var, mr, range, hex, pa, r2, adj;
    double sum_ho = 0, sum_hs = 0;
    for (std::size_t l = 0; l < L; ++l) {
      const ref_locus r = reference_locus(s[d][l]);
      Ho.push_back(r.Ho);
      He.push_back(r.He);
      k.push_back(r.k);
      var.push_back(r.copies >= 2 ? r.var : nan);
      range.push_back(r.range);
      // For alleles 4 and 6 this is 2 / (2 + 1) = 2/3; it reaches 1 when every state between the
      // extremes is present.
      mr.push_back(r.k / (r.range + 1));
      const double theta = reference_theta(r.k, r.copies);
      // An infinite theta would turn theta / (1 + theta) into NaN, so its limit 1 is written out.
      hex.push_back(r.He - (std::isinf(theta) ? 1.0 : theta / (1 + theta)));
      // FIS is a ratio of sums, so a locus with undefined Hs must be left out of both sums, even
      // though its Ho is defined.
      if (!std::isnan(r.Hs)) {
        sum_ho += r.Ho;
        sum_hs += r.Hs;
      }
      std::vector<individuals> at;
      for (std::size_t e = 0; e < D; ++e) at.push_back(s[e][l]);
      pa.push_back(reference_private(at)[d]);
      for (std::size_t m = l + 1; m < L; ++m) {
        r2.push_back(reference_r2(s[d][l], s[d][m]));
        // Only neighbouring loci on one chromosome count. With chromosomes 0 0 0 1 1 2 these are
        // (0,1), (1,2) and (3,4), out of 15 pairs in all.
        if (m == l + 1 && chromosome[l] == chromosome[m]) adj.push_back(r2.back());
      }
    }
    const double fis = sum_hs != 0 ? 1 - sum_ho / sum_hs : nan;
    for (double v : {mean_of(Ho), mean_of(He), fis, mean_of(k), mean_of(var), mean_of(pa),
                     mean_of(mr), mean_of(range), mean_of(hex), mean_of(r2), mean_of(adj)})
      out.push_back(v);
  }
  for (std::size_t i = 0; i < D; ++i)
    for (std::size_t j = i + 1; j < D; ++j) {
      double sht = 0, sdiff = 0, jx = 0, jy = 0, jxy = 0;
      std::vector<double> dm, vi, vj, hi, hj;
      bool any = false;
      for (std::size_t l = 0; l < L; ++l) {
        const ref_locus x = reference_locus(s[i][l]), y = reference_locus(s[j][l]);
        // A locus untyped in either deme is dropped from all the sums and lists here, so these
        // statistics of the pair rest on the same loci.
        if (x.copies == 0 || y.copies == 0) continue;
        any = true;
        individuals pooled = s[i][l];
        pooled.insert(pooled.end(), s[j][l].begin(), s[j][l].end());
        const double ht = reference_locus(pooled).He;
        // Within-deme diversities are weighted by pairs of copies: 4 copies weigh 6 and 2 copies
        // weigh 1.
        const double a = x.copies * (x.copies - 1) / 2, b = y.copies * (y.copies - 1) / 2;
        sht += ht;
        sdiff += ht - (x.He * a + y.He * b) / (a + b);
        dm.push_back((x.mean - y.mean) * (x.mean - y.mean));
        const auto px = frequencies(s[i][l]), py = frequencies(s[j][l]);
        // The sums run over all loci before the logarithm is taken. If no allele is shared at any
        // locus jxy stays 0, and the distance comes out as +infinity.
        for (const auto& [al, f] : px) {
          jx += f * f;
          if (py.count(al)) jxy += f * py.at(al);
        }
        for (const auto& [al, f] : py) jy += f * f;
        if (x.copies >= 2 && y.copies >= 2) {
          vi.push_back(x.var);
          vj.push_back(y.var);
          hi.push_back(x.He);
          hj.push_back(y.He);
        }
      }
      // Shared alleles as the smaller count of each state, pair by pair of individuals.
      std::vector<double> shared;
      for (std::size_t u = 0; u < s[i][0].size(); ++u)
        for (std::size_t v = 0; v < s[j][0].size(); ++v) {
          double sum = 0, loci = 0;
          for (std::size_t l = 0; l < L; ++l) {
            const auto& g = s[i][l][u];
            const auto& h = s[j][l][v];
            if (!g.typed || !h.typed) continue;
            std::map<allele_state, int> cg, ch;
            cg[g.a]++, cg[g.b]++, ch[h.a]++, ch[h.b]++;
            for (const auto& [al, c] : cg) sum += std::min(c, ch.count(al) ? ch[al] : 0);
            loci += 1;
          }
          // Pairs of individuals with no locus typed in both are left out, not counted as sharing
          // nothing.
          if (loci > 0) shared.push_back(sum / (2 * loci));
        }
      // Maps h = 0 to 0 and h = 0.5 to 3. A deme without diversity therefore makes the log ratio
      // infinite, or undefined if both demes have none.
      auto theta = [](double h) { return 1 / ((1 - h) * (1 - h)) - 1; };
      const double lnrv = std::log(mean_of(vi) / mean_of(vj));
      const double lnrh = std::log(theta(mean_of(hi)) / theta(mean_of(hj)));
      // Six NaNs hold the places of this pair, so that the columns of later pairs do not shift.
      if (!any) {
        for (int c = 0; c < 6; ++c) out.push_back(nan);
        continue;
      }
      // The logarithm of 0/0 can be a NaN with its sign bit set; replacing it by nan makes the
      // sign the one same_value expects.
      for (double v :
           {sht > 0 ? sdiff / sht : nan, mean_of(dm), -std::log(jxy / std::sqrt(jx * jy)),
            1 - mean_of(shared), std::isnan(lnrv) ? nan : lnrv, std::isnan(lnrh) ? nan : lnrh})
        out.push_back(v);
    }
  return out;
}

// The labels of the values, as the output header names them.
std::vector<std::string> study_column_names(int demes) {
  // Eleven names per deme and six per pair: three demes give 33 + 18 = 51, with the pairs in the
  // order 0_1, 0_2, 1_2.
  std::vector<std::string> names;
  for (int d = 0; d < demes; ++d)
    for (const char* c :
         {"Ho", "He", "FIS", "nA", "Varsize", "Pa", "Mratio", "Range", "Hexcess", "r2", "r2adj"})
      names.push_back(std::string(c) + "_" + std::to_string(d));
  for (int i = 0; i < demes; ++i)
    for (int j = i + 1; j < demes; ++j)
      for (const char* c : {"FST", "dmu2", "DNei", "DAS", "lnRV", "lnRH"})
        names.push_back(std::string(c) + "_" + std::to_string(i) + "_" + std::to_string(j));
  return names;
}

diploid_sample random_sample(std::mt19937& rng, const std::vector<int>& sizes, int loci,
                             double missing, int states) {
  std::uniform_int_distribution<int> state(0, states - 1);
  std::uniform_real_distribution<double> u(0, 1);
  diploid_sample s(sizes.size());
  for (std::size_t d = 0; d < sizes.size(); ++d)
    for (int l = 0; l < loci; ++l) {
      individuals x;
      // The first allele is shifted by 3 per deme and the second is not, so demes differ but can
      // still share alleles. With two states, deme 2 draws its first allele from 6..7 and its
      // second from 0..1.
      for (int i = 0; i < sizes[d]; ++i)
        x.push_back(u(rng) < missing
                        ? diploid_genotype{}
                        : diploid_genotype{state(rng) + 3 * static_cast<allele_state>(d),
                                           state(rng), true});
      s[d].push_back(x);
    }
  return s;
}

TEST(StudyStatistics, AgreeWithThePlainReferenceOnRandomSamplesWithMissingGenotypes) {
  std::mt19937 rng(20261231);
  const std::vector<int> chromosome = {0, 0, 0, 1, 1, 2};
  for (int trial = 0; trial < 40; ++trial) {
    // Deme 0 has 2 to 8 individuals and deme 1 has 1 to 5, so some trials have a single
    // individual, for which Hs is undefined. The missing rate cycles through 0, 0.15 and 0.3.
    const std::vector<int> sizes = {2 + trial % 7, 1 + trial % 5, 9};
    const diploid_sample s = random_sample(rng, sizes, 6, trial % 3 * 0.15, 2 + trial % 6);
    const std::vector<double> got = study_statistics(s, chromosome);
    const std::vector<double> want = reference_study(s, chromosome);
    const std::vector<std::string> names = study_column_names(3);
    ASSERT_EQ(got.size(), names.size());
    ASSERT_EQ(want.size(), names.size());
    for (std::size_t c = 0; c < got.size(); ++c)
      EXPECT_TRUE(same_value(got[c], want[c], 1e-9)) << names[c] << " trial " << trial;
  }
}

// The roots a thread keeps are the ones it would solve for: every (k, n) of a
// grid, asked twice in a fresh thread in one order and twice in another, gives
// the same bits each time, also once the kept roots were cleared for room.
TEST(StudyStatistics, EwensRootsKeptAreTheRootsSolved) {
  using roots = std::map<std::pair<long long, long long>, std::vector<double>>;
  auto ask = [](bool reversed) {
    roots found;
    // A new thread starts without kept roots. It is joined before found is returned, so the
    // captured references stay valid and nothing reads the map while it is being filled.
    std::thread([&] {
      for (int pass = 0; pass < 2; ++pass)
        for (long long a = 2; a <= 100; ++a) {
          // Backward runs n from 100 down to 2 and k from n down to 1, so it covers the same 5049
          // pairs as forward.
          const long long n = reversed ? 102 - a : a;
          for (long long j = 1; j <= n; ++j) {
            const long long k = reversed ? n + 1 - j : j;
            found[{k, n}].push_back(ewens_theta(k, n));
          }
        }
    }).join();
    return found;
  };
  const roots forward = ask(false);
  const roots backward = ask(true);
  ASSERT_EQ(forward.size(), backward.size());
  for (const auto& [kn, values] : forward) {
    const std::vector<double>& other = backward.at(kn);
    ASSERT_EQ(values.size(), 2u);
    ASSERT_EQ(other.size(), 2u);
    // With tolerance 0 only equal values pass; the infinite roots at k = n pass through the
    // equality test in same_value.
    for (double v : {values[1], other[0], other[1]})
      EXPECT_TRUE(same_value(v, values[0], 0.0)) << "k " << kn.first << ", n " << kn.second;
  }
  EXPECT_TRUE(same_value(forward.at({2, 3})[0], std::sqrt(2.0), 1e-14));
}

diploid_genotype g(allele_state a, allele_state b) { return {a, b, true}; }

TEST(StudyStatistics, HandCheckedValues) {
  // Ewens: 2 alleles among 3 copies: 1 + t/(t+1) + t/(t+2) = 2 gives t = sqrt(2).
  EXPECT_TRUE(same_value(ewens_theta(2, 3), std::sqrt(2.0), 1e-14));
  EXPECT_TRUE(
      same_value(equilibrium_diversity(2, 3), std::sqrt(2.0) / (1 + std::sqrt(2.0)), 1e-14));
  // One allele gives theta = 0 and diversity 0; as many alleles as copies gives an infinite theta
  // and the limit 1.
  EXPECT_EQ(equilibrium_diversity(1, 10), 0.0);
  EXPECT_EQ(equilibrium_diversity(10, 10), 1.0);
  // One copy shows one allele whatever theta is, so no single root exists.
  EXPECT_TRUE(std::isnan(ewens_theta(1, 1)));

  // Private alleles: deme 0 {1, 1, 2, 2}, deme 1 {1, 1}; g = 2.
  // Deme 0: allele 2 is missed by 2 of deme 0's copies with C(2,2)/C(4,2) = 1/6 -> 5/6.
  // Deme 1: allele 1 is seen surely, and missed by deme 0 with 1/6 -> 1/6.
  const locus_counts a = count_locus({g(1, 2), g(1, 2)}), b = count_locus({g(1, 1)});
  // The other allele adds nothing in either deme: deme 1 never misses allele 1, so it is not
  // private to deme 0, and deme 1 has no allele 2 to show.
  const std::vector<double> pi = private_alleles({&a, &b});
  EXPECT_TRUE(same_value(pi[0], 5.0 / 6));
  EXPECT_TRUE(same_value(pi[1], 1.0 / 6));

  // Complete association of two loci: r^2 = 1 from unphased genotypes.
  EXPECT_TRUE(same_value(unphased_r2({g(1, 1), g(1, 2), g(2, 2)}, {g(5, 5), g(5, 6), g(6, 6)}), 1));
  // All heterozygous at one locus: no dosage varies, r^2 undefined.
  EXPECT_TRUE(std::isnan(unphased_r2({g(1, 2), g(1, 2), g(1, 2)}, {g(5, 5), g(5, 6), g(6, 6)})));

  // Each allele counts as often as both genotypes carry it, whatever the order within a genotype:
  // {1,1} and {1,2} share min(2, 1) = 1.
  EXPECT_EQ(shared_alleles(g(1, 2), g(2, 1)), 2);
  EXPECT_EQ(shared_alleles(g(1, 1), g(1, 2)), 1);
  EXPECT_EQ(shared_alleles(g(1, 1), g(1, 1)), 2);
  EXPECT_EQ(shared_alleles(g(1, 2), g(3, 4)), 0);
}

TEST(StudyStatistics, UndefinedCases) {
  // Deme 0: monomorphic at both loci; deme 1: nobody typed; deme 2: two alleles, no shared allele
  // with deme 0.
  const diploid_genotype none{};
  diploid_sample s = {{{g(4, 4), g(4, 4)}, {g(7, 7), g(7, 7)}},
                      {{none, none}, {none, none}},
                      {{g(1, 2), g(2, 2)}, {g(8, 9), g(9, 9)}}};
  const std::vector<std::string> names = study_column_names(3);
  // Both loci lie on chromosome 0, so the only pair of loci enters r2 and r2adj alike.
  const std::vector<double> v = study_statistics(s, {0, 0});
  auto at = [&](const std::string& name) {
    for (std::size_t c = 0; c < names.size(); ++c)
      if (names[c] == name) return v[c];
    ADD_FAILURE() << name;
    return 0.0;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // With deme 1 untyped, deme 0 is compared with deme 2 alone: its one allele per locus is surely
  // seen and surely missed there, so Pa_0 = 1. Its zero variance and zero diversity put 0 over a
  // positive number, so both log ratios are -infinity.
  const struct {
    const char* column;
    double want;
  } cases[] = {
      {"Ho_0", 0},       {"He_0", 0},      {"FIS_0", nan},     {"Varsize_0", 0},   {"Mratio_0", 1},
      {"Range_0", 0},    {"Hexcess_0", 0}, {"r2_0", nan},      {"r2adj_0", nan},   {"Ho_1", nan},
      {"FIS_1", nan},    {"Pa_1", nan},    {"r2_1", nan},      {"FST_0_1", nan},   {"DAS_0_1", nan},
      {"DNei_0_2", inf}, {"DAS_0_2", 1},   {"lnRV_0_2", -inf}, {"lnRH_0_2", -inf}, {"FST_1_2", nan},
      {"Pa_0", 1},       {"nA_1", nan},
  };
  for (const auto& c : cases) EXPECT_TRUE(same_value(at(c.column), c.want)) << c.column;
  // Every undefined value is the quiet NaN, written "nan".
  for (std::size_t c = 0; c < v.size(); ++c)
    if (std::isnan(v[c])) {
      EXPECT_FALSE(std::signbit(v[c])) << names[c];
    }
}

TEST(StudyStatistics, MaskingAndTypedCopies) {
  // Deme 0's copies 1 2 are its last sampled individual, 3 4 its first.
  const genotype_table table = {{{1, 2, 3, 4}, {5, 6}}, {{7, 8, 9, 10}, {11, 12}}};
  diploid_sample s(2);
  append_loci(table, s);
  ASSERT_EQ(s[0].size(), 2u);
  // Individual 0 takes the last pair of copies, 9 and 10, and individual 1 the pair before it.
  EXPECT_EQ(s[0][1][0].a, 9);
  EXPECT_EQ(s[0][1][0].b, 10);
  EXPECT_EQ(s[0][1][1].a, 7);
  // Pattern [deme][individual][locus] over 3 loci; the sample's loci are loci 1 and 2.
  const missing_pattern pattern = {{{false, false, true}, {false, true, false}},
                                   {{true, false, false}}};
  // The offset 1 matches the sample's locus 0 with pattern locus 1. Deme 1's only missing entry is
  // at pattern locus 0, outside the sample, so its individual stays typed.
  mask_missing(pattern, 1, s);
  EXPECT_TRUE(s[0][0][0].typed);
  EXPECT_FALSE(s[0][0][1].typed);
  EXPECT_FALSE(s[0][1][0].typed);
  EXPECT_TRUE(s[1][0][0].typed);
  std::vector<std::vector<int>> typed;
  // Deme 0 loses individual 1 at the first locus and individual 0 at the second, so each locus
  // keeps the copies of a different individual. Deme 1 has one individual, typed at both loci,
  // which makes every count 1.
  const genotype_table copies = typed_copies(s, 0, 2, typed);
  EXPECT_EQ(copies[0][0], (std::vector<allele_state>{3, 4}));
  EXPECT_EQ(copies[1][0], (std::vector<allele_state>{7, 8}));
  EXPECT_EQ(typed, (std::vector<std::vector<int>>{{1, 1}, {1, 1}}));
}

}  // namespace
}  // namespace tarnwick::testing
