// Competing models: [model NAME] sections drawn in turn or by their
// probabilities, a model column, keys a model does not draw taken from its
// template, and templates whose output columns differ refused.
#include <gtest/gtest.h>

#include <map>

#include "reftable/simulation.h"
#include "tests/reftable/table_support.h"

namespace tarnwick::testing {
namespace {

// Tests tables whose priors file holds several [model NAME] sections, partly through the program
// and partly by calling the planning and drawing functions directly. One test follows six rows of
// two models taken in turn and then remakes the file of one row; one counts how often each model
// is drawn under given probabilities; one expects templates with different output columns to be
// refused. Each test first writes its templates and priors into its own scratch directory, because
// the priors name template files by relative path.
TEST(Models, InTurnWithTheirOwnTemplatesAndKeys) {
  scratch dir;
  write_text(dir / "t.txt", small_template());
  parameters g = small_parameters("tg");
  g.replicates = 1;
  // The offspring model and the capacities are the marks by which the file remade for row 2 is
  // recognised at the end.
  g.offspringmodel = 'g';
  g.capacities = {300, 40};
  write_text(dir / "g.txt", reftable::parameter_file_text(g, "model g template"));
  // Neither section gives a probability, so the models alternate. The first names no template and
  // uses t.txt from the command line.
  write_text(dir / "priors.txt",
             "[model poisson]\ngrowth_rate uniform 1.2 2\n"
             "[model geometric]\ntemplate g.txt\nmigration[0,1] uniform 0.01 0.1\n"
             "[derived]\nm2 = 2 * migration[0,1]\n");
  const run_result r = tarnwick_in(dir.path(), "--table priors.txt t.txt --simulations 6 --seed 4");
  ASSERT_EQ(r.status, 0) << r.err;
  const table_text t = parse_table(r.out);
  EXPECT_EQ(t.header[2], "model");
  EXPECT_EQ(t.header[3], "growth_rate");
  EXPECT_EQ(t.header[4], "migration[0,1]");
  EXPECT_EQ(t.header[5], "m2");
  EXPECT_NE(r.out.find("# template-sha256 geometric "), std::string::npos);
  ASSERT_EQ(t.rows.size(), 6u);
  // i counts from 0 but simulations from 1: i = 1 is simulation 2, a geometric one, which
  // --table-row 2 remakes below.
  for (std::size_t i = 0; i < 6; ++i) {
    const auto& row = t.rows[i];
    EXPECT_EQ(row[2], i % 2 == 0 ? "poisson" : "geometric");
    EXPECT_EQ(row.back(), "ok");
    if (i % 2 == 0) {
      EXPECT_EQ(row[4], "0.050000000000000003");  // the template's value
      EXPECT_EQ(row[5], "nan");                   // not declared by this model
    } else {
      EXPECT_EQ(row[3], "1.5");
      // Doubling a binary floating-point number is exact and the cells carry enough digits to
      // restore it, so equality needs no tolerance.
      EXPECT_EQ(std::stod(row[5]), 2 * std::stod(row[4]));
    }
  }
  // A geometric row's file is made from its own template.
  const run_result row = tarnwick_in(dir.path(), "--table-row 2 priors.txt t.txt --seed 4");
  EXPECT_NE(row.out.find("300 40 carrying capacities\n"), std::string::npos);
  EXPECT_NE(row.out.find("g offspring distribution\n"), std::string::npos);
}

TEST(Models, DrawnByTheirProbabilities) {
  scratch dir;
  write_text(dir / "t.txt", small_template());
  write_text(dir / "priors.txt",
             "[model a]\nprobability 0.2\ngrowth_rate uniform 1.2 2\n"
             "[model b]\nprobability 0.8\ngrowth_rate uniform 1.2 2\n");
  const reftable::table_plan plan = reftable::prepare_table(
      (dir / "priors.txt").string(), (dir / "t.txt").string(), switches{}, 8, "test");
  std::map<std::string, int> count;
  const int n = 4000;
  for (int id = 1; id <= n; ++id) count[reftable::draw_simulation(plan, id).cells[0]] += 1;
  // Binomial(4000, 0.2): sd 25.3; 5 sd either side.
  EXPECT_NEAR(count["a"], 800, 127);
  // A draw that named any other model would leave this sum short of 4000.
  EXPECT_EQ(count["a"] + count["b"], n);
}

TEST(Models, TemplatesWithOtherOutputColumnsAreRefused) {
  scratch dir;
  write_text(dir / "t.txt", small_template());
  parameters two = small_parameters("t2");
  two.replicates = 1;
  two.numberofchromosomes = 2;
  // Two loci on each chromosome leave one gap between neighbours, hence one recombination rate in
  // each list below.
  two.lociperchromosome = {2, 2};
  two.recombinationrates = {{0.01}, {0.01}};
  write_text(dir / "two.txt", reftable::parameter_file_text(two, "two chromosomes"));
  write_text(dir / "priors.txt",
             "[model one]\ngrowth_rate uniform 1.2 2\n[model two]\ntemplate two.txt\n"
             "growth_rate uniform 1.2 2\n");
  const run_result r = tarnwick_in(dir.path(), "--table priors.txt t.txt --simulations 2 --seed 4");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "the templates of models one and two give different output columns; the models of "
            "one table must share them\n");
}

}  // namespace
}  // namespace tarnwick::testing
