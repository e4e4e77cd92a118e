// The prior file reader: what it accepts, and every kind of line it refuses
// with the line's number.
#include "reftable/prior_file.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "reftable/prior_check.h"
#include "tests/run/run_support.h"

namespace tarnwick::reftable {
namespace {

// The input has no [model] line, so everything lands in a single entry of f.models. Priors stand
// before the first section header, and each header then sends the lines below it to the conditions
// or the derived values.
TEST(PriorFile, ReadsPriorsSectionsAndEveryNumberForm) {
  const prior_file f = parse_prior_file(
      "# a study\n"
      "growth_rate uniform -2 1e1   # negative and scientific bounds\n"
      "mutation_rate loguniform 1e-7 +1E-3\n"
      "capacity[1] intuniform 10 capacity[0]\n"
      "offspring_model choice p g\n"
      "migration[0,1] normal 0.1 .05 0 inf\n"
      "[conditions]\n"
      "growth_rate*2 >= -1\n"
      "[derived]\n"
      "theta = 4 * capacity[1] * mutation_rate\n"
      "ratio = theta / (1 + growth_rate^2)\n",
      "p.txt");
  ASSERT_EQ(f.models.size(), 1u);
  const model& m = f.models[0];
  ASSERT_EQ(m.priors.size(), 5u);
  EXPECT_EQ(m.priors[0].k.name, "growth_rate");
  EXPECT_EQ(m.priors[0].line, 2);
  // Stands in for the lookup of names. The bounds evaluated with it are plain numbers, so its 0.0
  // must not show up in a result.
  const auto none = [](const std::string&) { return 0.0; };
  EXPECT_EQ(m.priors[0].d.arguments[0].evaluate(none), -2);
  EXPECT_EQ(m.priors[0].d.arguments[1].evaluate(none), 10);
  EXPECT_EQ(m.priors[1].d.arguments[0].evaluate(none), 1e-7);
  // A bound that names another key is kept as an expression and not resolved while parsing. Here
  // capacity[0] is not even drawn in the text, and the parser still accepts it.
  EXPECT_EQ(m.priors[2].d.arguments[1].names(), std::vector<std::string>{"capacity[0]"});
  EXPECT_EQ(m.priors[3].d.choices[1].letter, 'g');
  // The long form of normal, with mean, deviation and two limits; inf counts as a number here, and
  // .05 needs no leading zero.
  EXPECT_EQ(m.priors[4].d.arguments.size(), 4u);
  ASSERT_EQ(m.conditions.size(), 1u);
  EXPECT_EQ(m.conditions[0].op, ">=");
  ASSERT_EQ(m.derived.size(), 2u);
  // With theta at 10 and growth_rate at 2 the value is 10 / (1 + 2^2) = 2. Were the sum taken
  // before the power, it would be 10 / 9, so the check also pins the precedence of ^ over +.
  EXPECT_EQ(
      m.derived[1].value.evaluate([](const std::string& n) { return n == "theta" ? 10.0 : 2.0; }),
      2.0);
}

// A [model] line closes the section before it: growth_rate after [model none] is read as a prior
// again, not as a derived value of allee. The two probabilities add up to 1, which the parser
// demands.
TEST(PriorFile, ModelsWithTemplatesAndProbabilities) {
  const prior_file f = parse_prior_file(
      "[model allee]\nprobability 0.25\ntemplate a.txt\nallee_a[1] uniform 0 1\n"
      "[derived]\nx = allee_a[1]\n"
      "[model none]\nprobability 0.75\ngrowth_rate uniform 1 2\n",
      "p.txt");
  ASSERT_TRUE(f.named_models);
  ASSERT_EQ(f.models.size(), 2u);
  EXPECT_EQ(f.models[0].name, "allee");
  EXPECT_EQ(f.models[0].templatefile, "a.txt");
  EXPECT_EQ(f.models[0].derived.size(), 1u);
  EXPECT_EQ(f.models[1].probability, 0.75);
  EXPECT_TRUE(f.models[1].templatefile.empty());
}

// Each text must make parse_prior_file throw an error that carries the right line and a telling
// part of the message.
TEST(PriorFile, RefusesEveryMalformedLineNamingIt) {
  struct bad {
    std::string text;
    // Counted from 1, with blank and comment lines included.
    int line;
    std::string fragment;
  };
  const bad cases[] = {
      {"growth_rate uniform 1 2\ncapacty[1] uniform 1 2\n", 2, "unknown key 'capacty[1]'"},
      {"growth_rate uniform 1 2\n\ngrowth_rate normall 1 2\n", 3, "unknown distribution 'normall'"},
      {"growth_rate uniform 1 2\n[condition]\n", 2, "unknown section '[condition]'"},
      {"growth_rate uniform 1\n", 1, "uniform takes its arguments as uniform a b, found 1"},
      {"growth_rate normal 0 1 2\n", 1, "normal m s lo hi"},
      {"growth_rate uniform 2 1\n", 1, "uniform a b needs finite a < b, found 2 1"},
      {"growth_rate loguniform 0 1\n", 1, "loguniform a b needs 0 < a < b"},
      {"growth_rate normal 0 -1\n", 1, "s > 0"},
      {"growth_rate uniform 1 2x\n", 1, "cannot read the expression '2x'"},
      {"growth_rate uniform 0x1 2\n", 1, "not a decimal number"},
      {"growth_rate\n", 1, "needs a distribution"},
      {"capacity uniform 1 2\n", 1, "is written capacity[i]"},
      {"capacity[01] intuniform 1 2\n", 1, "leading zero"},
      {"migration[1] uniform 0 1\n", 1, "is written migration[i,j]"},
      {"capacity[0] uniform 1 2\n", 1, "whole number and takes only fixed, intuniform"},
      {"capacity[0] fixed 2.5\n", 1, "is a whole number, found 2.5"},
      {"capacity[0] choice 1 2.5\n", 1, "takes whole numbers"},
      {"generations intuniform 1.5 3\n", 1, "intuniform a b needs whole numbers"},
      {"generations intloguniform 0 3\n", 1, "1 <= a <= b"},
      {"offspring_model choice p 3\n", 1, "takes letters"},
      {"growth_rate choice 1 g\n", 1, "takes numbers, found the letter 'g'"},
      {"growth_rate uniform 1 2\ngrowth_rate uniform 1 3\n", 2, "drawn twice (also on line 1)"},
      {"recombination[0] uniform 0 1\nrecombination[0,1] uniform 0 1\n", 2, "drawn twice"},
      {"growth_rate uniform 1 2\n[conditions]\ngrowth_rate\n", 3, "a condition compares"},
      {"growth_rate uniform 1 2\n[conditions]\n1 < growth_rate < 2\n", 3, "one comparison"},
      {"growth_rate uniform 1 2\n[derived]\ntheta 4\n", 3, "name = expression"},
      {"growth_rate uniform 1 2\n[derived]\nretry = 4\n", 3, "name of a key"},
      {"growth_rate uniform 1 2\n[derived]\nx = 1\nx = 2\n", 4, "declared twice"},
      {"growth_rate uniform 1 2\n[derived]\nx = (1\n", 3, "not closed"},
      {"growth_rate uniform 1 2\n[model a]\ngrowth_rate uniform 1 2\n", 2,
       "every prior stands in a model"},
      {"[model a]\ngrowth_rate uniform 1 2\n[model a]\n", 3, "named twice"},
      {"[model a]\n[model b]\ngrowth_rate uniform 1 2\n", 1, "the model a draws nothing"},
      {"[model a]\nprobability 0.5\ngrowth_rate uniform 1 2\n[model b]\ngrowth_rate uniform 1 2\n",
       1, "every model gives its probability or none"},
      {"[model a]\nprobability 0.5\ngrowth_rate uniform 1 2\n[model b]\nprobability 0.6\n"
       "growth_rate uniform 1 2\n",
       1, "add up to"},
      {"[model a]\nprobability 2\n", 2, "from 0 to 1"},
      {"# nothing\n", 1, "draws nothing"},
  };
  for (const bad& c : cases) {
    try {
      parse_prior_file(c.text, "p.txt");
      // Reached only when nothing was thrown. ADD_FAILURE does not end the test, so the remaining
      // cases still run.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const error& e) {
      const std::string what = e.what();
      // The message has to stay on one line although the input it may quote holds newlines.
      EXPECT_EQ(what.find("\n"), std::string::npos) << what;
      EXPECT_NE(what.find("p.txt, line " + std::to_string(c.line) + ": "), std::string::npos)
          << c.text << " -> " << what;
      EXPECT_NE(what.find(c.fragment), std::string::npos) << c.text << " -> " << what;
      // The table tests expect the same number as the program's exit status for refused input, and
      // 4 for a failed write.
      EXPECT_EQ(e.status(), 1);
    }
  }
}

// These texts are well formed and pass the parser; what refuses them is the comparison with a
// template's demes, chromosomes, loci and mutation model.
TEST(PriorFile, ChecksKeysAndNamesAgainstTheTemplate) {
  parameters templ = testing::small_parameters("x");  // 2 demes, 1 chromosome of 2 loci, model s
  struct bad {
    std::string text;
    int line;
    std::string fragment;
  };
  // Indices start at 0, so with two demes capacity[2] is out of range, and two loci leave the
  // single interval recombination[0,0]. Order counts as well: a bound may not use a key drawn
  // further down, nor a derived value one declared below it.
  const bad cases[] = {
      {"capacity[2] intuniform 1 5\n", 1, "names no deme"},
      {"migration[1,1] uniform 0 1\n", 1, "diagonal"},
      {"allee_a[2] uniform 0 1\n", 1, "names no Allee set"},
      {"propagule[2] uniform 0 1\n", 1, "propagule[1]"},
      {"recombination[1] uniform 0 1\n", 1, "names no chromosome"},
      {"recombination[0,1] uniform 0 1\n", 1, "names no interval"},
      {"jsfs_rate uniform 0 1\n", 1, "only under mutation model 'j'"},
      {"growth_rate uniform 1 capacity[5]\n", 1, "names no deme"},
      {"growth_rate uniform 1 mutation_rate\nmutation_rate uniform 0 1\n", 1, "drawn on line 2"},
      {"growth_rate uniform 1 offspring_model\n", 1, "holds a letter"},
      {"growth_rate uniform 1 theta\n", 1, "unknown key 'theta'"},
      {"growth_rate uniform 1 2\n[derived]\na = b + 1\nb = 2\n", 3,
       "nor a derived value declared above"},
      {"growth_rate uniform 1 2\n[conditions]\nzeta > 1\n", 3, "unknown key 'zeta'"},
  };
  for (const bad& c : cases) {
    // Parsed outside the try block, so that a parse error fails the test instead of passing for a
    // refusal by the template check.
    const prior_file f = parse_prior_file(c.text, "p.txt");
    try {
      check_against_template(f, f.models[0], templ);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const error& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find("p.txt, line " + std::to_string(c.line) + ": "), std::string::npos)
          << c.text << " -> " << what;
      EXPECT_NE(what.find(c.fragment), std::string::npos) << c.text << " -> " << what;
    }
  }
  // From here on templ is under model j, so a new case that relies on model s belongs above this
  // line or needs a fresh template, as the last check takes.
  templ.mutationmodel = 'j';
  templ.mutationparams = {{0.5}};
  const prior_file j = parse_prior_file("sample[1] intuniform 1 3\n", "p.txt");
  EXPECT_THROW(check_against_template(j, j.models[0], templ), error);
  // The accepted counterparts of the cases above: capacity[0] and mutation_rate are used without
  // being drawn, u builds on t declared just before it, and a condition may use a derived value.
  const prior_file ok = parse_prior_file(
      "capacity[1] intuniform 10 capacity[0]\nrecombination[0,0] uniform 0 0.5\n"
      "growth_rate uniform 1 1.5\n[derived]\nt = 2 * growth_rate\nu = t + mutation_rate\n"
      "[conditions]\nu < 10\n",
      "p.txt");
  EXPECT_NO_THROW(check_against_template(ok, ok.models[0], testing::small_parameters("x")));
}

}  // namespace
}  // namespace tarnwick::reftable
