// Allele histograms: how often each allele state occurs among the sampled
// copies of one deme at one locus, and the statistics read from it.
#pragma once

#include <iosfwd>
#include <vector>

#include "core/types.h"

namespace tarnwick {

class allele {
 public:
  allele(allele_state value, double count);
  void add(double amount);

  allele_state value;
  double count;
};

// value ": " count "x", no line end.
std::ostream& operator<<(std::ostream& out, const allele& a);

class allelehist {
 public:
  allelehist() = default;

  void update(allele_state value, double amount);
  double numalleles() const;
  double heterozygosity() const;
  double variance() const;
  double skewness() const;
  double kurtosis() const;
  double mean() const;
  int sum() const;
  allelehist frequencies() const;
  allelehist operator+(const allelehist& other) const;
  allelehist operator*(const allelehist& other) const;

  // Entries in the order their values were first added; no value twice.
  std::vector<allele> entries;
};

// Each entry followed by ", ", then a newline and a flush.
std::ostream& operator<<(std::ostream& out, const allelehist& h);

}  // namespace tarnwick
