// An engine that delivers one given output, so that a Boost distribution can
// be evaluated on an output already drawn (and a test can ask what Boost makes
// of any output).
#pragma once

#include "core/engine.h"

namespace tarnwick {

struct replayed_output {
  using result_type = engine::result_type;
  static constexpr result_type min() { return engine::min(); }
  static constexpr result_type max() { return engine::max(); }
  result_type operator()() { return x; }
  result_type x;
};

}  // namespace tarnwick
