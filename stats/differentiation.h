// Differentiation and diversity statistics of one locus (fixation indices,
// pooled moments) and haplotype counts of one chromosome.
#pragma once

#include <vector>

#include "core/types.h"
#include "stats/allelehist.h"

namespace tarnwick {

double FST(const std::vector<allelehist>& histograms, const std::vector<int>& samplesizes);
table pairwise_FST(const std::vector<allelehist>& histograms,
                   const std::vector<int>& samplesizes);
double totalvariance(const std::vector<allelehist>& histograms);
double totalskewness(const std::vector<allelehist>& histograms);
double totalkurtosis(const std::vector<allelehist>& histograms);
// D + 1 values: distinct haplotypes per deme, then over all demes.
std::vector<double> haplotypecounts(const genotype_table& genotypes);

}  // namespace tarnwick
