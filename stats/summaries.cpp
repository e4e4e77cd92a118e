// Summaries over demes, loci and replicates, and of the last generation of a
// forward run.
#include "stats/summaries.h"

#include <cmath>
#include <string>

#include "core/error.h"
#include "core/nan.h"

namespace tarnwick {

namespace {

// The entries of one row that a summary uses: all of them, or (skip) the
// non-NaN ones, in order.
std::vector<double> used_entries(const std::vector<double>& row, bool skip) {
  // Without skip the NaN entries stay in, so a single one makes the row's mean, variance and
  // skewness NaN.
  if (!skip) return row;
  std::vector<double> used;
  used.reserve(row.size());
  for (double x : row) {
    if (!std::isnan(x)) used.push_back(x);
  }
  return used;
}

double plain_mean(const std::vector<double>& values) {
  // An empty list is reached when skip removes every entry of a row, or when there are no rows.
  if (values.empty()) return zero_over_zero();
  double sum = 0.0;
  for (double x : values) sum += x;
  return sum / static_cast<double>(values.size());
}

// NaN equals nothing, itself included, so a row holding one is not all equal and goes on to the
// moments, which turn NaN. An empty list gives true without front() being read.
bool all_equal(const std::vector<double>& values) {
  for (double x : values) {
    if (!(x == values.front())) return false;
  }
  return true;
}

// Sample variance with divisor k - 1, where k counts the entries left after skipping; a row of
// five with four NaN has k = 1 and gives NaN.
double row_variance(const std::vector<double>& row, bool skip) {
  if (row.empty()) return quiet_nan();
  const std::vector<double> used = used_entries(row, skip);
  const std::size_t k = used.size();
  if (k <= 1) return quiet_nan();
  const double m = plain_mean(used);
  double s2 = 0.0;
  for (double x : used) s2 += (x - m) * (x - m);
  return s2 / static_cast<double>(k - 1);
}

double row_skewness(const std::vector<double>& row, bool skip) {
  if (row.empty()) return quiet_nan();
  const std::vector<double> used = used_entries(row, skip);
  const std::size_t k = used.size();
  // The bias correction below divides by k - 2, so at least three used entries are needed.
  if (k <= 2) return quiet_nan();
  // Equal entries have no skewness. Tested before the moments because a mean
  // that is not exact in binary (0.7, 0.7, 0.7) leaves m2 and m3 as rounding
  // noise, and their quotient would report a spurious maximal skewness.
  if (all_equal(used)) return zero_over_zero();
  const double m = plain_mean(used);
  const double kd = static_cast<double>(k);
  double s2 = 0.0;
  double s3 = 0.0;
  for (double x : used) {
    s2 += (x - m) * (x - m);
    s3 += std::pow(x - m, 3.0);
  }
  const double m2 = s2 / kd;
  const double m3 = s3 / kd;
  // Moment skewness m3 / m2^1.5 times the small-sample correction. For 0, 0, 3 the mean is 1 and
  // m2 = m3 = 2, so the result is sqrt(6) / 1 * 2 / 2^1.5, about 1.73.
  return std::sqrt(kd * (kd - 1.0)) / (kd - 2.0) * m3 / std::pow(m2, 1.5);
}

// Sizes after the last generation of a run.
const std::vector<int>& final_sizes(const history_t& history) {
  // Both levels are checked because back() and [0] on an empty vector are undefined. The reference
  // returned points into the history, which must outlive its use.
  if (history.empty() || history.back().empty()) {
    throw internal_error("final deme sizes of a history without records");
  }
  return history.back()[0];
}

}  // namespace

double vectormean(const std::vector<double>& values, bool skip) {
  return plain_mean(used_entries(values, skip));
}

// A mean of row means, each row weighing the same whatever its length: rows {1, 3} and {5} give (2
// + 5) / 2 = 3.5, not the pooled 3. With skip, a row without usable entries has a NaN mean, which
// the outer call then drops.
double vectormean(const table& rows, bool skip) {
  std::vector<double> means;
  means.reserve(rows.size());
  for (const auto& row : rows) means.push_back(vectormean(row, skip));
  return vectormean(means, skip);
}

// Averages the variances within rows; differences between row means do not enter. With skip, rows
// having fewer than two usable entries drop out of the average, and without it one such row makes
// the result NaN.
double vectorvariance(const table& rows, bool skip) {
  std::vector<double> variances;
  variances.reserve(rows.size());
  for (const auto& row : rows) variances.push_back(row_variance(row, skip));
  return vectormean(variances, skip);
}

// As for the variance, but a row needs three usable entries that are not all equal to contribute.
double vectorskewness(const table& rows, bool skip) {
  std::vector<double> values;
  values.reserve(rows.size());
  for (const auto& row : rows) values.push_back(row_skewness(row, skip));
  return vectormean(values, skip);
}

// Works over the loci of each cell and writes two values per cell, cells row by row with j running
// fastest, so cell (i, j) starts at 2 * (i * columns + j).
std::vector<double> meanvariancematrix(const jsfs_table& x) {
  std::vector<double> result;
  result.reserve(2 * x.rows() * x.columns());
  const std::size_t n = x.loci();
  for (std::size_t i = 0; i < x.rows(); ++i) {
    for (std::size_t j = 0; j < x.columns(); ++j) {
      const double* values = x.cell(i, j);
      double sum = 0.0;
      for (std::size_t k = 0; k < n; ++k) sum += values[k];
      const double mean = n == 0 ? zero_over_zero() : sum / static_cast<double>(n);
      // Stays NaN with fewer than two loci, where the divisor n - 1 would not be positive.
      double variance = quiet_nan();
      if (n > 1) {
        double s2 = 0.0;
        for (std::size_t k = 0; k < n; ++k) s2 += (values[k] - mean) * (values[k] - mean);
        variance = s2 / static_cast<double>(n - 1);
      }
      result.push_back(mean);
      result.push_back(mean + variance);
    }
  }
  return result;
}

table transpose(const table& rows) {
  table result;
  if (rows.empty()) return result;  // no rows: no columns either
  const std::size_t columns = rows[0].size();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // Checked for every row before anything is copied, so the reads below stay in range. A row
    // longer than row 0 is accepted and its extra entries are left out.
    if (rows[r].size() < columns) {
      throw internal_error("transpose: row " + std::to_string(r) + " shorter than row 0");
    }
  }
  result.assign(columns, std::vector<double>(rows.size()));
  for (std::size_t i = 0; i < columns; ++i) {
    for (std::size_t r = 0; r < rows.size(); ++r) result[i][r] = rows[r][i];
  }
  return result;
}

// Mean ratio of size to capacity over demes 1 and up; deme 0 is left out of both the sum and the
// divisor. Sizes 7, 50, 0 with capacities 9, 100, 100 give (0.5 + 0) / 2 = 0.25.
double finaldensity(const history_t& history, const std::vector<int>& capacities) {
  const std::vector<int>& sizes = final_sizes(history);
  const std::size_t d = sizes.size();
  if (d <= 1) return zero_over_zero();
  // Capacities are indexed like the sizes, so an entry for deme 0 must be present although it is
  // not read.
  if (capacities.size() < d) {
    throw internal_error("finaldensity: fewer carrying capacities than demes");
  }
  double sum = 0.0;
  for (std::size_t i = 1; i < d; ++i) {
    sum += static_cast<double>(sizes[i]) / static_cast<double>(capacities[i]);
  }
  return sum / static_cast<double>(d - 1);
}

// Share of demes 1 and up whose final size is not zero, deme 0 again left out: sizes 7, 50, 0 give
// 1 / 2.
double prop_occupied(const history_t& history) {
  const std::vector<int>& sizes = final_sizes(history);
  const std::size_t d = sizes.size();
  if (d <= 1) return zero_over_zero();
  int occupied = 0;
  for (std::size_t i = 1; i < d; ++i) {
    if (sizes[i] != 0) ++occupied;
  }
  return static_cast<double>(occupied) / static_cast<double>(d - 1);
}

// Replaces only NaN; an infinite a is returned as it is, and a NaN b comes through when a is NaN
// too.
double natransformer(double a, double b) { return std::isnan(a) ? b : a; }

}  // namespace tarnwick
