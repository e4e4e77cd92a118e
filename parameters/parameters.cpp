// The parameter set's one derived lookup.
#include "parameters/parameters.h"

#include "core/error.h"

namespace tarnwick {

double parameters::propagule(int r) const {
  if (propagules.empty()) throw internal_error("parameters::propagule: no propagule value");
  const auto last = propagules.size() - 1;
  const auto i = r < 0 ? 0 : static_cast<std::size_t>(r);
  return propagules[i < last ? i : last];
}

}  // namespace tarnwick
