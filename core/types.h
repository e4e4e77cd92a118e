// Domain types shared by the subsystems, named once: the records of a forward
// run, the genotype table and the expected spectrum.
#pragma once

#include <cstdint>
#include <vector>

#include "core/jsfs_table.h"

namespace tarnwick {

// One generation record: the sizes list (one int per deme) followed by the
// migration events {source deme, destination deme, number of migrants}.
using generation_record = std::vector<std::vector<int>>;
// Record 0 is the initial state, record t the state after generation t.
using history_t = std::vector<generation_record>;
// Offspring counts of the breeding units of one deme in one generation.
using family_list = std::vector<int>;
// Indexed deme, generation, breeding unit.
using familysizes_t = std::vector<std::vector<family_list>>;

// Allele state of one gene copy: 1..K in the matrix model, a signed number of
// repeat steps from the ancestral 0 in the stepwise models (64 bits: with a
// small step probability a single multi-step mutation passes 2^31).
using allele_state = std::int64_t;
// Indexed [locus][deme][copy].
using genotype_table = std::vector<std::vector<std::vector<allele_state>>>;
// Expected joint site frequency spectrum, (a, b, locus): core/jsfs_table.h.

// The genotypes a data file lacks, [deme][individual][locus]: true where
// missing; individuals in sampling order.
using missing_pattern = std::vector<std::vector<std::vector<bool>>>;

// A table of doubles: a list of rows, which may differ in length.
using table = std::vector<std::vector<double>>;

}  // namespace tarnwick
