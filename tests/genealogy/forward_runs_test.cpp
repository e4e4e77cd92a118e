// Trees built from real forward runs under every offspring model: the tree
// invariants after every build, and the same bytes for the same seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <thread>

#include "core/error.h"
#include "demography/metapopulation.h"
#include "genealogy/genealogy.h"
#include "verify.h"

namespace tarnwick {
namespace {

struct forward_run {
  history_t history;
  familysizes_t familysizes;
};

// Three demes, the source of 200 sending fixed propagules of 8; no migrants
// go back into the source.
forward_run run_forward(char model, int generations, engine& rng) {
  const std::vector<std::vector<double>> migration{
      {0.0, 0.4, 0.2}, {0.0, 0.0, 0.1}, {0.0, 0.1, 0.0}};
  metapopulation m(3, {200, 0, 0}, {200, 60, 60}, 1.5, 0.0, 1.0, 0.05, 0.02, migration, 8.0, model);
  for (int t = 0; t < generations; ++t) m.next_gen(false, rng);
  return {m.history, m.get_familysizes()};
}

std::vector<int> sample_of(const history_t& history) {
  std::vector<int> sample;
  for (int size : history.back()[0]) sample.push_back(std::min(2, size));
  return sample;
}

TEST(ForwardRuns, TreeInvariantsUnderEveryOffspringModel) {
  const std::vector<double> rates{0.1, 0.5, 0.0};
  int migrants = 0;
  int coalesced_in_records = 0;
  for (char model : {'p', 'x', 'g', 'f', 'b', 'e', 't', 'n', 'c', 'd', 'h', 'i', 'm', 'q'}) {
    int traced = 0;
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
      engine rng(seed);
      forward_run run;
      try {
        run = run_forward(model, 25, rng);
      } catch (const error&) {
        continue;  // 'b', 'c', 'd' can leave their binomial domain in small demes
      }
      ++traced;
      const std::vector<int> sample = sample_of(run.history);
      genealogy g(sample, 4, model);
      g.build(run.history, rates, run.familysizes, rng);
      ASSERT_EQ(testing::verify(g, sample), "") << model << " seed " << seed;
      for (const auto& records : g.migrationrecords) migrants += static_cast<int>(records.size());
      for (const auto& tree : g.trees)
        for (const node& n : tree)
          if (!n.children.empty() && n.time <= 25) ++coalesced_in_records;
    }
    EXPECT_GE(traced, 4) << model;
  }
  // The runs exercise both halves of the pass.
  EXPECT_GT(migrants, 0);
  EXPECT_GT(coalesced_in_records, 0);
}

// Also across the lists a thread keeps from one genealogy for the next: the
// first text is made on a thread of its own, with none kept yet; the others
// here, after genealogies of more loci and other models.
TEST(ForwardRuns, SameSeedSameBytes) {
  for (char model : {'p', 'g', 'f'}) {
    auto make = [model] {
      engine rng(99);
      const forward_run run = run_forward(model, 20, rng);
      std::ostringstream trace;
      genealogy g(sample_of(run.history), 3, model, &trace);
      g.build(run.history, {0.3, 0.3}, run.familysizes, rng);
      g.print(trace);
      trace << rng.outputs();
      return trace.str();
    };
    std::string text[3];
    std::thread fresh([&] { text[0] = make(); });
    fresh.join();
    for (std::size_t k = 1; k < 3; ++k) {
      engine other(5 + static_cast<std::uint32_t>(k));
      const forward_run run = run_forward('g', 20, other);
      genealogy g(sample_of(run.history), 12, 'g');
      g.build(run.history, std::vector<double>(11, 0.2), run.familysizes, other);
      text[k] = make();
    }
    EXPECT_EQ(text[0], text[1]) << model;
    EXPECT_EQ(text[0], text[2]) << model;
    EXPECT_NE(text[0].find("Genealogy for locus 2:"), std::string::npos);
  }
}

}  // namespace
}  // namespace tarnwick
