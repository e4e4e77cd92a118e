// Small fixed-seed runs compared byte for byte with the files kept under
// fixtures/regression: one per mutation model, and one per offspring model
// with three demes and unequal sample sizes. A fixture changes only with a
// change of the described behaviour (a draw order, a column, a formula),
// named in the commit that changes it. TARNWICK_UPDATE_FIXTURES=1 rewrites
// them for such a commit; a difference that no such change explains is a
// fault to find, never a fixture to rewrite.
// Checked by hand against the genotype file when the fixtures were made
// (model 's', replicate 2): every per-locus num_alleles, H and Var value, the
// haplotype counts, the sixteen summary values, lastzero and tau against the
// demography file, finaldensity 3/30; 'k' states all lie in 1..3.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "run/run.h"
#include "tests/run/run_support.h"

namespace tarnwick {
namespace {

parameters fixture_parameters(char model, const std::string& base) {
  parameters p = testing::small_parameters(base);
  p.seed = 77;
  p.capacities = {100, 30};
  p.growthrate = 0.5;
  p.retry = 1;  // both demes sampled
  p.generations = 10;
  p.samplesizes = {2, 2};
  p.recombinationrates = {{0.1}};
  p.offspringmodel = 'g';
  p.mutationmodel = model;
  p.mutationparams = {{0.05, 0.5, 0.3}};  // 'a' always steps with 0.5
  if (model == 'k') {
    p.numberofalleles = 3;
    p.mutationmatrix = {{0.98, 0.01, 0.01}, {0.02, 0.97, 0.01}, {0.005, 0.005, 0.99}};
    p.mutationparams = p.mutationmatrix;
    p.mutationparams.push_back({0.05, 0.5, 0.3});
  }
  if (model == 'j') {
    p.samplesizes = {1, 1};
    p.mutationparams = {{0.01}};
  }
  return p;
}

std::string fixture_folder() {
  return std::string(TARNWICK_SOURCE_DIR) + "/tests/run/fixtures/regression/";
}

// Every column and file the fixtures hold.
switches every_output() {
  switches sw;
  sw.printallstats = true;
  sw.printpwFST = true;
  sw.printgenotypes = true;
  return sw;
}

TEST(Regression, OneFixedSeedRunPerMutationModel) {
  const testing::scratch folder;
  const std::string fixtures = fixture_folder();
  const bool update = std::getenv("TARNWICK_UPDATE_FIXTURES") != nullptr;
  const switches sw = every_output();
  for (char model : {'s', 'a', 'k', 'j'}) {
    const parameters p = fixture_parameters(model, (folder / std::string(1, model)).string());
    engine rng(p.seed);
    std::ostringstream out, err;
    ASSERT_EQ(run(p, sw, rng, run_setup{}, out, err), 0) << model << err.str();
    for (const char* suffix : testing::result_suffixes) {
      const std::string expected = fixtures + std::string(1, model) + suffix;
      const std::string actual = testing::read_file(p.basename + suffix);
      if (update) std::ofstream(expected, std::ios::binary) << actual;
      EXPECT_EQ(actual, testing::read_file(expected)) << model << suffix;
    }
  }
}

// Three demes (so that skewness across demes is defined) with samples of 4, 2
// and 3 individuals (so that a swapped pair of sample sizes in a pairwise
// FST shows), under each of the fourteen offspring models.
parameters three_deme_parameters(char offspring, const std::string& base) {
  parameters p = testing::small_parameters(base);
  p.seed = 4321;
  p.replicates = 2;
  p.numberofdemes = 3;
  p.capacities = {200, 40, 30};
  p.growthrate = 0.1;  // keeps m/4 of 'c' below 1 at N = 7
  p.alleesets = {{0.05, 0.2, 0.05}};
  p.migrationprobs = {{0, 0.5, 0.5}, {0, 0, 0.1}, {0, 0.1, 0}};
  p.propagules = {8};
  p.generations = 12;
  p.samplesizes = {4, 2, 3};
  p.lociperchromosome = {3};
  p.recombinationrates = {{0.1, 0.3}};
  p.mutationparams = {{0.02, 0.3, 0.5}};
  p.offspringmodel = offspring;
  p.retry = 2;  // all three demes sampled
  return p;
}

TEST(Regression, EveryOffspringModelWithThreeDemesAndUnequalSamples) {
  const testing::scratch folder;
  const std::string fixtures = fixture_folder();
  const bool update = std::getenv("TARNWICK_UPDATE_FIXTURES") != nullptr;
  const switches sw = every_output();
  // One fixture per result file; a section per model, headed by its letter.
  std::string actual[4];
  for (char model : std::string("xpgqteifbcdhnm")) {
    const parameters p = three_deme_parameters(model, (folder / std::string(1, model)).string());
    engine rng(p.seed);
    std::ostringstream out, err;
    ASSERT_EQ(run(p, sw, rng, run_setup{}, out, err), 0) << model << err.str();
    for (int f = 0; f < 4; ++f)
      actual[f] += std::string("== offspring model ") + model + " ==\n" +
                   testing::read_file(p.basename + testing::result_suffixes[f]);
  }
  for (int f = 0; f < 4; ++f) {
    const std::string expected = fixtures + "offspring" + testing::result_suffixes[f];
    if (update) std::ofstream(expected, std::ios::binary) << actual[f];
    EXPECT_EQ(actual[f], testing::read_file(expected)) << testing::result_suffixes[f];
  }
}

}  // namespace
}  // namespace tarnwick
