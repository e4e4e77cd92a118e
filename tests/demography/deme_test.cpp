// One deme's step: arrival, extinction, emigration, the source deme's
// one-time founding, and the draws each phase takes. The letter 'z' (outside
// the table) makes reproduction a no-op, so sizes are known exactly.
#include "demography/deme.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.h"
#include "demes.h"

namespace tarnwick {
namespace {

using testing::deme_setup;

deme_setup still(int id, double size, std::vector<double> probs, double propagule = 1) {
  deme_setup s;
  s.id = id;
  s.size = size;
  s.offspringmodel = 'z';
  s.migrationprobs = std::move(probs);
  s.propagule = propagule;
  return s;
}

TEST(DemeStepTest, EmptyDemeDrawsNothing) {
  engine rng(3u);
  deme d = still(2, 0, {1, 1, 0, 1}).build();
  EXPECT_EQ(d.next_gen(0, false, rng), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(rng.outputs(), 0u);
  ASSERT_EQ(d.familysizes.size(), 1u);
  EXPECT_TRUE(d.familysizes[0].empty());
}

TEST(DemeStepTest, ExtinctDemeDrawsOnlyItsExtinctionUniform) {
  engine rng(3u);
  deme_setup s = still(1, 5, {1, 0, 1}, 2);
  s.offspringmodel = 'p';
  s.extinctionprob = 1.0;
  deme d = s.build();
  EXPECT_EQ(d.next_gen(3, false, rng), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(rng.outputs(), 1u);
  EXPECT_EQ(d.size, 0);
  ASSERT_EQ(d.familysizes.size(), 1u);
  EXPECT_TRUE(d.familysizes[0].empty());
}

TEST(DemeStepTest, ImmigrantsJoinAndOneUniformPerDestination) {
  engine rng(3u);
  deme d = still(1, 0, {0, 0, 0, 0, 0}).build();
  // Extinction uniform plus one per destination, the deme's own included.
  EXPECT_EQ(d.next_gen(4, false, rng), (std::vector<int>{0, 4, 0, 0, 0}));
  EXPECT_EQ(rng.outputs(), 1u + 5u);
}

TEST(DemeStepTest, FixedPropagulesAreCappedByTheDeme) {
  struct row {
    const char* name;
    deme_setup setup;
    std::vector<int> outflow;
    std::uint64_t outputs;
  };
  const row cases[] = {
      // 2.7 sends min(2, N); emptied part-way, later destinations get 0 but are drawn for.
      {"deme emptied part-way", still(1, 3, {1, 0, 1, 1}, 2.7), {2, 0, 1, 0}, 1 + 4},
      {"propagule 1 is one individual", still(2, 10, {1, 1, 0}, 1), {1, 1, 8}, 1 + 3},
      {"larger than the deme", still(3, 4, {0, 0, 1, 0}, 10), {0, 0, 4, 0}, 1 + 4},
      // The source deme never loses what it sends.
      {"source deme", still(0, 3, {0, 1, 1}, 10), {3, 3, 3}, 3},
  };
  for (const row& c : cases) {
    engine rng(11u);
    deme d = c.setup.build();
    EXPECT_EQ(d.next_gen(0, true, rng), c.outflow) << c.name;
    EXPECT_EQ(rng.outputs(), c.outputs) << c.name;
  }
}

TEST(DemeStepTest, SourceDemeKeepsItsSizeAndFoundsEachDemeOnce) {
  engine rng(3u);
  deme source = still(0, 100, {0, 1, 1}, 5).build();
  EXPECT_EQ(source.next_gen(10, false, rng), (std::vector<int>{100, 5, 5}));
  EXPECT_EQ(source.migrationprobs, (std::vector<double>{0, 0, 0}));
  for (int gen = 0; gen < 3; ++gen) {
    const auto before = rng.outputs();
    EXPECT_EQ(source.next_gen(10, false, rng), (std::vector<int>{100, 0, 0}));
    EXPECT_EQ(rng.outputs() - before, 3u);  // still one uniform per destination
  }
  EXPECT_EQ(source.size, 100);
  EXPECT_TRUE(source.familysizes.empty());

  // With multiple migrations it sends every time.
  deme again = still(0, 100, {0, 1, 1}, 5).build();
  for (int gen = 0; gen < 3; ++gen) {
    EXPECT_EQ(again.next_gen(0, true, rng), (std::vector<int>{100, 5, 5}));
  }
  // Another deme keeps its probabilities after sending.
  deme other = still(1, 100, {1, 0, 1}, 5).build();
  other.next_gen(0, false, rng);
  EXPECT_EQ(other.migrationprobs, (std::vector<double>{1, 0, 1}));
}

TEST(DemeStepTest, EmptyBinomialPropaguleDoesNotCloseTheRoute) {
  engine rng(3u);
  deme source = still(0, 100, {0, 1}, 0.0).build();
  EXPECT_EQ(source.next_gen(0, false, rng), (std::vector<int>{100, 0}));
  EXPECT_EQ(source.migrationprobs[1], 1);
}

TEST(DemeStepTest, BinomialPropagulesLeaveTheDeme) {
  engine rng(21u);
  long sent = 0;
  const int steps = 400;
  for (int rep = 0; rep < steps; ++rep) {
    deme d = still(1, 40, {1, 0, 1}, 0.5).build();
    const std::vector<int> outflow = d.next_gen(0, false, rng);
    EXPECT_EQ(outflow[0] + outflow[1] + outflow[2], 40);
    EXPECT_EQ(outflow[1], d.size);
    sent += outflow[0];
  }
  // The first propagule is Binomial(40, 0.5): mean 20, sd sqrt(10).
  EXPECT_NEAR(static_cast<double>(sent) / steps, 20, 5 * std::sqrt(10.0 / steps));
}

TEST(DemeStepTest, BadProportionPropaguleStops) {
  for (double propagule : {-0.5, std::nan("")}) {
    engine rng(3u);
    deme d = still(2, 10, {1, 0, 0}, propagule).build();
    try {
      d.next_gen(0, false, rng);
      ADD_FAILURE() << "no stop for propagule " << propagule;
    } catch (const error& e) {
      EXPECT_EQ(e.status(), exit_status::stopped);
      EXPECT_NE(std::string(e.what()).find("stopped in deme 2: binomial probability propagule = "),
                std::string::npos)
          << e.what();
      EXPECT_NE(std::string(e.what()).find("of a proportion-sized propagule is outside [0, 1]"),
                std::string::npos)
          << e.what();
    }
  }
}

}  // namespace
}  // namespace tarnwick
