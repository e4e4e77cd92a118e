// Tables end to end: the same seed gives the same table whatever the
// chunking or the threads, every row is reproduced by running its parameter
// file alone, refused settings become row statuses, conditions always hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/random/uniform_real_distribution.hpp>
#include <cstdio>
#include <set>

#include "core/error.h"
#include "reftable/seeds.h"
#include "reftable/simulation.h"
#include "tests/reftable/table_support.h"

namespace tarnwick::testing {
namespace {

// Every distribution, on keys of every kind.
const std::string all_distributions =
    "# one key per distribution\n"
    "growth_rate uniform 1.2 2\n"
    "migration[0,1] loguniform 0.01 0.2\n"
    "allee_a[1] normal 0.1 0.05 0 0.3\n"
    "mutation_rate lognormal -6 0.5\n"
    "capacity[1] intuniform 10 40\n"
    "generations intloguniform 5 20\n"
    "propagule[1] choice 0.05 0.2 3\n"  // proportions and a fixed size: warned
    "offspring_model choice p g x\n"
    "allee_b[1] fixed allee_a[1]+0.2\n"
    "[derived]\n"
    "theta = 4 * capacity[1] * mutation_rate\n";

// What all_distributions makes the table modes say.
const std::string all_distributions_warning =
    "priors.txt, line 8: warning: the prior of propagule[1] (choice 0.05 0.2 3) gives values "
    "below 1 and from 1 on, where a propagule value switches from a proportion of the sending "
    "deme to a fixed number of migrants; keep it on one side of 1\n";

// Runs a table that must succeed and returns its standard output. Standard error must equal err
// exactly, so an unexpected warning fails the calling test too. The checks are EXPECT and not
// ASSERT because a function that returns a value cannot use the fatal ones; after a failure the
// caller still goes on with whatever was printed.
std::string table_of(const std::filesystem::path& folder, const std::string& options,
                     const std::string& err = "") {
  const run_result r = tarnwick_in(folder, "--table priors.txt t.txt " + options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, err);
  return r.out;
}

// The table made on default threads is the reference: a second run must equal it byte for byte,
// another seed must not, and each thread count must give the same text. After that its header is
// checked piece by piece, and last the same ids are made in two chunks and joined.
TEST(Table, OneSeedOneTableWhateverTheChunksAndThreads) {
  scratch dir;
  write_text(dir / "t.txt", small_template());
  write_text(dir / "priors.txt", all_distributions);
  const std::string whole =
      table_of(dir.path(), "--simulations 12 --seed 99", all_distributions_warning);
  EXPECT_EQ(table_of(dir.path(), "--simulations 12 --seed 99", all_distributions_warning), whole);
  EXPECT_NE(table_of(dir.path(), "--simulations 12 --seed 98", all_distributions_warning), whole);
  // 16 threads are more than the 12 rows, so this also covers threads that outnumber the work.
  for (const char* threads : {"2", "5", "16"})
    EXPECT_EQ(table_of(dir.path(), std::string("--simulations 12 --seed 99 --threads ") + threads,
                       all_distributions_warning),
              whole);

  const table_text t = parse_table(whole);
  ASSERT_EQ(t.rows.size(), 12u);
  // Comment lines are checked by position, so a line added before the fifth one moves the seed's
  // index and breaks this test.
  EXPECT_EQ(t.comments[0], "# tarnwick-table 2");
  EXPECT_EQ(t.comments[4], "# master-seed 99");
  // The columns observed data cannot give, and the prior file line by line.
  std::vector<std::string> only, priors;
  for (const std::string& c : t.comments) {
    // The prefix "# simulation-only " is 18 characters long, and the rest is a list of column
    // names parted by single spaces.
    if (c.rfind("# simulation-only ", 0) == 0) only = split_on(c.substr(18), ' ');
    // An empty line of the prior file may stand as a bare "# prior" of 7 characters, where
    // substr(8) would throw; the size test gives an empty string for it. Longer lines lose the 8
    // characters of "# prior ".
    if (c == "# prior" || c.rfind("# prior ", 0) == 0)
      priors.push_back(c.size() > 7 ? c.substr(8) : "");
  }
  EXPECT_EQ(std::count(only.begin(), only.end(), "tau"), 1);
  EXPECT_EQ(std::count(only.begin(), only.end(), "P_samefoundevent_1"), 1);
  EXPECT_EQ(std::count(only.begin(), only.end(), "Het"), 0);
  for (const std::string& c : only)
    EXPECT_NE(std::find(t.header.begin(), t.header.end(), c), t.header.end()) << c;
  // The last newline is cut off first, because split_on adds an empty cell when the text ends with
  // the separator, and the header has no prior line for that.
  EXPECT_EQ(priors, split_on(all_distributions.substr(0, all_distributions.size() - 1), '\n'));
  // The order of the columns is fixed: id and seed, the keys in the order of the prior file, the
  // derived values, then the simulation's outputs, of which finaldemesize_0 is the first. Other
  // tests here rely on that last point to find where the outputs begin.
  const std::vector<std::string> start = {
      "sim_id",        "seed",        "growth_rate",    "migration[0,1]", "allee_a[1]",
      "mutation_rate", "capacity[1]", "generations",    "propagule[1]",   "offspring_model",
      "allee_b[1]",    "theta",       "finaldemesize_0"};
  EXPECT_EQ(std::vector<std::string>(t.header.begin(), t.header.begin() + start.size()), start);
  EXPECT_EQ(t.header.back(), "status");
  for (const auto& row : t.rows) {
    ASSERT_EQ(row.size(), t.header.size());
    EXPECT_EQ(row.back(), "ok");
  }

  // Chunks by simulation ids are the whole table's rows, under the same comments and header.
  const std::string a =
      table_of(dir.path(), "--simulations 5 --seed 99", all_distributions_warning);
  // Seven simulations from id 6 are ids 6 to 12, which with ids 1 to 5 of the first chunk make up
  // the 12 of the whole table. The table goes to part.txt, so standard output must stay empty, as
  // the last check of this test requires.
  const std::string b =
      table_of(dir.path(), "--simulations 7 --first 6 --seed 99 --output part.txt",
               all_distributions_warning);
  const std::string part = read_file(dir / "part.txt");
  const table_text ta = parse_table(a), tb = parse_table(part);
  // The comment lines do not depend on how many simulations were asked for. The end line does tell
  // the number of rows, but parse_table keeps it apart, so it does not disturb this comparison.
  EXPECT_EQ(ta.comments, t.comments);
  EXPECT_EQ(tb.header, t.header);
  std::vector<std::vector<std::string>> rows = ta.rows;
  rows.insert(rows.end(), tb.rows.begin(), tb.rows.end());
  EXPECT_EQ(rows, t.rows);
  EXPECT_EQ(b, "");
}

// For each id, --table-row writes the parameter file of that row, the program runs it as an
// ordinary file, and the result line must match the table's output cells character for character.
// This is repeated with switches that change which columns exist and with genotypes masked as in a
// given file.
TEST(Table, EveryRowIsReproducedByItsParameterFileAlone) {
  for (const std::string switches_given :
       {"", " --allstats --pwfst",
        " --allstats --pwfst --statistics study --missing-like miss.gen"}) {
    // Each set of switches gets its own folder, since the rounds write output files of the same
    // names and a leftover could pass for a fresh result.
    scratch dir;
    write_text(dir / "t.txt", small_template());
    write_text(dir / "priors.txt", all_distributions);
    // Three individuals in each of the two demes, two loci, some genotypes missing.
    write_text(dir / "miss.gen",
               "data\nl0, l1\nPop\na , 0101 0000\nb , 0102 0202\nc , 0000 0101\n"
               "Pop\nd , 0101 0101\ne , 0101 0000\nf , 0202 0101\n");
    const table_text t = parse_table(table_of(
        dir.path(), "--simulations 6 --seed 5" + switches_given, all_distributions_warning));
    EXPECT_EQ(t.column("chr0_loc1_pairwiseFST1_0") >= 0, !switches_given.empty());
    const bool study = switches_given.find("study") != std::string::npos;
    // With the study statistics FST_0_1 is the eleventh column from the end, status included.
    // Without them the column is either absent (-1) or elsewhere, so the comparison must come out
    // false. Adding a column behind it changes the 11.
    EXPECT_EQ(t.column("FST_0_1") == static_cast<int>(t.header.size()) - 11, study);
    EXPECT_EQ(t.comments[5].find(" statistics study missing-like-sha256 ") != std::string::npos,
              study);
    const int first_output = t.column("finaldemesize_0");
    std::set<std::string> models;
    // Ids count from 1 and t.rows from 0, hence rows[i - 1] below. The switches are not given to
    // --table-row but to the run of its file, as they concern the outputs and not the drawn
    // values.
    for (int i = 1; i <= 6; ++i) {
      const run_result file = tarnwick_in(
          dir.path(), "--table-row " + std::to_string(i) + " priors.txt t.txt --seed 5");
      ASSERT_EQ(file.status, 0) << file.err;
      write_text(dir / "row.txt", file.out);
      const run_result run = tarnwick_in(dir.path(), "row.txt" + switches_given);
      ASSERT_EQ(run.status, 0) << run.err;
      const std::string output = read_file(dir / ("tt_sim" + std::to_string(i) + "_output.txt"));
      // The output file starts with a line of column names; what follows the first newline is the
      // single result line, as the template has one replicate.
      const std::string row = output.substr(output.find('\n') + 1);
      const std::vector<std::string> cells = t.rows[i - 1];
      std::string expected;
      // The result file puts a space after every value, the last one included, so the expected
      // text is built the same way: cells 3 and 0.5 before the status give "3 0.5 ". The condition
      // c + 1 < size leaves out the status, which the result file does not have.
      for (std::size_t c = first_output; c + 1 < cells.size(); ++c) expected += cells[c] + ' ';
      EXPECT_EQ(row, expected + '\n') << "simulation " << i;
      // The drawn values stand in the file as the table gives them.
      EXPECT_NE(file.out.find("n " + cells[1] + " seed\n"), std::string::npos);
      EXPECT_NE(file.out.find(cells[t.column("generations")] + " generations\n"),
                std::string::npos);
      EXPECT_NE(file.out.find(cells[t.column("offspring_model")] + " offspring distribution\n"),
                std::string::npos);
      models.insert(cells[t.column("offspring_model")]);
    }
    // The six rows must show at least two offspring models, or the comparison would have covered
    // only one choice of that key. The seed is fixed, so this does not vary between runs.
    EXPECT_GE(models.size(), 2u);
  }
}

TEST(Table, StudyStatisticsAndMissingLikeOptionsRefusedWithOneLine) {
  scratch dir;
  write_text(dir / "t.txt", small_template());
  parameters j = small_parameters("tj");
  j.replicates = 1;
  // This template uses mutation model j, which gives no genotypes for the study statistics to work
  // on; both --table and --check must refuse it.
  j.mutationmodel = 'j';
  j.retry = 1;
  j.mutationparams = {{0.01}};
  write_text(dir / "j.txt", reftable::parameter_file_text(j, "spectrum template"));
  write_text(dir / "priors.txt", "growth_rate uniform 1.2 2\n");
  // One population, where the template has two demes.
  write_text(dir / "one.gen", "data\nl0, l1\nPop\na , 0101 0000\n");
  // Status 2 stands for a file that cannot be opened, as with none.gen, and 1 for a request that
  // is understood but refused. The messages are parts of the expected line, not the whole of it.
  const struct {
    std::string arguments;
    int status;
    std::string message;
  } cases[] = {
      {"--table priors.txt t.txt --simulations 2 --seed 1 --statistics all", 1,
       "--statistics needs the name of a set of statistics columns, standard or study, found "
       "'all'"},
      {"--table priors.txt t.txt --simulations 2 --seed 1 --missing-like one.gen", 1,
       "one.gen: the file holds 1 populations (Pop lines), the template 2 demes"},
      {"--table priors.txt t.txt --simulations 2 --seed 1 --missing-like none.gen", 2, "none.gen"},
      {"--table priors.txt j.txt --simulations 2 --seed 1 --statistics study", 1,
       "the study statistics need genotypes"},
      {"--observed t.txt one.gen --missing-like one.gen", 1,
       "--missing-like masks simulated samples"},
      {"t.txt --missing-like one.gen", 1, "one.gen: the file holds 1 populations"},
      {"--check t.txt --missing-like one.gen", 1, "one.gen: the file holds 1 populations"},
      {"--check j.txt --statistics study", 1, "j.txt: the study statistics need genotypes"},
      {"t.txt --statistics", 1, "found nothing"},
  };
  for (const auto& c : cases) {
    const run_result r = tarnwick_in(dir.path(), c.arguments);
    EXPECT_EQ(r.status, c.status) << c.arguments;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.arguments << ": " << r.err;
    // A refusal must come before any output: no header may be printed, and the whole explanation
    // must fit on one line of standard error.
    EXPECT_EQ(r.out, "") << c.arguments;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

TEST(Table, GivenRowsAreSimulatedAsTheTablesRowsOfTheirIds) {
  scratch dir;
  write_text(dir / "t.txt", small_template());
  // Propagules on one side of 1, so that nothing but the rows' own faults is said.
  std::string priors = all_distributions;
  // The replacement keeps the number and order of the keys, so the table has the same columns, but
  // the choice no longer crosses 1 and table_of can demand an empty standard error.
  const std::string across = "propagule[1] choice 0.05 0.2 3";
  priors.replace(priors.find(across), across.size(), "propagule[1] choice 0.05 0.2 0.3");
  write_text(dir / "priors.txt", priors);
  const std::string whole = table_of(dir.path(), "--simulations 8 --seed 4");
  // A table given back as rows is the same table, under one more comment line.
  write_text(dir / "rows.tsv", whole);
  // No --simulations is given here: the rows of the file settle how many simulations are run and
  // under which ids.
  const run_result back =
      tarnwick_in(dir.path(), "--table-rows rows.tsv priors.txt t.txt --seed 4");
  ASSERT_EQ(back.status, 0) << back.err;
  const table_text t = parse_table(whole), b = parse_table(back.out);
  EXPECT_EQ(b.rows, t.rows);
  EXPECT_EQ(b.header, t.header);
  std::vector<std::string> comments = t.comments;
  // The added comment line is the eighth, after the seven that a drawn table has at its start; the
  // other lines keep their order.
  comments.insert(comments.begin() + 7, "# rows-given rows.tsv");
  EXPECT_EQ(b.comments, comments);

  // Given values replace drawn ones; the other keys and the seed are those of
  // the table's row of that id, conditions are not applied. Without sim_id the
  // ids count from --first; other columns are ignored.
  write_text(dir / "given.tsv",
             "# draws\nobs\tsim_id\tgrowth_rate\tcapacity[1]\n1\t3\t1.75\t12\n1\t7\t1.25\t30\n");
  const run_result g = tarnwick_in(dir.path(), "--table-rows given.tsv priors.txt t.txt --seed 4");
  ASSERT_EQ(g.status, 0) << g.err;
  const table_text gt = parse_table(g.out);
  ASSERT_EQ(gt.rows.size(), 2u);
  const int growth = t.column("growth_rate"), capacity = t.column("capacity[1]");
  const int mutation = t.column("mutation_rate"), seed = t.column("seed");
  for (int k = 0; k < 2; ++k) {
    const auto& row = gt.rows[k];
    // The given ids are 3 and 7, which are rows 2 and 6 of the whole table when counted from 0.
    const auto& drawn = t.rows[k == 0 ? 2 : 6];
    EXPECT_EQ(row[0], drawn[0]);
    EXPECT_EQ(row[seed], drawn[seed]);
    // The mutation rate is not among the given columns and must equal the drawn one. That holds
    // only if a given value does not shift the draws of the keys after it: growth_rate comes
    // before mutation_rate in the prior file, so a skipped draw would show here.
    EXPECT_EQ(row[mutation], drawn[mutation]);
    EXPECT_EQ(row[growth], k == 0 ? "1.75" : "1.25");
    EXPECT_EQ(row[capacity], k == 0 ? "12" : "30");
    EXPECT_EQ(row.back(), "ok");
  }
  // Both rows give the same growth rate, so only the id can tell them apart. The ids must run on
  // from --first, 1001 and 1002, and lead to different seeds.
  write_text(dir / "draws.tsv", "growth_rate\n1.5\n1.5\n");
  const run_result f =
      tarnwick_in(dir.path(), "--table-rows draws.tsv priors.txt t.txt --seed 4 --first 1001");
  ASSERT_EQ(f.status, 0) << f.err;
  const table_text ft = parse_table(f.out);
  ASSERT_EQ(ft.rows.size(), 2u);
  EXPECT_EQ(ft.rows[0][0], "1001");
  EXPECT_EQ(ft.rows[1][0], "1002");
  EXPECT_NE(ft.rows[0][seed], ft.rows[1][seed]);

  const struct {
    const char* text;
    const char* message;
  } faults[] = {
      {"obs\tdraw\n1\t2\n", "bad.tsv, line 1: no column is named as a key of the prior file"},
      {"growth_rate\n1.5x\n", "bad.tsv, line 2: growth_rate '1.5x' is not a number"},
      {"capacity[1]\n12.5\n", "bad.tsv, line 2: capacity[1] '12.5' is not a whole number"},
      {"offspring_model\npg\n", "bad.tsv, line 2: offspring_model 'pg' is not one letter"},
      {"sim_id\tgrowth_rate\n5\t1.5\n4\t1.5\n",
       "bad.tsv, line 3: sim_id 4 does not follow 5 (ids increase)"},
      {"sim_id\tgrowth_rate\n0\t1.5\n", "bad.tsv, line 2: sim_id '0' is not a simulation id"},
      {"growth_rate\tx\n1.5\n", "bad.tsv, line 2: 1 cells, the header 2"},
      {"growth_rate\n", "bad.tsv: no row under the header"},
  };
  for (const auto& c : faults) {
    write_text(dir / "bad.tsv", c.text);
    const run_result r = tarnwick_in(dir.path(), "--table-rows bad.tsv priors.txt t.txt --seed 4");
    EXPECT_EQ(r.status, 1) << c.text;
    EXPECT_EQ(r.err, std::string(c.message) + "\n") << c.text;
    EXPECT_EQ(r.out, "");
  }
}

// A setting that the parameter reader refuses costs only its own row. The run still exits with 0
// and an empty standard error, which table_of checks, and all 20 rows are present, with the reason
// in the status column of those that failed.
TEST(Table, RefusedSettingsAreRowStatusesNotStops) {
  scratch dir;
  write_text(dir / "t.txt", small_template());
  // A capacity of 0 is refused by the reader; a growth rate of 0 leaves nothing to sample.
  write_text(dir / "priors.txt", "capacity[1] intuniform 0 1\n");
  const table_text t = parse_table(table_of(dir.path(), "--simulations 20 --seed 3"));
  ASSERT_EQ(t.rows.size(), 20u);
  int refused = 0;
  for (const auto& row : t.rows) {
    const std::string& status = row.back();
    if (row[t.column("capacity[1]")] == "0") {
      ++refused;
      EXPECT_EQ(
          status.rfind("refused: simulation " + row[0] + ", line 6 (carrying capacities): ", 0), 0u)
          << status;
      // A refused row keeps its id, seed and drawn values, but each output cell from
      // finaldemesize_0 up to the status is nan, so the row has the same width as the others.
      for (int c = t.column("finaldemesize_0"); c + 1 < static_cast<int>(row.size()); ++c)
        EXPECT_EQ(row[c], "nan");
    } else {
      EXPECT_EQ(status, "ok");
    }
  }
  // Both kinds of row must occur, or one branch of the loop above would have checked nothing. The
  // prior draws 0 or 1 and the seed is fixed, so the outcome is the same each time.
  EXPECT_GT(refused, 0);
  EXPECT_LT(refused, 20);
}

TEST(Table, BoundsReachedAreRowStatusesWithTheBoundsInTheHeader) {
  scratch dir;
  write_text(dir / "t.txt", small_template());
  // Deme 1 (capacity 30) never reaches 100000: each such simulation ends at a bound.
  write_text(dir / "priors.txt", "target_state choice 3 100000\n");
  // Three attempts of at most 200 generations keep the hopeless simulations short, so that the
  // test ends quickly.
  const run_result r = tarnwick_in(dir.path(),
                                   "--table priors.txt t.txt --simulations 8 --seed 2 "
                                   "--max-attempts 3 --max-generations 200");
  ASSERT_EQ(r.status, 0) << r.err;
  const table_text t = parse_table(r.out);
  // The bounds decide which rows end without a result, so the table records them among its
  // comments. The line is searched for and not taken by index.
  EXPECT_NE(std::find(t.comments.begin(), t.comments.end(),
                      "# bounds max-attempts 3 max-generations 200"),
            t.comments.end());
  int bound = 0;
  for (const auto& row : t.rows) {
    const std::string& status = row.back();
    if (row[t.column("target_state")] == "100000") {
      ++bound;
      EXPECT_EQ(status.rfind("bound: Allee set 1, replicate 1", 0), 0u) << status;
      EXPECT_NE(status.find("(the bound)"), std::string::npos) << status;
      EXPECT_EQ(row[t.column("FST")], "nan");
    } else {
      // A target of 3 can be reached but need not be within three attempts, so such a row may be
      // ok or end at a bound; any other status is a fault.
      EXPECT_TRUE(status == "ok" || status.rfind("bound: ", 0) == 0) << status;
    }
  }
  EXPECT_GT(bound, 0);
}

TEST(Table, ConditionsAlwaysHoldAndAnImpossibleOneIsAnError) {
  scratch dir;
  write_text(dir / "t.txt", small_template());
  write_text(
      dir / "priors.txt",
      "allee_a[1] uniform 0 1\nallee_b[1] uniform 0 1\n[conditions]\nallee_a[1] < allee_b[1]\n"
      "[derived]\nd = allee_b[1] - allee_a[1]\n");
  // The plan is made in the test's own process and only the draws are taken, with no simulation
  // run, which makes 2000 ids cheap to check.
  const reftable::table_plan plan = reftable::prepare_table(
      (dir / "priors.txt").string(), (dir / "t.txt").string(), switches{}, 11, "test");
  for (std::uint64_t id = 1; id <= 2000; ++id) {
    const reftable::drawn_simulation s = reftable::draw_simulation(plan, id);
    // The cells hold the prior keys in file order and then the derived values, without id and
    // seed: 0 is allee_a[1], 1 is allee_b[1] and 2 is d. Two independent uniform draws are in the
    // wrong order half of the time, so 2000 ids could not all pass if the condition were ignored.
    ASSERT_LT(std::stod(s.cells[0]), std::stod(s.cells[1])) << id;
    ASSERT_GT(std::stod(s.cells[2]), 0) << id;
  }
  // The prior stays within 1 to 2, so no draw can exceed 3. Drawing again has to give up after a
  // fixed number of tries, and unlike a refused setting this stops the table with status 1. The
  // condition is named by its line in the prior file, here the third.
  write_text(dir / "priors.txt", "growth_rate uniform 1 2\n[conditions]\ngrowth_rate > 3\n");
  const run_result r = tarnwick_in(dir.path(), "--table priors.txt t.txt --simulations 3 --seed 1");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "simulation 1: the conditions were not met in 10000 draws of the priors (last failed: "
            "line 3, "
            "growth_rate > 3); loosen the priors or the conditions (table stopped; 0 rows are "
            "complete)\n");
}

// A set drops repeats, so its size equals the number of ids only if all seeds differ. This asks
// for more than a good spread: 100000 independent random 32-bit values would be expected to hold
// about 1.2 equal pairs (N^2 / 2^33). A change of the seed functions must therefore keep different
// ids apart by construction.
TEST(Table, SeedsAreDistinctInATable) {
  for (std::uint32_t master : {0u, 12345u}) {
    std::set<std::uint32_t> runs, drawings;
    for (std::uint64_t i = 1; i <= 100000; ++i) {
      runs.insert(reftable::run_seed(master, i));
      drawings.insert(reftable::drawing_seed(master, i));
    }
    EXPECT_EQ(runs.size(), 100000u);
    EXPECT_EQ(drawings.size(), 100000u);
  }
  EXPECT_NE(reftable::run_seed(1, 1), reftable::run_seed(2, 1));
}

// Each comparison on a discrete draw keeps exactly its values: the bound
// itself is kept by <=, >= and ==, and left out by <, > and !=.
TEST(Table, ConditionsKeepExactlyTheValuesTheyAllow) {
  scratch dir;
  write_text(dir / "t.txt", small_template());
  const struct {
    const char* op;
    std::set<std::string> kept;
  } cases[] = {{"<=", {"10", "11", "12"}}, {"<", {"10", "11"}}, {">=", {"12", "13", "14"}},
               {">", {"13", "14"}},        {"==", {"12"}},      {"!=", {"10", "11", "13", "14"}}};
  // The sets must be equal, so a value wrongly kept and a value wrongly left out both fail. With
  // at most five values, 300 draws miss one of them with a chance of about (4/5)^300, which is
  // negligible. Even ==, which accepts one draw in five, is far from running out of tries.
  for (const auto& c : cases) {
    write_text(
        dir / "priors.txt",
        std::string("capacity[1] intuniform 10 14\n[conditions]\ncapacity[1] ") + c.op + " 12\n");
    const reftable::table_plan plan = reftable::prepare_table(
        (dir / "priors.txt").string(), (dir / "t.txt").string(), switches{}, 4, "test");
    std::set<std::string> seen;
    for (std::uint64_t id = 1; id <= 300; ++id)
      seen.insert(reftable::draw_simulation(plan, id).cells[0]);
    EXPECT_EQ(seen, c.kept) << c.op;
  }
}

// The prior draws and the runs use streams apart. Over a large table the
// two kinds of seed share no more values than chance allows (N^2 / 2^32,
// about 2.3 here: more than 12 has probability 2e-6); every row's prior
// draws come from its drawing seed's stream and its run from its run seed,
// so no drawn value is the draw of its row's run seed.
TEST(Table, PriorDrawsAndRunsUseStreamsApart) {
  const std::uint64_t n = 100000;
  for (std::uint32_t master : {0u, 12345u}) {
    std::set<std::uint32_t> runs;
    for (std::uint64_t i = 1; i <= n; ++i) runs.insert(reftable::run_seed(master, i));
    int shared = 0;
    // count on a set gives 0 or 1, so shared is the number of drawing seeds that are also the run
    // seed of some row, not necessarily their own.
    for (std::uint64_t i = 1; i <= n; ++i) shared += runs.count(reftable::drawing_seed(master, i));
    EXPECT_LE(shared, 12) << master;
  }
  scratch dir;
  write_text(dir / "t.txt", small_template());
  write_text(dir / "priors.txt", "growth_rate uniform 1 2\n");
  const reftable::table_plan plan = reftable::prepare_table(
      (dir / "priors.txt").string(), (dir / "t.txt").string(), switches{}, 77, "test");
  int same_as_run_stream = 0;
  for (std::uint64_t id = 1; id <= 1000; ++id) {
    const reftable::drawn_simulation s = reftable::draw_simulation(plan, id);
    ASSERT_EQ(s.seed, reftable::run_seed(77, id));
    // Repeats the program's draw by hand: an engine seeded afresh and the first uniform value from
    // 1 to 2, the range of the prior above. It works because growth_rate is the only key, so its
    // value is the first one taken from the stream.
    const auto first_uniform = [](std::uint32_t seed) {
      engine rng(seed);
      return boost::random::uniform_real_distribution<double>(1, 2)(rng);
    };
    char expected[40];
    // 17 significant digits tell any two doubles apart, so equal text means equal values. The
    // cells are compared as text and must be written in this same format.
    std::snprintf(expected, sizeof expected, "%.17g",
                  first_uniform(reftable::drawing_seed(77, id)));
    ASSERT_EQ(s.cells[0], expected) << id;
    std::snprintf(expected, sizeof expected, "%.17g", first_uniform(s.seed));
    // Counts the rows whose value would also have come from the run seed; the check after the loop
    // wants none.
    same_as_run_stream += s.cells[0] == expected;
  }
  EXPECT_EQ(same_as_run_stream, 0);
}

TEST(Table, CommandLineAndInputErrors) {
  scratch dir;
  write_text(dir / "t.txt", small_template());
  write_text(dir / "priors.txt", "growth_rate uniform 1 2\n");
  struct c {
    std::string arguments;
    int status;
    std::string err;
  };
  // The texts are complete, newline included, so a change of wording or of a permitted range must
  // be made here too. As elsewhere, files that cannot be opened give status 2 and faults in the
  // command line status 1. The ranges differ in their lower end: a seed may be 0, while a count or
  // a row id may not.
  const c cases[] = {
      {"--table priors.txt t.txt --seed 1", 1,
       "Use: ./Tarnwick --table PRIORS TEMPLATE --simulations N --seed S [--first I] [--threads T] "
       "[--output FILE [--resume]] [--max-attempts N] [--max-generations N] [--allstats] [--pwfst] "
       "[--strict] [--no-memory-check] [--statistics study] [--missing-like FILE.gen]\n"},
      {"--table priors.txt t.txt --simulations 2 --seed 1 --max-attempts 0", 1,
       "--max-attempts needs a whole number from 1 to 2147483647, found '0'\n"},
      {"--table priors.txt t.txt --simulations 2 --seed 1 --genotypes", 1,
       "--genotypes has no effect here: a table and an observed row write no result file; only "
       "--allstats, "
       "--pwfst and their --no- forms change their columns\n"},
      {"--table priors.txt t.txt --simulations 0 --seed 1", 1,
       "--simulations needs a whole number from 1 to 4294967295, found '0'\n"},
      {"--table priors.txt t.txt --simulations 2 --seed -1", 1,
       "--seed needs a whole number from 0 to 4294967295, found '-1'\n"},
      {"--table priors.txt t.txt --simulations 2 --seed 1 --threads 0", 1,
       "--threads needs a whole number from 1 to 256, found '0'\n"},
      {"--table missing.txt t.txt --simulations 2 --seed 1", 2,
       "cannot open the prior file missing.txt: No such file or directory\n"},
      {"--table priors.txt missing.txt --simulations 2 --seed 1", 2,
       "An error occurred when opening the file missing.txt: No such file or directory\n"},
      {"--table-row 0 priors.txt t.txt --seed 1", 1,
       "--table-row needs a whole number from 1 to 4294967295, found '0'\n"},
      {"--table-row 1 priors.txt t.txt", 1,
       "Use: ./Tarnwick --table-row I PRIORS TEMPLATE --seed S [--allstats] [--pwfst] "
       "[--strict]\n"},
  };
  for (const c& k : cases) {
    const run_result r = tarnwick_in(dir.path(), k.arguments);
    EXPECT_EQ(r.status, k.status) << k.arguments;
    EXPECT_EQ(r.err, k.err) << k.arguments;
    EXPECT_EQ(r.out, "") << k.arguments;
  }
  // A template that holds two Allee sets runs two replicates per file, not one simulation.
  parameters p = small_parameters("tt");
  // One more Allee set is added to the one the small template has, which is enough for the table
  // to refuse it before any row is made.
  p.alleesets.push_back({0.2, 0.5, 0});
  write_text(dir / "two.txt", reftable::parameter_file_text(p, "two sets"));
  const run_result r =
      tarnwick_in(dir.path(), "--table priors.txt two.txt --simulations 2 --seed 1");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "the template two.txt cannot make table simulations: it holds 2 Allee sets; a table "
            "simulation runs one\n");
}

TEST(Table, TheModeWordMayStandAfterSwitchesAndOptions) {
  scratch dir;
  write_text(dir / "t.txt", small_template());
  write_text(dir / "priors.txt", "growth_rate uniform 1 2\n");
  write_text(dir / "x.gen",
             "title\nlocA\nlocB\nPop\na1 , 0102 0101\na2 , 0101 0202\na3 , 0202 0102\nPop\n"
             "b1 , 0102 0101\nb2 , 0101 0202\nb3 , 0202 0202\n");
  // Each pair holds the same request in two orders. The second one goes further: an option stands
  // between the two file names, so these are found by being neither an option nor an option's
  // value. It also adds --strict, which must change nothing when the prior gives no cause for a
  // warning.
  const std::pair<std::string, std::string> orders[] = {
      {"--table priors.txt t.txt --simulations 3 --seed 4 --allstats",
       "--allstats --seed 4 --simulations 3 --table priors.txt t.txt"},
      {"--table priors.txt t.txt --simulations 2 --seed 4",
       "--strict --table priors.txt --simulations 2 t.txt --seed 4"},
      {"--table-row 2 priors.txt t.txt --seed 1", "--seed 1 --table-row 2 priors.txt t.txt"},
      {"--observed t.txt x.gen --allstats", "--allstats --observed t.txt x.gen"},
      {"--observed t.txt x.gen --output o.txt", "--output o.txt --observed t.txt x.gen"},
  };
  for (const auto& [first, later] : orders) {
    const run_result a = tarnwick_in(dir.path(), first);
    const run_result b = tarnwick_in(dir.path(), later);
    // The first order must succeed, or two equal failures would pass for agreement.
    EXPECT_EQ(a.status, 0) << first << ": " << a.err;
    EXPECT_EQ(b.status, a.status) << later;
    EXPECT_EQ(b.out, a.out) << later;
    EXPECT_EQ(b.err, a.err) << later;
  }
  // After "--" a mode word is a file name.
  const run_result file = tarnwick_in(dir.path(), "-- --table");
  // The failure to open a file of that name shows that the word was not read as a mode, which
  // would have given a usage message and status 1.
  EXPECT_EQ(file.status, 2);
  EXPECT_EQ(file.err.rfind("An error occurred when opening the file --table", 0), 0u) << file.err;
}

TEST(Table, APropaguleValuePriorAcrossOneIsWarnedAndRefusedUnderStrict) {
  scratch dir;
  write_text(dir / "t.txt", small_template());
  write_text(dir / "across.txt", "growth_rate uniform 1 2\npropagule[1] uniform 0.5 3\n");
  write_text(dir / "below.txt", "propagule[1] uniform 0.05 0.5\n");
  const std::string detail =
      "the prior of propagule[1] (uniform 0.5 3) gives values below 1 and from 1 on, where a "
      "propagule value switches from a proportion of the sending deme to a fixed number of "
      "migrants; keep it on one side of 1";
  // A warning leaves the status at 0 and the parameter file is still written to standard output.
  const run_result warned = tarnwick_in(dir.path(), "--table-row 1 across.txt t.txt --seed 1");
  EXPECT_EQ(warned.status, 0);
  EXPECT_EQ(warned.err, "across.txt, line 2: warning: " + detail + "\n");
  EXPECT_NE(warned.out, "");
  // Under --strict the word "warning" goes, the reason is added at the end, and not even the
  // table's header may be printed.
  const run_result refused =
      tarnwick_in(dir.path(), "--table across.txt t.txt --simulations 2 --seed 1 --strict");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "across.txt, line 2: " + detail + " (refused under --strict)\n");
  EXPECT_EQ(refused.out, "");
  // The range 0.05 to 0.5 lies wholly below 1, so --strict has nothing to refuse and nothing is
  // said.
  const run_result quiet =
      tarnwick_in(dir.path(), "--table-row 1 below.txt t.txt --seed 1 --strict");
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
}

}  // namespace
}  // namespace tarnwick::testing
