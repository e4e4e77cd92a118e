// The two seeds of simulation i of a table with master seed S: one for the
// drawing stream of its parameters, one for its run. Each is a permutation of
// the 32-bit numbers keyed by S applied to i, so for i < 2^32 no two
// simulations of one table share a seed of either kind, and neither depends
// on how the table is split or scheduled.
#pragma once

#include <cstdint>

namespace tarnwick::reftable {

// The largest simulation number a table can hold.
constexpr std::uint64_t max_simulation_id = 0xFFFFFFFFull;

std::uint32_t drawing_seed(std::uint32_t master, std::uint64_t i);
std::uint32_t run_seed(std::uint32_t master, std::uint64_t i);

}  // namespace tarnwick::reftable
