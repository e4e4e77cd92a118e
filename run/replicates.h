// The replicate loop: every Allee set, every replicate with its propagule
// value, the forward run (attempts of a metapopulation, or the conditioned
// chain), then the analysis; each finished replicate is written whole.
#pragma once

#include <array>
#include <iosfwd>
#include <optional>
#include <vector>

#include "core/engine.h"
#include "demography/forward_run.h"
#include "files/result_files.h"
#include "parameters/bounds.h"
#include "parameters/parameters.h"
#include "parameters/switches.h"
#include "run/analysis.h"
#include "run/progress.h"

namespace tarnwick {

// Applies the sampling rule to an attempt's final sizes: a deme smaller than
// its sample gets sample size 0. Accepted when deme 1 reached targetstate and
// more than retry demes can supply their sample.
bool accept_attempt(const std::vector<int>& finaldemesize, std::vector<int>& samplesizes,
                    int targetstate, int retry);

// Attempts until one is accepted; numberoftries counts them. Reaching a bound
// (attempts, generations of a run to a target) stops the run (status 3).
forward_run metapopulation_run(const parameters& p, const std::array<double, 3>& allee,
                               double propagule, engine& rng, std::ostream* trace, progress& shown,
                               const run_bounds& bounds = {});

// What replicate r (from 0) of one Allee set came to, before any of it is
// formatted: its forward run, the columns its row starts with and, when some
// deme supplied a sample, the analysis.
struct replicate_result {
  forward_run run;
  row_start start;
  std::optional<replicate_analysis> analysis;
};
replicate_result simulate_replicate(const parameters& p, const switches& sw,
                                    const std::array<double, 3>& allee, int r, engine& rng,
                                    std::ostream* trace, progress& shown,
                                    const run_bounds& bounds = {});

// Forward run, row and side lines of replicate r (from 0) of one Allee set.
// demography_all adds the lines of --demography-all.
replicate_lines run_replicate(const parameters& p, const switches& sw,
                              const std::array<double, 3>& allee, int r, int statistics_columns,
                              engine& rng, std::ostream* trace, progress& shown,
                              const run_bounds& bounds = {}, bool demography_all = false);

// All Allee sets and replicates, each written as soon as it is finished.
void run_replicates(const parameters& p, const switches& sw, int statistics_columns, engine& rng,
                    result_files& files, std::ostream* trace, progress& shown,
                    const run_bounds& bounds = {}, bool demography_all = false);

}  // namespace tarnwick
