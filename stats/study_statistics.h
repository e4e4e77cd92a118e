// The study statistics of a sample of unphased genotypes as one list of
// values, by deme and by pair of demes: the same values whether the genotypes
// were simulated or read from a data file.
#pragma once

#include <vector>

#include "stats/diploid_sample.h"

namespace tarnwick {

// In this order (the output header's names): per deme d = 0..D-1 Ho_d He_d
// FIS_d nA_d Varsize_d Pa_d Mratio_d Range_d Hexcess_d r2_d r2adj_d; then per
// pair i < j FST_i_j dmu2_i_j DNei_i_j DAS_i_j lnRV_i_j lnRH_i_j.
// chromosome[l]: the chromosome of locus l (for the adjacent pairs of r2adj).
// A deme without typed individuals gives NaN in its columns and its pairs'.
std::vector<double> study_statistics(const diploid_sample& sample,
                                     const std::vector<int>& chromosome);

}  // namespace tarnwick
