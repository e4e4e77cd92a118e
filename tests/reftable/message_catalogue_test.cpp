// The table modes' rows of the README's message catalogue, each provoked
// through the program: the whole of standard error and the exit status.
#include <gtest/gtest.h>

#include "tests/reftable/table_support.h"

namespace tarnwick::testing {
namespace {

// Runs the program once for each entry of a table of bad inputs and compares the exit status and
// the whole of standard error with the expected values. An entry holds the text of a priors file,
// the arguments and the two expected results. The loop gives each entry a new directory with the
// same template and the same two data files, so no entry sees what another left behind. The early
// entries vary the priors under one command line; the last four vary the arguments.
TEST(TableMessageCatalogue, EveryRowGivesItsLineAndStatus) {
  struct row {
    std::string priors;  // written to priors.txt
    std::string arguments;
    // 1 where an input or an argument is refused, 2 where a named file cannot be opened.
    int status;
    std::string err;
  };
  const std::string table = "--table priors.txt t.txt --simulations 3 --seed 1";
  // The entry with capacity[1] intuniform 3 3 fails only while drawing: the draw can only be 3, so
  // uniform capacity[1] 2 becomes uniform 3 2 in simulation 1 whatever the seed, and 0 rows are
  // complete.
  const row rows[] = {
      {"growth_rate uniform 1 2\nextinctoin uniform 0 1\n", table, 1,
       "priors.txt, line 2: unknown key 'extinctoin'\n"},
      {"growth_rate unifrom 1 2\n", table, 1,
       "priors.txt, line 1: unknown distribution 'unifrom' (fixed, uniform, loguniform, normal, "
       "lognormal, intuniform, intloguniform, choice)\n"},
      {"[prior]\n", table, 1,
       "priors.txt, line 1: unknown section '[prior]' (sections: [conditions], [derived], "
       "[priors], "
       "[model NAME])\n"},
      {"growth_rate uniform 1\n", table, 1,
       "priors.txt, line 1: uniform takes its arguments as uniform a b, found 1\n"},
      {"growth_rate uniform 2 -1e1\n", table, 1,
       "priors.txt, line 1: uniform a b needs finite a < b, found 2 -10\n"},
      {"generations uniform 5 20\n", table, 1,
       "priors.txt, line 1: the key generations is a whole number and takes only fixed, "
       "intuniform, "
       "intloguniform or choice, found uniform\n"},
      {"capacity[2] intuniform 5 20\n", table, 1,
       "priors.txt, line 1: the key capacity[2] names no deme of the template (demes 0 to 1)\n"},
      {"growth_rate uniform 1 extinction\nextinction uniform 0 0.1\n", table, 1,
       "priors.txt, line 1: the key extinction is drawn on line 2; an argument may name only keys "
       "drawn on earlier lines\n"},
      {"growth_rate uniform 1 2\ngrowth_rate uniform 1 3\n", table, 1,
       "priors.txt, line 2: the key growth_rate is drawn twice (also on line 1)\n"},
      {"capacity[1] intuniform 3 3\ngrowth_rate uniform capacity[1] 2\n", table, 1,
       "priors.txt, line 2, simulation 1: uniform a b needs finite a < b, found 3 2 (table "
       "stopped; "
       "0 rows are complete)\n"},
      {"growth_rate uniform 1 2\n", "--table priors.txt t.txt --simulations 3 --seed 1 --first x",
       1, "--first needs a whole number from 1 to 4294967295, found 'x'\n"},
      {"", "--observed t.txt missing.gen", 2,
       "cannot open the Genepop file missing.gen: No such file or directory\n"},
      {"", "--observed t.txt x.gen", 1,
       "x.gen, line 4: the genotype '0102' has 2-digit alleles, but the file's first genotype "
       "3-digit ones\n"},
      {"", "--observed t.txt y.gen", 1,
       "y.gen: the file holds 1 populations (Pop lines), the template 2 demes; population d is "
       "deme d - 1\n"},
  };
  for (const row& r : rows) {
    scratch dir;
    write_text(dir / "t.txt", small_template());
    write_text(dir / "priors.txt", r.priors);
    // The first genotype, 001002, sets 3-digit alleles for the file, so 0102 beside it is refused.
    write_text(dir / "x.gen", "title\nlocA, locB\nPop\na , 001002 0102\n");
    // Well formed in itself, but its single Pop does not match the template's two demes.
    write_text(dir / "y.gen", "title\nlocA, locB\nPop\na , 0101 0102\n");
    const run_result got = tarnwick_in(dir.path(), r.arguments);
    EXPECT_EQ(got.err, r.err) << r.priors << r.arguments;
    EXPECT_EQ(got.status, r.status) << r.priors << r.arguments;
  }
}

}  // namespace
}  // namespace tarnwick::testing
