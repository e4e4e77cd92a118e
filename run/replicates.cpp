/*
 * Runs the simulation replicate by replicate and turns each result into text for the result files.
 * Control goes from the loop over sets down to one replicate, which is simulated, analysed if a
 * sample exists, formatted and only then written. A metapopulation run repeats whole attempts
 * until the sampling rule accepts one, while the conditioned chain reports no attempts. One engine
 * is passed all the way through, so changing the order of draws changes the results.
 */
#include "run/replicates.h"

#include <algorithm>
#include <new>
#include <optional>
#include <ostream>
#include <string>

#include "core/error.h"
#include "core/int_lists.h"
#include "core/messages.h"
#include "core/stop_signal.h"
#include "demography/metapopulation.h"
#include "run/analysis.h"
#include "run/conditioned.h"
#include "run/messages.h"
#include "stats/summaries.h"

namespace tarnwick {

// Changes samplesizes in place even when the answer is false. Final sizes {500, 30} with samples
// {20, 40} turn the samples into {20, 0} and leave one able deme: accepted with targetstate 0 and
// retry 0, refused with retry 1. At least two demes are needed, since deme 1 is read without a
// test.
bool accept_attempt(const std::vector<int>& finaldemesize, std::vector<int>& samplesizes,
                    int targetstate, int retry) {
  int samplable = 0;
  for (std::size_t d = 0; d < samplesizes.size(); ++d) {
    if (finaldemesize[d] < samplesizes[d])
      samplesizes[d] = 0;
    else
      ++samplable;
  }
  if (finaldemesize[1] < targetstate) return false;
  return samplable > retry;
}

namespace {

// What the attempts of one replicate came to, for the message when none is
// accepted within the bound.
struct attempts_seen {
  long long founded = 0;  // attempts in which migrants arrived in deme 1
  int most_able = 0;      // demes able to supply their full sample, at most
  int largest = 0;        // deme 1's final size, at most

  void add(const std::vector<int>& finaldemesize, const std::vector<int>& foundersizes,
           const std::vector<int>& samplesizes) {
    // Counts an attempt once, however many founder entries are above 0.
    for (int f : foundersizes)
      if (f > 0) {
        ++founded;
        break;
      }
    int able = 0;
    // The comparison adds 1 or 0. It must see the parsed sample sizes, because accept_attempt sets
    // the unreachable ones to 0 and every deme would then pass.
    for (std::size_t d = 0; d < samplesizes.size(); ++d) able += finaldemesize[d] >= samplesizes[d];
    most_able = std::max(most_able, able);
    largest = std::max(largest, finaldemesize[1]);
  }

  std::string text(const parameters& p, int attempts) const {
    namespace msg = replicate_messages;
    std::string t = msg::founded_in(founded, attempts);
    // Names a condition only when even the best attempt missed it; the two maxima may come from
    // different attempts.
    if (most_able <= p.retry) t += "; " + msg::most_able(most_able, p.retry);
    if (p.targetstate >= 1 && largest < p.targetstate)
      t += "; " + msg::largest_toward_target(largest, p.targetstate);
    return t;
  }
};

}  // namespace

forward_run metapopulation_run(const parameters& p, const std::array<double, 3>& allee,
                               double propagule, engine& rng, std::ostream* trace, progress& shown,
                               const run_bounds& bounds) {
  const int D = p.numberofdemes;
  std::vector<int> initialsizes(D, 0);
  initialsizes[0] = p.capacities[0];
  // With a target of 0 or with multiplemigrations, an attempt lasts p.generations generations, and
  // accept_attempt still tests the target at the end. Otherwise deme 1's size decides when it
  // ends.
  const bool fixed_length = p.targetstate == 0 || p.multiplemigrations;
  forward_run run;
  attempts_seen seen;
  int generation = 0;  // reached, for the message when memory runs out
  // Captures by reference, so the message gives the attempt and generation reached at the time of
  // the call.
  auto out_of_memory = [&] {
    return error(
        core_messages::out_of_memory(
            replicate_messages::where(shown.set(), shown.current_replicate()) + ", attempt " +
                std::to_string(run.numberoftries) + ", generation " + std::to_string(generation),
            replicate_messages::records_grew(D)),
        exit_status::stopped);
  };
  // Made for the first attempt and restarted for each other one, so that
  // the attempts write into the storage of the records before them.
  std::optional<metapopulation> meta;
  for (;;) {
    stop_if_signalled();
    run.numberoftries += 1;
    shown.attempt(run.numberoftries);
    // Restored for each attempt, because accept_attempt may have set entries to 0 in the one
    // before.
    run.samplesizes = p.samplesizes;
    generation = 0;
    try {
      if (!meta) {
        meta.emplace(D, initialsizes, p.capacities, p.growthrate, allee[0], allee[1], allee[2],
                     p.extinctionprob, p.migrationprobs, propagule, p.offspringmodel);
      } else {
        meta->restart();
      }
      metapopulation& m = *meta;
      m.defer_quiet();
      if (fixed_length) {
        for (int g = 0; g < p.generations; ++g) {
          // Every 8th generation: a call per generation cost 2 % of a short
          // attempt; a stop waits for 7 generations at most.
          if ((g & 7) == 0) stop_if_signalled();
          m.next_gen(p.multiplemigrations, rng);
          generation = g + 1;
        }
      } else {
        // Stops when deme 1 reaches the target or is empty, after one generation at least.
        int& g = generation;
        do {
          stop_if_signalled();
          // Tested before the step, so max_generations generations can be run in full, and a
          // target reached in the last one still ends the loop normally.
          if (g == bounds.max_generations)
            throw error(replicate_messages::generations_bound(
                            shown.set(), shown.current_replicate(), run.numberoftries, g,
                            p.targetstate, m.last_sizes()[1]),
                        exit_status::stopped);
          m.next_gen(false, rng);
          // Looks at the clock once in 1024 generations, so a long attempt can still give its
          // notice.
          if ((++g & 1023) == 0) shown.tick();
        } while (m.last_sizes()[1] > 0 && m.last_sizes()[1] < p.targetstate);
      }
      // The trace shows every attempt's family lists.
      if (trace) m.settle();
    } catch (const std::bad_alloc&) {
      meta.reset();  // the message needs memory too
      throw out_of_memory();
    }
    const metapopulation& m = *meta;
    if (trace) {
      const auto& families = m.demes[1].familysizes;
      for (std::size_t g = 0; g < families.size(); ++g) {
        *trace << replicate_trace::family_sizes_time << g << replicate_trace::family_sizes;
        for (int f : families[g]) *trace << f << ' ';
        *trace << '\n';
      }
    }
    // The founder entries a quiet generation has not written yet are zeros.
    seen.add(m.last_sizes(), m.foundersizes, p.samplesizes);
    if (accept_attempt(m.last_sizes(), run.samplesizes, p.targetstate, p.retry)) break;
    // Tested after the refusal, so an attempt accepted as number max_attempts still counts.
    if (run.numberoftries >= bounds.max_attempts)
      throw error(
          replicate_messages::attempts_bound(shown.set(), shown.current_replicate(),
                                             bounds.max_attempts, seen.text(p, run.numberoftries)),
          exit_status::stopped);
  }
  try {
    // Deferred records have to be in place before they are moved out; meta is not used again after
    // the moves.
    meta->settle();
    run.history = std::move(meta->history);
    run.foundersizes = std::move(meta->foundersizes);
    run.familysizes = std::move(*meta).get_familysizes();
  } catch (const std::bad_alloc&) {
    // Frees the records, those already moved into run included, to leave memory for building the
    // message.
    meta.reset();
    run.history = history_t();
    run.familysizes = familysizes_t();
    throw out_of_memory();
  }
  run.PIBD = 0;
  return run;
}

replicate_result simulate_replicate(const parameters& p, const switches& sw,
                                    const std::array<double, 3>& allee, int r, engine& rng,
                                    std::ostream* trace, progress& shown,
                                    const run_bounds& bounds) {
  if (trace) *trace << replicate_trace::simulation_number << r + 1 << '\n';
  const double propagule = p.propagule(r);
  if (trace) *trace << replicate_trace::founder_size << propagule << '\n';
  replicate_result result;
  // The conditioned chain takes the replicate counted from 1, hence r + 1, while where() adds the
  // 1 itself and is given r.
  result.run = p.conditioned ? conditioned_run(p, propagule, r + 1, rng, trace, bounds)
                             : metapopulation_run(p, allee, propagule, rng, trace, shown, bounds);
  const forward_run& run = result.run;
  result.start =
      make_row_start(run, finaldensity(run.history, p.capacities), prop_occupied(run.history));
  // When no deme has a sample, analysis stays empty, and run_replicate turns that into a row of
  // missing values.
  if (maximum(run.samplesizes) == 0) {
    if (trace) *trace << replicate_trace::no_samples << '\n';
    return result;
  }
  try {
    result.analysis = analyse_replicate(p, sw, run, rng, trace);
  } catch (const std::bad_alloc&) {
    // Two gene copies per sampled individual: samples {20, 15} give 70. The long long factor keeps
    // the product from overflowing int.
    long long copies = 0;
    for (int n : run.samplesizes) copies += 2LL * n;
    throw error(core_messages::out_of_memory(
                    replicate_messages::where(shown.set(), r) + ", generation " +
                        std::to_string(run.history.size() - 1) + " (the last record)",
                    replicate_messages::genealogy_grew(copies)),
                exit_status::stopped);
  }
  return result;
}

replicate_lines run_replicate(const parameters& p, const switches& sw,
                              const std::array<double, 3>& allee, int r, int statistics_columns,
                              engine& rng, std::ostream* trace, progress& shown,
                              const run_bounds& bounds, bool demography_all) {
  const replicate_result result = simulate_replicate(p, sw, allee, r, rng, trace, shown, bounds);
  const forward_run& run = result.run;
  replicate_lines lines;
  lines.founder = founder_line(run);
  if (sw.printdemography) lines.demography = demography_line(run.history);
  if (demography_all) {
    lines.demography_all = demography_all_line(run.history);
    lines.founder_all = founder_all_line(run);
  }
  // Both branches give as many values as the header has columns. Without a sample the genotype
  // line stays empty, and an empty line is not written.
  if (!result.analysis) {
    lines.row = missing_row(result.start, statistics_columns, p.numberofdemes);
  } else {
    const replicate_analysis& analysis = *result.analysis;
    lines.row =
        analysed_row(result.start, analysis.statistics, analysis.founder, statistics_columns);
    if (sw.printgenotypes) lines.genotypes = genotype_line(analysis.genotypes);
  }
  return lines;
}

void run_replicates(const parameters& p, const switches& sw, int statistics_columns, engine& rng,
                    result_files& files, std::ostream* trace, progress& shown,
                    const run_bounds& bounds, bool demography_all) {
  for (std::size_t s = 0; s < p.alleesets.size(); ++s) {
    for (int r = 0; r < p.replicates; ++r) {
      // A stop leaves the files with whole replicates only.
      stop_if_signalled();
      shown.replicate(static_cast<int>(s), r);
      // The lines are complete before any is written, so an exception during the simulation or
      // analysis leaves the files as the previous replicate left them.
      files.write_replicate(run_replicate(p, sw, p.alleesets[s], r, statistics_columns, rng, trace,
                                          shown, bounds, demography_all));
    }
  }
}

}  // namespace tarnwick
