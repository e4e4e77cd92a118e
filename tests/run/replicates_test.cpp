// The attempt loop's acceptance rule, the forward runs it repeats, and the
// replicate loop over Allee sets with its propagule values.
#include "run/replicates.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "core/error.h"
#include "tests/run/run_support.h"

namespace tarnwick {
namespace {

using testing::lines_of;
using testing::read_file;
using testing::small_parameters;

TEST(AcceptAttempt, SamplableDemesTargetAndRetry) {
  const struct {
    std::vector<int> finalsizes, samples;
    int target, retry;
    bool accepted;
    std::vector<int> working;
  } cases[] = {
      // Deme 1 too small for its sample: only deme 0 can be sampled.
      {{100, 7}, {5, 10}, 0, 0, true, {5, 0}},
      {{100, 7}, {5, 10}, 0, 1, false, {5, 0}},
      {{100, 12}, {5, 10}, 0, 1, true, {5, 10}},
      // Below the target: rejected whatever the samples.
      {{100, 12}, {5, 10}, 20, 0, false, {5, 10}},
      {{100, 25}, {5, 10}, 20, 1, true, {5, 10}},
      // A deme without sample always counts as samplable.
      {{100, 0, 8}, {5, 0, 10}, 0, 1, true, {5, 0, 0}},
      {{100, 0, 8}, {5, 0, 10}, 0, 2, false, {5, 0, 0}},
  };
  for (const auto& c : cases) {
    std::vector<int> working = c.samples;
    EXPECT_EQ(accept_attempt(c.finalsizes, working, c.target, c.retry), c.accepted)
        << c.finalsizes[1] << " " << c.target << " " << c.retry;
    EXPECT_EQ(working, c.working);
  }
}

TEST(MetapopulationRun, RetriesUntilBothDemesHoldTheirSample) {
  parameters p = small_parameters("x");
  p.retry = 1;
  p.samplesizes = {3, 25};  // deme 1 (capacity 30) often ends below 25
  p.generations = 6;
  int retried = 0;
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    engine rng(seed);
    progress silent(nullptr, 1, 1);
    const forward_run run = metapopulation_run(p, p.alleesets[0], 0.1, rng, nullptr, silent);
    EXPECT_GE(run.history.back()[0][1], 25);
    EXPECT_EQ(run.samplesizes, p.samplesizes);
    EXPECT_EQ(run.history.size(), 7u);  // fixed length: the initial record and six generations
    EXPECT_EQ(run.foundersizes.size(), 6u);
    retried += run.numberoftries > 1;
  }
  EXPECT_GT(retried, 0);  // the rule was exercised, not only passed at the first attempt
}

// A replicate that is never accepted, and an attempt that never ends, stop
// at their bounds with status 3, naming the replicate, the bound and what was
// seen; low bounds keep each case short.
TEST(MetapopulationRun, StopsAtItsBounds) {
  struct row {
    const char* what;
    std::function<void(parameters&)> change;
    run_bounds bounds;
    std::vector<std::string> fragments;
  };
  const std::vector<row> rows = {
      {"a sample deme 1 never holds",
       [](parameters& p) {
         p.samplesizes = {3, 100};  // capacity 30
         p.retry = 1;
       },
       {200, 1000},
       {"Allee set 1, replicate 3: no attempt was accepted in 200 attempts (the bound): deme 1 "
        "was founded in ",
        " of 200 attempts; at most 1 deme could supply the full sample, more than 1 are needed; "
        "raise the bound with --max-attempts N, or change the settings"}},
      {"a target deme 1 never reaches and stays below",
       [](parameters& p) { p.targetstate = 500; },
       {1000, 300},
       {"Allee set 1, replicate 3, attempt ",
        ": deme 1 neither reached the target state 500 nor died out in 300 generations (the "
        "bound); its size is ",
        "; raise the bound with --max-generations N"}},
      {"a target of a deme that dies out",
       [](parameters& p) {
         p.targetstate = 500;
         p.extinctionprob = 0.5;
       },
       {50, 100000},
       {"no attempt was accepted in 50 attempts (the bound): deme 1 was founded in ",
        "; deme 1 ended with at most ", " individuals (target 500)"}},
  };
  for (const row& r : rows) {
    parameters p = small_parameters("x");
    r.change(p);
    engine rng(7);
    progress shown(nullptr, 1, 5);
    shown.replicate(0, 2);
    try {
      metapopulation_run(p, p.alleesets[0], 0.1, rng, nullptr, shown, r.bounds);
      ADD_FAILURE() << r.what << ": no stop";
    } catch (const error& e) {
      EXPECT_EQ(e.status(), exit_status::stopped) << r.what;
      for (const std::string& f : r.fragments)
        EXPECT_NE(std::string(e.what()).find(f), std::string::npos) << r.what << "\n" << e.what();
    }
  }
}

TEST(MetapopulationRun, RunToTargetStopsAtTheTarget) {
  parameters p = small_parameters("x");
  p.targetstate = 20;
  p.offspringmodel = 'g';
  for (std::uint32_t seed = 1; seed <= 10; ++seed) {
    engine rng(seed);
    progress silent(nullptr, 1, 1);
    std::ostringstream trace;
    const forward_run run = metapopulation_run(p, p.alleesets[0], 0.1, rng, &trace, silent);
    const history_t& h = run.history;
    EXPECT_GE(h.back()[0][1], 20);
    for (std::size_t t = 1; t + 1 < h.size(); ++t) {
      EXPECT_GT(h[t][0][1], 0);
      EXPECT_LT(h[t][0][1], 20);
    }
    // Deme 1's families of the accepted attempt are the trace's last lines.
    const auto lines = lines_of(trace.str());
    ASSERT_FALSE(lines.empty());
    const std::size_t g = run.familysizes[1].size() - 1;
    std::string last = "time " + std::to_string(g) + ", family sizes: ";
    for (int f : run.familysizes[1][g]) last += std::to_string(f) + " ";
    EXPECT_EQ(lines.back(), last);
  }
}

TEST(ReplicateLoop, PropaguleValuesPerReplicateRestartWithEveryAlleeSet) {
  const testing::scratch folder;
  parameters p = small_parameters((folder / "c").string());
  p.alleesets = {{0.1, 0.5, 0}, {0.2, 0.5, 0}};
  p.replicates = 4;
  p.propagules = {2, 3, 5};
  p.samplesizes = {0, 0};  // no analysis: the rows are missing values
  p.targetstate = 4;
  p.conditionfile = (folder / "cond.txt").string();
  p.conditioned = true;
  std::ofstream(p.conditionfile) << "1 0 0 0\n0 0 1 0\n0 0 0 1\n0 0 0 1\n";

  engine rng(3);
  std::ostringstream trace;
  progress silent(nullptr, 2, 4);
  {
    result_files files(p.basename);
    run_replicates(p, switches{}, 16, rng, files, &trace, silent);
    EXPECT_EQ(files.replicates_written(), 8);
  }
  EXPECT_EQ(read_file(p.basename + "_founder.txt"), "2\n3\n5\n5\n2\n3\n5\n5\n");
  // Sizes 2 -> 3 -> 4, 3 -> 4, and 5 at once.
  EXPECT_EQ(read_file(p.basename + "_Dfile.txt"),
            "0 2 3 4 \n0 3 4 \n0 5 \n0 5 \n0 2 3 4 \n0 3 4 \n0 5 \n0 5 \n");
  const auto rows = lines_of(read_file(p.basename + "_output.txt"));
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows[0].rfind("200 4 0 0 4 0 0.133333 1 0.666667 nan ", 0), 0u) << rows[0];
  std::string numbers;
  for (const std::string& line : lines_of(trace.str()))
    if (line.rfind("simulation number ", 0) == 0) numbers += line.substr(18) + " ";
  EXPECT_EQ(numbers, "1 2 3 4 1 2 3 4 ");
  // The condition file is read again for every replicate.
  EXPECT_NE(trace.str().find("simulation number 3\nfounder size: 5\n1 0 0 0 \n0 0 1 0 \n"
                             "0 0 0 1 \n0 0 0 1 \nfounder size: 5\ntime : 1\n"
                             "No samples can be taken.\nsimulation number 4\n"),
            std::string::npos)
      << trace.str();
  EXPECT_EQ(rng.outputs(), 6u);  // three chain steps per Allee set
}

}  // namespace
}  // namespace tarnwick
