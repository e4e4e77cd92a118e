// The rows of --table-rows: parameter values given in a tab-separated file
// (a table, posterior draws), simulated by the table engine instead of drawn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reftable/table_plan.h"

namespace tarnwick::reftable {

// Reads FILE: "#" lines skipped, a header line of column names, one row per
// simulation. A column named as a key of the prior file gives that key's
// value (letters as letters, whole-number keys whole); `model` names the
// row's model; `sim_id` its id (increasing), else the ids are first, first + 1,
// ...; other columns are ignored. Throws tarnwick::error naming file and line.
std::vector<given_row> read_given_rows(const std::string& path, const table_plan& t,
                                       std::uint64_t first);

}  // namespace tarnwick::reftable
