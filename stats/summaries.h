// Summaries over demes, loci and replicates, and of the last generation of a
// forward run.
#pragma once

#include <vector>

#include "core/types.h"

namespace tarnwick {

// skip: true leaves NaN entries out of sums and counts.
double vectormean(const std::vector<double>& values, bool skip);
double vectormean(const table& rows, bool skip);
double vectorvariance(const table& rows, bool skip);
double vectorskewness(const table& rows, bool skip);
// Per cell (i, j), row by row: the mean of its values over the loci, then the
// mean plus their variance.
std::vector<double> meanvariancematrix(const jsfs_table& x);
table transpose(const table& rows);
double finaldensity(const history_t& history, const std::vector<int>& capacities);
double prop_occupied(const history_t& history);
double natransformer(double a, double b);

}  // namespace tarnwick
