// The condition file of a conditioned run: the transition matrix of deme 1's
// size on its way to the target state.
#pragma once

#include <iosfwd>
#include <string>

#include "core/types.h"

namespace tarnwick {

// Reads the condition file once, whole: targetstate x targetstate numbers,
// row by row. Row i: probabilities of the next size 1 .. targetstate at
// current size i + 1. Throws the detail of the problem: the file cannot be
// opened (cannot_open), too few numbers, or more than max_special_input bytes
// from a pipe or device (usage).
table read_condition_matrix(const std::string& filename, int targetstate);

// The verbose echo of the matrix, given again for every replicate.
void echo_condition_matrix(const table& matrix, std::ostream& trace);

}  // namespace tarnwick
