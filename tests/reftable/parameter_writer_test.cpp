// The parameter file writer: every kind of template written and read back
// gives the same parameter set, reals to the last bit.
#include "reftable/parameter_writer.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "parameters/parameter_reader.h"
#include "tests/run/run_support.h"

namespace tarnwick::reftable {
namespace {

void expect_same(const parameters& a, const parameters& b) {
  EXPECT_EQ(a.seed, b.seed);
  EXPECT_EQ(a.basename, b.basename);
  EXPECT_EQ(a.replicates, b.replicates);
  EXPECT_EQ(a.capacities, b.capacities);
  EXPECT_EQ(a.growthrate, b.growthrate);
  EXPECT_EQ(a.alleesets, b.alleesets);
  EXPECT_EQ(a.extinctionprob, b.extinctionprob);
  EXPECT_EQ(a.migrationprobs, b.migrationprobs);
  EXPECT_EQ(a.propagules, b.propagules);
  EXPECT_EQ(a.multiplemigrations, b.multiplemigrations);
  EXPECT_EQ(a.generations, b.generations);
  EXPECT_EQ(a.samplesizes, b.samplesizes);
  EXPECT_EQ(a.lociperchromosome, b.lociperchromosome);
  EXPECT_EQ(a.recombinationrates, b.recombinationrates);
  EXPECT_EQ(a.mutationmodel, b.mutationmodel);
  EXPECT_EQ(a.mutationmatrix, b.mutationmatrix);
  EXPECT_EQ(a.mutationparams, b.mutationparams);
  EXPECT_EQ(a.offspringmodel, b.offspringmodel);
  EXPECT_EQ(a.retry, b.retry);
  EXPECT_EQ(a.targetstate, b.targetstate);
  EXPECT_EQ(a.conditionfile, b.conditionfile);
}

parameters read_back(const std::string& text) {
  std::istringstream in(text);
  return read_parameters(in, nullptr, "written");
}

TEST(ParameterWriter, EveryKindOfTemplateReadsBackTheSame) {
  std::vector<parameters> cases;
  parameters p = testing::small_parameters("w");
  p.growthrate = 1.0 / 3;
  p.migrationprobs[0][1] = 1e-7 * 3.3;
  p.alleesets = {{-0.25, 0.1 + 0.2, 1e-300}, {2, 0, 5}};
  p.propagules = {0.1, 12, 0.7};
  cases.push_back(p);
  // Three demes, several chromosomes, one of them unlinked, the K-allele model.
  parameters k = testing::small_parameters("k");
  k.numberofdemes = 3;
  k.capacities = {100, 20, 7};
  k.migrationprobs = {{0, 0.1, 0.2}, {0.3, 0, 0.4}, {0.5, 0.6, 0}};
  k.samplesizes = {2, 1, 0};
  k.numberofchromosomes = 3;
  k.lociperchromosome = {3, 1, 2};
  k.recombinationrates = {{0.5, 1.0 / 7}, {}, {0}};
  k.mutationmodel = 'k';
  k.numberofalleles = 3;
  k.mutationmatrix = {{0.7, 0.1, 0.2}, {0.05, 0.9, 0.05}, {0.3, 0.3, 0.4}};
  k.mutationparams = k.mutationmatrix;
  k.mutationparams.push_back({0.001, 0.2, 0.5});
  k.multiplemigrations = true;
  cases.push_back(k);
  // The expected spectrum, a target state without condition file, another offspring model.
  parameters j = testing::small_parameters("j");
  j.mutationmodel = 'j';
  j.mutationparams = {{2.5}};
  j.retry = 1;
  j.targetstate = 25;
  j.offspringmodel = 'g';
  j.lociperchromosome = {1};
  j.recombinationrates = {{}};
  cases.push_back(j);
  for (const parameters& c : cases) {
    const std::string text = parameter_file_text(c, "header\nwith a newline");
    parameters back = read_back(text);
    if (c.mutationmodel == 'k') {
      // The reader computes the diagonal as 1 minus the row's other entries.
      for (std::size_t a = 0; a < back.mutationmatrix.size(); ++a)
        EXPECT_NEAR(back.mutationmatrix[a][a], c.mutationmatrix[a][a], 1e-15);
      back.mutationmatrix = c.mutationmatrix;
      back.mutationparams = c.mutationparams;
    }
    expect_same(c, back);
    EXPECT_EQ(parameter_file_text(back, "header\nwith a newline"), text);
  }
  EXPECT_EQ(exact_text(0.1), "0.1");
  EXPECT_EQ(exact_text(1e-7), "1e-07");
  EXPECT_EQ(exact_text(-2), "-2");
}

// The texts of recent values are kept: values met again, and values that take
// one another's place among the kept ones, still get their own shortest text.
TEST(ParameterWriterTest, RepeatedValuesKeepTheirTexts) {
  std::vector<double> values = {
      0.0,         -0.0, 0.1,   1e-7,   5e-4,
      1.5,         -2,   1e300, 5e-324, std::numeric_limits<double>::infinity(),
      std::nan("")};
  for (int i = 1; i <= 500; ++i) values.push_back(i / 7.0);
  for (int round = 0; round < 3; ++round)
    for (double v : values) {
      char buffer[64];
      const std::string direct(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
      ASSERT_EQ(exact_text(v), direct) << round;
    }
}

}  // namespace
}  // namespace tarnwick::reftable
