// The conditioned run: deme 1 founded once from the source and grown to the
// target size along a transition matrix read from the condition file, with
// the probability of identity by descent accumulated on the way.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "core/engine.h"
#include "core/types.h"
#include "run/bounds.h"
#include "run/forward_run.h"
#include "run/parameters.h"

namespace tarnwick {

// targetstate x targetstate numbers, row by row; trace echoes each value.
// Row i: probabilities of the next size 1 .. targetstate at current size i + 1.
table read_condition_matrix(const std::string& filename, int targetstate, std::ostream* trace);

// Next size of deme 1 from its row and the uniform draw u: the smallest k in
// 1 .. targetstate whose cumulative probability reaches u, else targetstate.
int conditioned_step(const std::vector<double>& row, int targetstate, double u);

// The founder draw (binomial when propagule < 1) and the chain; the working
// sample sizes are the parsed ones. replicate (counted from 1) names a failed draw.
// More than max_steps steps stop the run (status 3).
forward_run conditioned_chain(const table& conditionmatrix, int targetstate, int sourcesize,
                              double propagule, const std::vector<int>& samplesizes, int replicate,
                              engine& rng, std::ostream* trace,
                              int max_steps = run_bounds{}.max_generations);

// Reads the condition file anew and runs the chain for replicate r.
forward_run conditioned_run(const parameters& p, double propagule, int replicate, engine& rng,
                            std::ostream* trace, const run_bounds& bounds = {});

}  // namespace tarnwick
