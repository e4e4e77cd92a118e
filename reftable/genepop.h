// The Genepop file reader: a title line, the locus names (one a line, or
// separated by commas), then one "Pop" line per population, each followed by
// its individuals ("label , genotype genotype ..."). Genotypes are diploid,
// with 2- or 3-digit alleles (4 or 6 digits in all, the same in the whole
// file); 00 / 000 is a missing allele, and only whole genotypes may be
// missing. Every refusal names the line.
#pragma once

#include <string>
#include <vector>

namespace tarnwick::reftable {

struct genepop_data {
  std::vector<std::string> loci;
  // [population][individual][locus] = the two allele codes; {0, 0} missing.
  std::vector<std::vector<std::vector<std::pair<int, int>>>> populations;
  std::vector<std::vector<std::string>> labels;
  std::vector<int> poplines;  // line of each Pop
  int digits = 0;             // 2 or 3 per allele
};

// Throws tarnwick::error "source, line n: ..." (status 1).
genepop_data parse_genepop(const std::string& text, const std::string& source);

}  // namespace tarnwick::reftable
