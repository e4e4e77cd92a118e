// One table simulation: its model, its drawn and derived values, the
// parameter file they make with the template, and its row. A simulation runs
// in process from the parameter set its written file reads back as, so a row
// and the run of that file alone cannot differ.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reftable/table_plan.h"

namespace tarnwick::reftable {

// Draws simulation id's values and makes its parameter file text.
struct drawn_simulation {
  std::uint64_t id = 0;
  std::uint32_t seed = 0;
  int model = 0;
  std::vector<std::string> cells;  // model (when named), keys, derived values
  std::string refusal;             // a drawn value no parameter file can hold
  std::string parameterfile;       // the text
};
drawn_simulation draw_simulation(const table_plan& t, std::uint64_t id);

// Simulation id's whole row, newline included. A refusal (by the reader, as
// impossible, or beyond the memory of one simulation), a stop or a reached
// bound is a status of the row; other errors (and a stop by a signal) are
// thrown.
std::string table_row(const table_plan& t, std::uint64_t id);

// Draws before a [conditions] section gives up.
constexpr int max_condition_draws = 10000;

}  // namespace tarnwick::reftable
