/*
 * Turns one simulated replicate into its columns of numbers. For each chromosome a genealogy is
 * built from the run's history, its migration records feed the founder sums, and then either
 * expected spectrum cells or simulated genotypes are collected. Genotype statistics are appended
 * chromosome by chromosome to one flat vector, so the order of the insertions is the order of the
 * columns. The founder means, the study statistics and the spectrum summary need all chromosomes
 * and are formed after the loop.
 */
#include "run/analysis.h"

#include <boost/math/special_functions/binomial.hpp>
#include <ostream>

#include "core/error.h"
#include "core/nan.h"
#include "core/stop_signal.h"
#include "stats/allelehist.h"
#include "stats/differentiation.h"
#include "stats/diploid_sample.h"
#include "stats/study_statistics.h"
#include "stats/summaries.h"

namespace tarnwick {

namespace {

// Pairs among the copies: 4 copies give 6. Boost reports a domain error when fewer than 2 are
// given, so callers test the count first.
double pairs_of(int copies) {
  return boost::math::binomial_coefficient<double>(static_cast<unsigned>(copies), 2);
}

}  // namespace

// Every cell starts at 0 because the loci add their shares with +=.
founder_probabilities::founder_probabilities(int numberofdemes, int numberofchromosomes)
    : samefounder(numberofdemes, std::vector<double>(numberofchromosomes, 0.0)),
      samefoundevent(numberofdemes, std::vector<double>(numberofchromosomes, 0.0)) {}

std::vector<double> sample_pairs(const std::vector<int>& samplesizes) {
  std::vector<double> pairs(samplesizes.size(), 0.0);
  // Sizes count individuals with two copies each: 5 individuals are 10 copies and 45 pairs. The
  // test keeps a size of 0 away from the binomial coefficient.
  for (std::size_t d = 0; d < samplesizes.size(); ++d)
    if (samplesizes[d] > 0) pairs[d] = pairs_of(2 * samplesizes[d]);
  return pairs;
}

// Each locus adds 1/L of its share of identical pairs. With 10 sampled copies (45 pairs) and two
// records of one generation holding 3 and 2 copies, samefounder gains (3 + 1) / 45 / L, while
// samefoundevent pools the 5 copies and gains 10 / 45 / L. Pooling relies on records of equal time
// being adjacent; if they were scattered, one event would be counted as several smaller ones.
void add_founder_statistics(const std::vector<std::vector<migration_record>>& records,
                            int numberofloci, const std::vector<double>& pairs, int c,
                            founder_probabilities& acc) {
  const int L = numberofloci;
  const std::size_t D = pairs.size();
  const std::vector<migration_record> none;
  for (int l = 0; l < L; ++l) {
    // A locus beyond the end of records is read as one without records, so it counts as identity
    // for every deme.
    const auto& list = static_cast<std::size_t>(l) < records.size() ? records[l] : none;
    std::vector<int> count(D, 0);
    std::vector<int> copies(D, 0);  // copies of the current founding event, per deme
    // Records of one generation stand together, so a change of time closes an event.
    auto close_event = [&] {
      for (std::size_t e = 0; e < D; ++e)
        if (copies[e] > 1) acc.samefoundevent[e][c] += pairs_of(copies[e]) / (L * pairs[e]);
    };
    bool have_current = false;
    int current = 0;
    for (const migration_record& record : list) {
      const int t = record[0];
      const int d = record[1];
      const int k = record[2];
      count[d] += 1;
      if (k > 1) acc.samefounder[d][c] += pairs_of(k) / (L * pairs[d]);
      // At the first record this closes an event with no copies in it, which adds nothing.
      if (!have_current || t != current) {
        close_event();
        copies.assign(D, 0);
        current = t;
        have_current = true;
      }
      copies[d] += k;
    }
    // No later change of time closes the last event, so without this call its pairs would be lost.
    close_event();
    for (std::size_t e = 0; e < D; ++e)
      if (count[e] == 0) {
        // Added without dividing by pairs[e], which is 0 for a deme without sample.
        acc.samefounder[e][c] += 1.0 / L;
        acc.samefoundevent[e][c] += 1.0 / L;
      }
  }
}

std::vector<double> founder_columns(const founder_probabilities& acc) {
  std::vector<double> columns;
  for (std::size_t d = 0; d < acc.samefounder.size(); ++d) {
    // Two columns per deme: deme d stands at 2d and 2d + 1.
    columns.push_back(vectormean(acc.samefounder[d], false));
    columns.push_back(vectormean(acc.samefoundevent[d], false));
  }
  return columns;
}

namespace {

// A chromosome without loci has nothing to transpose.
table transposed(const table& rows) { return rows.empty() ? table{} : transpose(rows); }

}  // namespace

// Builds one histogram per deme at each locus and takes all per-locus values from these. The
// values go two ways: to the output when the switches ask for them, and always into the
// [locus][deme] tables behind the summary at the end. A switch may therefore drop columns but does
// not change the summary.
void chromosome_statistics(const genotype_table& genotypes,
                           const std::vector<std::vector<int>>& typed, bool phased,
                           const switches& sw, replicate_analysis& result) {
  const std::size_t D = genotypes.empty() ? 0 : genotypes[0].size();
  std::vector<double>& out = result.statistics;
  std::size_t l = 0;
  std::vector<double> FSTs, Vartotal, skewtotal, kurttotal;
  table num_alleles, Het, Var, skew, kurt;  // [locus][deme]
  for (const auto& locus : genotypes) {
    stop_if_signalled();  // a large replicate is stopped within its analysis
    std::vector<allelehist> histograms(D);
    for (std::size_t d = 0; d < D; ++d)
      for (allele_state a : locus[d]) {
        histograms[d].update(a, 1.0);
        if (sw.printgenotypes) result.genotypes.push_back(a);
      }
    // typed is read in step with the loci, so it must hold an entry for each of them.
    const std::vector<int>& samplesizes = typed[l++];
    const double totals[] = {FST(histograms, samplesizes), totalvariance(histograms),
                             totalskewness(histograms), totalkurtosis(histograms)};
    if (sw.printallstats) out.insert(out.end(), std::begin(totals), std::end(totals));
    FSTs.push_back(totals[0]);
    Vartotal.push_back(totals[1]);
    skewtotal.push_back(totals[2]);
    kurttotal.push_back(totals[3]);
    if (sw.printpwFST) {
      const table pairwise = pairwise_FST(histograms, samplesizes);
      // Each pair of demes once, the lower triangle row by row: for three demes (1,0), (2,0),
      // (2,1).
      for (std::size_t i = 1; i < D; ++i)
        for (std::size_t j = 0; j < i; ++j) out.push_back(pairwise[i][j]);
    }
    // Opens this locus's row in each table; the loop over the demes fills it through back().
    for (table* m : {&num_alleles, &Het, &Var, &skew, &kurt}) m->emplace_back();
    for (const allelehist& h : histograms) {
      const double values[] = {h.numalleles(), h.heterozygosity(), h.variance(), h.skewness(),
                               h.kurtosis()};
      if (sw.printallstats) out.insert(out.end(), std::begin(values), std::end(values));
      num_alleles.back().push_back(values[0]);
      Het.back().push_back(values[1]);
      Var.back().push_back(values[2]);
      skew.back().push_back(values[3]);
      kurt.back().push_back(values[4]);
    }
  }
  // Unphased genotypes do not tell which copies share a chromosome.
  std::vector<double> haplotypes = phased || genotypes.size() < 2
                                       ? haplotypecounts(genotypes)
                                       : std::vector<double>(D + 1, quiet_nan());
  // Written before the total is dropped, so the total has a column but stays out of the mean
  // below. Uncounted haplotypes still fill their D + 1 places, 3 for two demes, which keeps later
  // columns in position.
  if (sw.printallstats) out.insert(out.end(), haplotypes.begin(), haplotypes.end());
  haplotypes.pop_back();  // the count over all demes

  // Applied to the summary values except the mean allele number and the mean haplotype count,
  // which go out as computed.
  auto zero_if_missing = [](double v) { return natransformer(v, 0); };
  const double summary[] = {zero_if_missing(vectormean(FSTs, true)),
                            zero_if_missing(vectormean(Vartotal, true)),
                            zero_if_missing(vectormean(skewtotal, true)),
                            zero_if_missing(vectormean(kurttotal, true)),
                            vectormean(num_alleles, true),
                            zero_if_missing(vectorvariance(num_alleles, true)),
                            zero_if_missing(vectorvariance(transposed(num_alleles), true)),
                            zero_if_missing(vectorskewness(num_alleles, true)),
                            zero_if_missing(vectormean(Het, true)),
                            zero_if_missing(vectorvariance(Het, true)),
                            zero_if_missing(vectorvariance(transposed(Het), true)),
                            zero_if_missing(vectorskewness(Het, true)),
                            zero_if_missing(vectormean(Var, true)),
                            zero_if_missing(vectormean(skew, true)),
                            zero_if_missing(vectormean(kurt, true)),
                            vectormean(haplotypes, true)};
  // These 16 values are written whatever the switches say.
  out.insert(out.end(), std::begin(summary), std::end(summary));
}

namespace {

// Demes without sample are skipped, and demes the pattern has beyond the sample are not looked at.
// A pattern with 8 individuals for a sample of 10 stops the replicate, and the message counts
// demes from 0.
void check_missing_pattern(const missing_pattern& pattern, const std::vector<int>& n) {
  for (std::size_t d = 0; d < n.size(); ++d)
    if (n[d] > 0 && (d >= pattern.size() || pattern[d].size() != static_cast<std::size_t>(n[d])))
      throw error("the missing-data pattern holds " +
                      std::to_string(d < pattern.size() ? pattern[d].size() : 0) +
                      " individuals of deme " + std::to_string(d) + ", the sample " +
                      std::to_string(n[d]) + "; they must agree",
                  exit_status::stopped);
}

// A chromosome's statistics with the pattern's genotypes missing, as a data
// file's are computed: the per-locus values count the typed individuals, and
// no haplotypes are counted over two or more loci. The genotype file keeps
// every copy.
void masked_chromosome(const genotype_table& genotypes, const missing_pattern& pattern,
                       diploid_sample& sample, const switches& sw, replicate_analysis& result) {
  // The loci already in sample give this chromosome's offset in the pattern: after a chromosome of
  // 3 loci the next one starts at 3.
  const std::size_t first = sample.empty() ? 0 : sample[0].size();
  diploid_sample chromosome(sample.size());
  append_loci(genotypes, chromosome);
  mask_missing(pattern, first, chromosome);
  std::vector<std::vector<int>> typed;
  const genotype_table masked = typed_copies(chromosome, 0, genotypes.size(), typed);
  // With the switch left on, the masked copies would enter result.genotypes beside the full ones
  // added below.
  switches plain = sw;
  plain.printgenotypes = false;
  chromosome_statistics(masked, typed, false, plain, result);
  if (sw.printgenotypes)
    for (const auto& locus : genotypes)
      for (const auto& copies : locus)
        result.genotypes.insert(result.genotypes.end(), copies.begin(), copies.end());
  // Needed even when no study statistics are wanted, because the next chromosome takes its pattern
  // offset from the length of sample.
  for (std::size_t d = 0; d < sample.size(); ++d)
    for (auto& locus : chromosome[d]) sample[d].push_back(std::move(locus));
}

}  // namespace

// All chromosomes draw from the one engine, first for the genealogy and then for the mutations, so
// a change in the order of these calls changes the results for a given seed.
replicate_analysis analyse_replicate(const parameters& p, const switches& sw,
                                     const forward_run& run, engine& rng, std::ostream* trace) {
  const std::vector<int>& n = run.samplesizes;
  const bool spectrum = p.mutationmodel == 'j';
  const std::vector<double> pairs = sample_pairs(n);
  founder_probabilities acc(p.numberofdemes, p.numberofchromosomes);
  // Cell (i, j): one value per locus over all chromosomes, chromosome after
  // chromosome; each chromosome adds its spectrum straight into its loci.
  jsfs_table collection;
  std::size_t first_locus = 0;
  if (spectrum) {
    int loci = 0;
    for (int c = 0; c < p.numberofchromosomes; ++c) loci += p.lociperchromosome[c];
    // One cell for each pair of copy counts, 0 included: samples of 5 and 3 individuals give 11 by
    // 7 cells. Both n[0] and n[1] are read, so model 'j' needs two demes.
    collection.assign(2 * static_cast<std::size_t>(n[0]) + 1,
                      2 * static_cast<std::size_t>(n[1]) + 1,
                      static_cast<std::size_t>(loci > 0 ? loci : 0));
  }
  replicate_analysis result;
  if (sw.missing) check_missing_pattern(*sw.missing, n);
  diploid_sample sample(n.size());  // every chromosome's loci, for the study statistics

  for (int c = 0; c < p.numberofchromosomes; ++c) {
    stop_if_signalled();
    const int L = p.lociperchromosome[c];
    const std::vector<double> rates = static_cast<std::size_t>(c) < p.recombinationrates.size()
                                          ? p.recombinationrates[c]
                                          : std::vector<double>{};
    genealogy g(n, L, p.offspringmodel, trace);
    g.build(run.history, rates, run.familysizes, rng);
    if (trace) g.print(*trace);
    add_founder_statistics(g.migrationrecords, L, pairs, c, acc);
    if (spectrum) {
      g.expectedJSFS(p.mutationparams[0][0], n, collection, first_locus);
      // Chromosomes of 3 and 2 loci fill places 0 to 2 and 3 to 4; without the step the second
      // would write into the first one's loci.
      first_locus += static_cast<std::size_t>(L);
    } else {
      const genotype_table genotypes = g.simulate_mutations(p.mutationmodel, p.mutationparams, rng);
      if (!sw.missing) {
        chromosome_statistics(genotypes, std::vector<std::vector<int>>(L, n), true, sw, result);
        if (sw.studystats) append_loci(genotypes, sample);
      } else {
        masked_chromosome(genotypes, *sw.missing, sample, sw, result);
      }
    }
  }
  if (sw.studystats && !spectrum) {
    // Names the chromosome of each locus in the order sample holds them: 3 and 2 loci give 0, 0,
    // 0, 1, 1.
    std::vector<int> chromosome;
    for (int c = 0; c < p.numberofchromosomes; ++c)
      chromosome.insert(chromosome.end(), static_cast<std::size_t>(p.lociperchromosome[c]), c);
    const std::vector<double> study = study_statistics(sample, chromosome);
    result.statistics.insert(result.statistics.end(), study.begin(), study.end());
  }
  if (spectrum) {
    const std::vector<double> cells = meanvariancematrix(collection);
    result.statistics.insert(result.statistics.end(), cells.begin(), cells.end());
  }
  result.founder = founder_columns(acc);
  return result;
}

}  // namespace tarnwick
