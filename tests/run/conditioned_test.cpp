// The conditioned chain: its step rule, founder draw, PIBD recursion, draw
// counts, trace, and the condition file.
#include "parameters/condition_file.h"
#include "run/conditioned.h"

#include <gtest/gtest.h>

#include <boost/random/binomial_distribution.hpp>
#include <boost/random/uniform_real_distribution.hpp>
#include <fstream>
#include <sstream>

#include "core/error.h"
#include "tests/run/run_support.h"

namespace tarnwick {
namespace {

TEST(ConditionedStep, SmallestSizeWhoseCumulativeProbabilityReachesTheDraw) {
  const std::vector<double> row = {0.2, 0.5, 0.3};
  // The running sums of the row are 0.2, 0.7 and 1.0. A draw of 0.6 lies above 0.2 but not above
  // 0.7 and gives size 2; a draw of exactly 0.2 already reaches the first sum and gives size 1.
  const struct {
    double u;
    int k;
  } cases[] = {{0.6, 2}, {0.1, 1}, {0.2, 1}, {0.0, 1}, {0.75, 3}, {0.999, 3}};
  for (const auto& c : cases) EXPECT_EQ(conditioned_step(row, 3, c.u), c.k) << c.u;
  // A row summing to less than 1 ends at the target.
  EXPECT_EQ(conditioned_step({0.1, 0.1, 0.1}, 3, 0.5), 3);
}

// From size 2 straight to 3, from 3 to 4.
const table climbing = {{1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {0, 0, 0, 1}};

TEST(ConditionedChain, StopsAtTheStepBound) {
  const table stuck = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // size 1 stays 1
  engine rng(7);
  try {
    // The value 1.0 gives a founder size of 1, whose row leads only back to 1, so the last
    // argument, the bound of 1000 steps, is what ends the chain.
    conditioned_chain(stuck, 3, 500, 1.0, {1, 1}, 4, rng, nullptr, 1000);
    ADD_FAILURE() << "no stop";
  } catch (const error& e) {
    EXPECT_EQ(e.status(), exit_status::stopped);
    EXPECT_EQ(std::string(e.what()),
              "conditioned run, replicate 4: the chain did not reach the target state 3 in 1000 "
              "steps (the bound); its size is 1; raise the bound with --max-generations N, or "
              "check the condition file");
  }
}

TEST(ConditionedChain, FixedFounderClimbsToTheTarget) {
  engine rng(7);
  std::ostringstream trace;
  // Row N - 1 belongs to size N, and each row here puts its whole weight on one size. The path 2,
  // 3, 4 therefore holds for any seed.
  const forward_run run = conditioned_chain(climbing, 4, 500, 2.0, {3, 2}, 1, rng, &trace);
  // The first entry is the source alone. The founding generation adds deme 1 and the migration {0,
  // 1, 2}, two individuals from deme 0 to deme 1; later generations hold sizes only.
  const history_t expected = {{{500, 0}}, {{500, 2}, {0, 1, 2}}, {{500, 3}}, {{500, 4}}};
  EXPECT_EQ(run.history, expected);
  EXPECT_EQ(run.founder, 2);
  // 1/2 at size 2, then 1/3 + 1/2 * 2/3.
  EXPECT_DOUBLE_EQ(run.PIBD, 1.0 / 3 + 0.5 * (1 - 1.0 / 3));
  EXPECT_EQ(run.numberoftries, 0);
  EXPECT_TRUE(run.foundersizes.empty());
  EXPECT_EQ(run.samplesizes, (std::vector<int>{3, 2}));
  EXPECT_EQ(rng.outputs(), 2u);  // one uniform draw per step, no founder draw
  EXPECT_EQ(trace.str(),
            "founder size: 2\ntime : 1\ntime: 2, population size : 3\n"
            "time: 3, population size : 4\n");
}

TEST(ConditionedChain, BinomialFounderThenOneUniformDrawPerStep) {
  // Uniform rows: every size is equally likely next.
  const int target = 5;
  const table uniform_rows(target, std::vector<double>(target, 1.0 / target));
  for (std::uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
    engine rng(seed);
    // A second engine with the same seed replays the draws the chain should make. The order
    // matters, since the founder draw and the step draws come from one stream.
    engine oracle(seed);
    boost::random::binomial_distribution<int, double> founders(20, 0.1);
    boost::random::uniform_real_distribution<double> uniform(0.0, 1.0);
    int N = founders(oracle);
    // A binomial draw of 20 with probability 0.1 is 0 in about 12% of cases (0.9^20), so a seed
    // may land here, where the chain must throw instead of returning a run.
    if (N == 0) {
      EXPECT_THROW(conditioned_chain(uniform_rows, target, 20, 0.1, {1, 1}, 1, rng, nullptr),
                   error);
      continue;
    }
    const forward_run run =
        conditioned_chain(uniform_rows, target, 20, 0.1, {1, 1}, 1, rng, nullptr);
    std::vector<int> sizes = {N};
    double PIBD = 0;
    // A founder draw already at or above the target skips the loop, as in the chain, and leaves
    // PIBD at 0.
    while (N < target) {
      // PIBD is updated with the size before the step, so the target size itself never adds a
      // term.
      PIBD = 1.0 / N + PIBD * (1.0 - 1.0 / N);
      N = conditioned_step(uniform_rows[N - 1], target, uniform(oracle));
      sizes.push_back(N);
    }
    // The history is one longer than the sizes because its entry 0 is the source before founding;
    // hence t + 1 below, where [0][1] is the size of deme 1.
    ASSERT_EQ(run.history.size(), sizes.size() + 1) << seed;
    for (std::size_t t = 0; t < sizes.size(); ++t) EXPECT_EQ(run.history[t + 1][0][1], sizes[t]);
    // Exact equality holds only while the chain evaluates the formula in the same order as the
    // loop above; a rearranged but equivalent formula could differ in the last bits.
    EXPECT_EQ(run.PIBD, PIBD);
    EXPECT_EQ(rng.outputs(), oracle.outputs());
  }
}

TEST(ConditionedChain, FounderAtTheTargetTakesNoStep) {
  engine rng(1);
  // The founder size 6 lies beyond the target 4, and the matrix has no row for it, so the chain
  // must end before looking one up.
  const forward_run run = conditioned_chain(climbing, 4, 500, 6.0, {1, 1}, 1, rng, nullptr);
  EXPECT_EQ(run.history.size(), 2u);
  EXPECT_EQ(run.PIBD, 0);
  EXPECT_EQ(rng.outputs(), 0u);
}

TEST(ConditionedChain, NoFounderStopsTheRun) {
  // With a source of 500, a probability of 1e-12 means 5e-10 expected founders, so a positive
  // value ends in the same refusal as 0.
  for (double propagule : {0.0, 1e-12}) {
    engine rng(1);
    try {
      conditioned_chain(climbing, 4, 500, propagule, {1, 1}, 3, rng, nullptr);
      FAIL() << "a chain without founders went on";
    } catch (const error& e) {
      EXPECT_EQ(e.status(), exit_status::stopped);
      EXPECT_NE(std::string(e.what()).find("replicate 3: the founder size of deme 1 is 0"),
                std::string::npos)
          << e.what();
    }
  }
}

TEST(ConditionFile, ReadsTheMatrixAcrossLinesAndEchoesIt) {
  const testing::scratch folder;
  const std::string name = (folder / "cond.txt").string();
  // A 2 x 2 matrix takes the first four numbers whatever the line breaks, and the words after them
  // are not read as part of it.
  std::ofstream(name) << "0.2 0.8\n1\n0 trailing words\n";
  std::ostringstream echo;
  const table matrix = read_condition_matrix(name, 2);
  EXPECT_EQ(matrix, (table{{0.2, 0.8}, {1, 0}}));
  echo_condition_matrix(matrix, echo);
  EXPECT_EQ(echo.str(), "0.2 0.8 \n1 0 \n");

  try {
    // A 3 x 3 matrix needs nine numbers. The file has four, so the fifth, counted from 1, is the
    // first one missing.
    read_condition_matrix(name, 3);
    FAIL() << "a short condition file was accepted";
  } catch (const error& e) {
    EXPECT_EQ(e.status(), exit_status::usage);
    EXPECT_NE(std::string(e.what()).find("number 5 is missing"), std::string::npos) << e.what();
  }
  try {
    read_condition_matrix((folder / "none.txt").string(), 2);
    FAIL() << "a missing condition file was accepted";
  } catch (const error& e) {
    EXPECT_EQ(e.status(), exit_status::cannot_open);
  }
}

}  // namespace
}  // namespace tarnwick
