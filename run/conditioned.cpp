/*
 * Simulates a founded population that is certain to grow to a target size, by drawing each next
 * size from a row of a given matrix. The founder number comes first, then one uniform draw per
 * generation until the target is reached. The history gains one entry per generation, and the
 * probability of identity by descent is carried along with the sizes.
 */
#include "run/conditioned.h"

#include <boost/random/binomial_distribution.hpp>
#include <boost/random/uniform_real_distribution.hpp>
#include <ostream>

#include "core/error.h"
#include "core/stop_signal.h"
#include "parameters/condition_file.h"
#include "run/messages.h"

namespace tarnwick {

int conditioned_step(const std::vector<double>& row, int targetstate, double u) {
  double cumulative = 0;
  for (int k = 1; k < targetstate; ++k) {
    cumulative += row[k - 1];
    if (u <= cumulative) return k;
  }
  return targetstate;
}

forward_run conditioned_chain(const table& conditionmatrix, int targetstate, int sourcesize,
                              double propagule, const std::vector<int>& samplesizes, int replicate,
                              engine& rng, std::ostream* trace, int max_steps) {
  forward_run run;
  run.samplesizes = samplesizes;
  run.familysizes.assign(samplesizes.size(), {});
  run.history.push_back({{sourcesize, 0}});

  int f;
  // Below 1 propagule is a chance per source individual; otherwise it is a number of founders, cut
  // to a whole one.
  if (propagule < 1) {
    boost::random::binomial_distribution<int, double> founders(sourcesize, propagule);
    f = founders(rng);
  } else {
    f = static_cast<int>(propagule);
  }
  // A chain without founders would divide by zero and read row -1.
  if (f <= 0)
    throw error(replicate_messages::conditioned_no_founder(replicate), exit_status::stopped);
  run.history.push_back({{sourcesize, f}, {0, 1, f}});
  run.founder = f;
  if (trace)
    *trace << replicate_trace::founder_size << f << '\n'
           << replicate_trace::first_step << 1 << '\n';

  boost::random::uniform_real_distribution<double> uniform(0.0, 1.0);
  double PIBD = 0;
  int N = f;
  int t = 1;
  for (int steps = 0; N < targetstate; ++steps) {
    stop_if_signalled();  // a chain that can never reach the target
    if (steps == max_steps)
      throw error(replicate_messages::chain_bound(replicate, max_steps, targetstate, N),
                  exit_status::stopped);
    // Uses the size before this step, so it must precede N = k: from 0, sizes 2 and 4 give 0.5 and
    // then 0.625.
    PIBD = 1.0 / N + PIBD * (1.0 - 1.0 / N);
    const double u = uniform(rng);
    const int k = conditioned_step(conditionmatrix[N - 1], targetstate, u);
    run.history.push_back({{sourcesize, k}});
    t += 1;
    if (trace) *trace << replicate_trace::step_time << t << replicate_trace::step_size << k << '\n';
    N = k;
  }
  run.PIBD = PIBD;
  run.numberoftries = 0;
  return run;
}

forward_run conditioned_run(const parameters& p, double propagule, int replicate, engine& rng,
                            std::ostream* trace, const run_bounds& bounds) {
  if (trace) echo_condition_matrix(p.conditionmatrix, *trace);
  return conditioned_chain(p.conditionmatrix, p.targetstate, p.capacities[0], propagule,
                           p.samplesizes, replicate, rng, trace, bounds.max_generations);
}

}  // namespace tarnwick
