// The stop of a deme whose distribution parameters left their domain, and
// the bounds that keep every variate and deme size inside an int. Private to
// the forward demography: the generation cycle turns it into a plain error
// that names the generation.
#pragma once

#include <string>

#include "core/error.h"
#include "demography/messages.h"

namespace tarnwick {

// Largest expected new size and largest Poisson mean drawn: far above any
// deme this program can hold in memory, far enough below 2^31 that the
// variates and the sums of family sizes stay ints.
constexpr double largest_mean = 1e9;
// Smallest geometric probability: below it a variate can exceed an int.
constexpr double smallest_geometric_p = 1e-7;

class domain_error : public error {
 public:
  domain_error(int deme_id, const std::string& detail)
      : error(demography_messages::stopped_in_deme(deme_id, detail), exit_status::stopped),
        deme_id_(deme_id),
        detail_(detail) {}
  int deme_id() const { return deme_id_; }
  const std::string& detail() const { return detail_; }

 private:
  int deme_id_;
  std::string detail_;
};

}  // namespace tarnwick
