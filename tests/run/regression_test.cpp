// One small fixed-seed run per mutation model, compared byte for byte with the
// files kept under fixtures/regression. After a deliberate change of output,
// rerun with TARNWICK_UPDATE_FIXTURES=1 to rewrite them, and check the diff.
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

TEST(Regression, OneFixedSeedRunPerMutationModel) {
  const testing::scratch folder;
  const std::string fixtures = std::string(TARNWICK_SOURCE_DIR) + "/tests/run/fixtures/regression/";
  const bool update = std::getenv("TARNWICK_UPDATE_FIXTURES") != nullptr;
  switches sw;
  sw.printallstats = true;
  sw.printpwFST = true;
  sw.printgenotypes = true;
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

}  // namespace
}  // namespace tarnwick
