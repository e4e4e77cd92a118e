// Whole runs that reach values beyond the range of 32-bit numbers at once: a
// source of 2,000,000,000 without a recorded generation (times after the
// records near 10^10) and a step probability of 1e-10 (single multi-step
// mutations beyond 2^31).
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "run/run.h"
#include "tests/run/run_support.h"

namespace tarnwick {
namespace {

using testing::fields;
using testing::lines_of;
using testing::read_file;

TEST(LargeValues, HugeSourceAndHugeStepsRunAndPrintTheirStates) {
  const testing::scratch folder;
  parameters p = testing::small_parameters((folder / "huge").string());
  p.replicates = 3;
  p.capacities = {2000000000, 30};
  p.generations = 0;
  p.samplesizes = {5, 0};
  p.mutationparams = {{1e-9, 1.0, 1e-10}};
  switches sw;
  sw.printgenotypes = true;
  sw.printallstats = true;
  engine rng(p.seed);
  std::ostringstream out, err;
  run_setup setup;
  setup.version = "test";
  ASSERT_EQ(run(p, sw, rng, setup, out, err), 0) << err.str();
  EXPECT_EQ(err.str(), "");

  const auto genotypes = lines_of(read_file(p.basename + "_Gfile.txt"));
  ASSERT_EQ(genotypes.size(), 3u);
  int beyond = 0;
  for (const std::string& line : genotypes)
    for (const std::string& state : fields(line))
      beyond += std::llabs(std::stoll(state)) > 0x7fffffffLL;
  EXPECT_GT(beyond, 0);
  // Every statistics value of a row is a number (no wrapped moment turned
  // into nan or inf); "nan" only where a statistic is undefined.
  const auto output = lines_of(read_file(p.basename + "_output.txt"));
  ASSERT_EQ(output.size(), 4u);
  for (std::size_t r = 1; r < output.size(); ++r)
    for (const std::string& value : fields(output[r]))
      EXPECT_EQ(value.find("inf"), std::string::npos) << output[r];
}

}  // namespace
}  // namespace tarnwick
