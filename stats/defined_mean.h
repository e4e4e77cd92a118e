// A mean over loci of a statistic that some loci leave undefined.
#pragma once

#include "core/nan.h"

namespace tarnwick {

// Mean of the values added that are not NaN; the quiet NaN when there are none.
class defined_mean {
 public:
  void add(double v) {
    if (v != v) return;
    sum_ += v;
    ++n_;
  }
  double value() const { return n_ == 0 ? quiet_nan() : sum_ / n_; }
  int count() const { return n_; }

 private:
  double sum_ = 0;
  int n_ = 0;
};

}  // namespace tarnwick
