// The records one replicate's forward run leaves for the result row and the
// analysis; they live until the replicate is written.
#pragma once

#include <optional>
#include <vector>

#include "core/types.h"

namespace tarnwick {

struct forward_run {
  history_t history;
  std::vector<int> foundersizes;  // immigrants into deme 1 per generation; empty when conditioned
  familysizes_t familysizes;      // [deme][generation][family]; no families when conditioned
  std::vector<int> samplesizes;   // working sample sizes: 0 where a deme cannot supply its sample
  int numberoftries = 0;
  double PIBD = 0;
  std::optional<int> founder;  // the conditioned chain's founder size
};

}  // namespace tarnwick
