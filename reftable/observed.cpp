/*
 * Computes the statistics of observed genotypes and writes them as a header and one row in the
 * table's column layout. The file's shape is checked against the template before any indexing.
 * Allele codes become states, each chromosome's loci are gathered and analysed in turn, and the
 * results collect in one replicate_analysis. Columns that only a simulation can fill are written
 * as NaN, and simulation_only_columns lists them together with the haplotype counts.
 */
#include "reftable/observed.h"

#include <algorithm>
#include <climits>
#include <sstream>

#include "core/error.h"
#include "core/nan.h"
#include "files/result_files.h"
#include "reftable/messages.h"
#include "run/analysis.h"
#include "stats/study_statistics.h"

namespace tarnwick::reftable {
namespace {

[[noreturn]] void refuse(const std::string& source, const std::string& detail) {
  throw error(source + ": " + detail, exit_status::usage);
}

}  // namespace

// The order of the tests matters: the number of populations is settled first, so that the last
// loop can index populations, poplines and samplesizes by the same d. Messages count populations
// from 1 and demes from 0.
void check_genepop_shape(const parameters& templ, const genepop_data& data,
                         const std::string& source) {
  const int D = templ.numberofdemes;
  if (static_cast<int>(data.populations.size()) != D)
    refuse(source, "the file holds " + std::to_string(data.populations.size()) +
                       " populations (Pop lines), the template " + std::to_string(D) +
                       " demes; population d is deme d - 1");
  int total = 0;
  for (int l : templ.lociperchromosome) total += l;
  if (static_cast<int>(data.loci.size()) != total)
    refuse(source, "the file names " + std::to_string(data.loci.size()) +
                       " loci, the template has " + std::to_string(total));
  for (int d = 0; d < D; ++d)
    if (static_cast<int>(data.populations[d].size()) != templ.samplesizes[d])
      throw error(messages::at_line(source, data.poplines[d],
                                    "population " + std::to_string(d + 1) + " holds " +
                                        std::to_string(data.populations[d].size()) +
                                        " individuals, the template samples " +
                                        std::to_string(templ.samplesizes[d]) + " in deme " +
                                        std::to_string(d) + "; they must agree"),
                  exit_status::usage);
}

// The model and the shape are refused first; after that, each individual is indexed by the
// template's loci without further tests.
std::string observed_statistics(const parameters& templ, const genepop_data& data,
                                const std::string& source, int repeat_unit, const switches& sw) {
  const int D = templ.numberofdemes;
  if (templ.mutationmodel == 'j')
    refuse(source,
           "the template's mutation model 'j' computes an expected spectrum, not a statistic "
           "of genotypes");
  check_genepop_shape(templ, data, source);
  int total = 0;
  for (int l : templ.lociperchromosome) total += l;

  // Allele states per locus: the codes, or repeat counts from the shortest length.
  std::vector<int> shortest(total, INT_MAX);
  // Runs over all populations before any state is computed, so a locus has one common zero point
  // in all demes. A locus without a typed genotype stays at INT_MAX, which is never used, since
  // state is called only for typed genotypes.
  for (const auto& pop : data.populations)
    for (const auto& individual : pop)
      for (int l = 0; l < total; ++l)
        if (individual[l].first != 0)
          shortest[l] = std::min({shortest[l], individual[l].first, individual[l].second});
  // With a repeat unit of 2 and a shortest length of 120, length 124 becomes state 2, while 123 is
  // refused because 3 is not a multiple of 2. The shortest length itself becomes 0.
  auto state = [&](int l, int code) -> allele_state {
    // Without a positive repeat unit the codes serve as states unchanged; this return also keeps
    // the remainder below from dividing by zero.
    if (repeat_unit <= 0) return code;
    const int steps = code - shortest[l];
    if (steps % repeat_unit != 0)
      refuse(source, "at locus " + data.loci[l] + " the length " + std::to_string(code) +
                         " is not the shortest length " + std::to_string(shortest[l]) +
                         " plus a whole number of repeat units of " + std::to_string(repeat_unit));
    return steps / repeat_unit;
  };

  switches plain = sw;
  plain.printgenotypes = false;
  replicate_analysis result;
  int first = 0;  // the chromosome's first locus in the file
  for (int c = 0; c < templ.numberofchromosomes; ++c) {
    const int L = templ.lociperchromosome[c];
    genotype_table genotypes(L, std::vector<std::vector<allele_state>>(D));
    std::vector<std::vector<int>> typed(L, std::vector<int>(D, 0));
    for (int l = 0; l < L; ++l) {
      for (int d = 0; d < D; ++d) {
        for (const auto& individual : data.populations[d]) {
          const auto& g = individual[first + l];
          // A missing genotype is left out whole, so the state list holds two entries for each
          // individual counted in typed: 3 typed individuals give 6 states.
          if (g.first == 0) continue;
          genotypes[l][d].push_back(state(first + l, g.first));
          genotypes[l][d].push_back(state(first + l, g.second));
          typed[l][d] += 1;
        }
        // A deme the template does not sample may be empty; only a sampled deme without data is
        // refused.
        if (typed[l][d] == 0 && templ.samplesizes[d] > 0)
          refuse(source, "locus " + data.loci[first + l] + " has no typed genotype in population " +
                             std::to_string(d + 1) + " (deme " + std::to_string(d) +
                             "); its statistics would be undefined");
      }
    }
    // The same result is passed for each chromosome, in the template's order, and gathers the
    // values for the row.
    chromosome_statistics(genotypes, typed, false, plain, result);
    first += L;
  }
  if (sw.studystats) {
    diploid_sample sample(D, std::vector<std::vector<diploid_genotype>>(total));
    std::vector<int> chromosome;
    // Gives each locus the number of its chromosome: chromosomes with 2 and 3 loci make 0, 0, 1,
    // 1, 1.
    for (int c = 0; c < templ.numberofchromosomes; ++c)
      chromosome.insert(chromosome.end(), static_cast<std::size_t>(templ.lociperchromosome[c]), c);
    for (int d = 0; d < D; ++d)
      for (int l = 0; l < total; ++l)
        for (const auto& individual : data.populations[d]) {
          const auto& g = individual[l];
          // Here a missing genotype keeps its place as a default entry, unlike in the tables
          // above, so position i is the same individual at each locus of a deme.
          sample[d][l].push_back(
              g.first == 0 ? diploid_genotype{}
                           : diploid_genotype{state(l, g.first), state(l, g.second), true});
        }
    const std::vector<double> study = study_statistics(sample, chromosome);
    // The study values go after those of all chromosomes, and their place in the row must match
    // the header's.
    result.statistics.insert(result.statistics.end(), study.begin(), study.end());
  }

  const output_header header = make_output_header(templ, sw);
  // The row is written by position alone, so a wrong number of values would shift the later
  // columns under foreign names.
  if (static_cast<int>(result.statistics.size()) != header.statistics_columns)
    throw internal_error("observed_statistics: the row's values do not match the header");
  std::ostringstream row;
  // For 2 demes this is 9 leading NaN cells; the loop after the statistics adds 4 more at the end.
  // simulation_only_columns repeats both counts and must change with them.
  const int before = 2 * D + 5;  // sizes, last zeros, tau, tries, densities, PIBD
  for (int i = 0; i < before; ++i) row << quiet_nan() << ' ';
  for (double v : result.statistics) row << v << ' ';
  for (int i = 0; i < 2 * D; ++i) row << quiet_nan() << ' ';
  row << '\n';
  return header.text + row.str();
}

// Picks columns by position at both ends of the row and by name in between, where the haplotype
// counts stand among other statistics. Genepop genotypes do not tell which alleles lie on the same
// chromosome copy, which such counts depend on.
std::vector<std::string> simulation_only_columns(const parameters& templ,
                                                 const std::vector<std::string>& columns) {
  const int D = templ.numberofdemes;
  const int C = templ.numberofchromosomes;
  const int forward = 2 * D + 5;  // sizes, last zeros, tau, tries, densities, PIBD
  const int n = static_cast<int>(columns.size());
  std::vector<std::string> phased;
  if (templ.mutationmodel != 'j')
    for (int c = 0; c < C; ++c) {
      // A chromosome with a single locus adds no haplotype names to look for.
      if (templ.lociperchromosome[c] < 2) continue;
      const std::string chr = "chr" + std::to_string(c) + "_numhap";
      for (int d = 0; d < D; ++d) phased.push_back(chr + "_" + std::to_string(d));
      phased.push_back(chr + "total");
      // With one chromosome the name has no number. For 2 demes the list is then chr0_numhap_0,
      // chr0_numhap_1, chr0_numhaptotal and numhap; with more chromosomes the last becomes
      // numhap_0, numhap_1 and so on.
      phased.push_back(C == 1 ? "numhap" : "numhap_" + std::to_string(c));
    }
  std::vector<std::string> out;
  // Going through the columns themselves keeps their order and adds none twice; a name in phased
  // that is not among the columns has no effect.
  for (int i = 0; i < n; ++i)
    if (i < forward || i >= n - 2 * D ||
        std::find(phased.begin(), phased.end(), columns[i]) != phased.end())
      out.push_back(columns[i]);
  return out;
}

}  // namespace tarnwick::reftable
