// The bounds of the loops that are not fixed by the parameter file: attempts
// of one replicate, generations of one attempt of a run to a target state,
// steps of one conditioned chain. Far above any real run, so that a run that
// can never be accepted ends with a message instead of running for ever;
// set on the command line (--max-attempts N, --max-generations N).
#pragma once

namespace tarnwick {

struct run_bounds {
  int max_attempts = 10000000;
  int max_generations = 1000000;  // also the steps of a conditioned chain
};

// The largest values the options take: attempts are counted in an int (the
// numberoftries column), and a record is kept per generation.
constexpr int most_attempts = 2147483647;
constexpr int most_generations = 1000000000;

}  // namespace tarnwick
