// The conditioned run: deme 1 founded once from the source and grown to the
// target size along a transition matrix read from the condition file, with
// the probability of identity by descent accumulated on the way.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "core/engine.h"
#include "core/types.h"
#include "demography/forward_run.h"
#include "parameters/bounds.h"
#include "parameters/parameters.h"

namespace tarnwick {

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

// The chain of replicate r on the matrix read at start-up (p.conditionmatrix).
forward_run conditioned_run(const parameters& p, double propagule, int replicate, engine& rng,
                            std::ostream* trace, const run_bounds& bounds = {});

}  // namespace tarnwick
