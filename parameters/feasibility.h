// Settings that read but under which a run could never finish: no attempt
// could ever be accepted, or the output row would be beyond the program's
// bound of columns. Refused before any result file is touched; what is merely
// unlikely (a target above a capacity, which offspring can overshoot) is left
// to the bounds of the attempt loop.
#pragma once

#include <string>

#include "parameters/parameters.h"
#include "parameters/switches.h"

namespace tarnwick {

// Columns of one output row (and names of the header) far above any real
// run: a header of that many names alone is some hundred megabytes.
constexpr long long max_output_columns = 10000000;

// The number of columns the header of `p` under `sw` names, counted without
// building it.
long long output_columns(const parameters& p, const switches& sw);

// Throws tarnwick::error (status 1) naming the entry and why, for a run whose
// attempts could never be accepted or whose row is too wide.
void refuse_impossible(const parameters& p, const switches& sw, const std::string& source);

}  // namespace tarnwick
