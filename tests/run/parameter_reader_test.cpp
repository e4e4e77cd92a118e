// The parameter file reader: the entry grammar with its character counts, the
// verbose echo, the entry lines, and every rejected setting with its message.
#include "parameters/parameter_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/error.h"
#include "tests/run/run_support.h"

namespace tarnwick {
namespace {

// The example file with edits: set() makes line n (1-based, as in the
// unedited file) one or more lines ('\n' inside the text), remove() takes it
// out, keep(n) keeps only the first n lines.
struct param_file {
  // Edits are kept in call order and applied together in text(). Because every line number refers
  // to the unedited file, a set() that inserts lines or a remove() does not shift the numbers used
  // by later calls.
  std::vector<testing::line_edit> edits;
  // Returning *this lets edits be chained, also on a temporary as in param_file().set(...). The
  // reference then points at an object that dies with the full expression, so it must be copied at
  // once, as the tables below do, and not bound to a reference.
  param_file& set(int line, const std::string& text) {
    edits.push_back({line, text});
    return *this;
  }
  param_file& remove(int line) {
    // The third member marks a removal. The empty text alone would not do: set(17, "") leaves an
    // empty line in place, which the reader still reports as that line with no values found.
    edits.push_back({line, "", true});
    return *this;
  }
  param_file& keep(int lines) {
    // 24 is the number of the last entry line in the example, so keep(12) removes 13 to 24. If the
    // example gets longer, this bound must grow with it, or lines past it would survive in a file
    // meant to be cut short.
    for (int n = lines + 1; n <= 24; ++n) remove(n);
    return *this;
  }
  // The text is built afresh from the example on each call, so a param_file can be edited further
  // and read again after an earlier read.
  std::string text() const { return testing::edited(testing::example_text("colonisation.txt"), edits); }
};

// A three-deme variant of the example.
param_file three_demes() {
  // Capacities, migration matrix and sample sizes each hold one value or row per deme, so they
  // have to change together with the deme count. Everything else keeps the settings of the
  // two-deme example.
  param_file f;
  f.set(5, "3 demes")
      .set(6, "1000 50 50 capacities")
      .set(10, "- 0.1 0.2 / 0.3 - 0.4 / 0.5 0.6 - / migration")
      .set(14, "10 10 10 sample sizes");
  return f;
}

parameters read(const std::string& text, std::ostream* echo = nullptr) {
  std::istringstream in(text);
  return read_parameters(in, echo, "params.txt");
}

// The message and status of the error the text raises ("" if none).
std::pair<std::string, int> failure(const std::string& text) {
  // The parsed parameters are dropped; what counts is whether tarnwick's error is thrown.
  // Exceptions of other types are not caught here and make the calling test fail. Accepted text is
  // recognised by the empty message and status 0.
  try {
    read(text);
  } catch (const error& e) {
    return {e.what(), e.status()};
  }
  return {"", 0};
}

// The name of the running test is part of the path, so tests that use the same short name do not
// overwrite each other's files. Google Test gives a null test info outside a running test, so this
// may be called only from within one.
std::string temp_path(const std::string& name) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return ::testing::TempDir() + "tarnwick_reader_" + info->name() + "_" + name;
}
// The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
// before the reader opens it. Opening truncates, so a test can write the same path again with new
// content.
void write_file(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Every byte counts, including the blank after the last value of a list and the " / " after each
// matrix row. Of each Allee set the echo shows the first value alone, so 0.1 and 0.2 appear but
// not the 0.5 and 0 behind them, and a '-' on the migration diagonal is shown as 0.
const char* const example_echo =
    "seed: 12345\n"
    "file name base: test\n"
    "number of replicates: 100\n"
    "number of demes: 2\n"
    "Carrying capacities: 1000 50 \n"
    "growth rate: 1.5\n"
    "Allee effect parameters: 0.1 0.2 \n"
    "extinction probability: 0\n"
    "migration probabilities: 0 0.05 / 0 0 / \n"
    "0.1 10 \n"
    "proportion sampled per migration: 0.1\n"
    "multiple migrations allowed? 0\n"
    "number of generations to simulate: 50\n"
    "Sample sizes: 10 10 \n"
    "number of chromosomes: 1\n"
    "numbers of loci on the different chromosomes: 3 \n"
    "recombination rates on chromosome 0: 0.01 0.01 \n"
    "mutation model: s\n"
    "mutation parameters:\n"
    "0.0005\n"
    "0.1\n"
    "0.5\n"
    "offspring size distribution: g\n"
    "retry if less than 1 demes are occupied.\n"
    "target state: 0\n"
    "conditioned simulation: 0\n";

// The one test that reads the example straight from the source tree, through read_parameter_file
// and without edits. The other tests vary this file, so a change to the example has to be carried
// over here, into example_echo and into the line numbers used throughout.
TEST(ParameterReader, ReadsTheExampleFileWithItsExactEcho) {
  std::ostringstream echo;
  parameters p =
      read_parameter_file(std::string(TARNWICK_SOURCE_DIR) + "/examples/colonisation.txt", &echo);
  // Comparing the whole string also pins the order of the entries and the number format; searching
  // for parts would let an extra or moved line pass.
  EXPECT_EQ(echo.str(), example_echo);

  EXPECT_EQ(p.seedmode, 'n');
  EXPECT_EQ(p.seed, 12345u);
  EXPECT_EQ(p.basename, "test");
  EXPECT_EQ(p.replicates, 100);
  EXPECT_EQ(p.numberofdemes, 2);
  EXPECT_EQ(p.capacities, (std::vector<int>{1000, 50}));
  // Reals are compared with == on purpose: the reader has to give the same double as the literal,
  // not one close to it.
  EXPECT_EQ(p.growthrate, 1.5);
  ASSERT_EQ(p.alleesets.size(), 2u);
  // An Allee set has three slots however many values were written; slots without a value are 0.
  // The third is the encounter rate c that offspring model 'e' needs.
  EXPECT_EQ(p.alleesets[0], (std::array<double, 3>{0.1, 0.5, 0}));
  EXPECT_EQ(p.alleesets[1], (std::array<double, 3>{0.2, 0.5, 0}));
  EXPECT_EQ(p.extinctionprob, 0);
  EXPECT_EQ(p.migrationprobs, (table{{0, 0.05}, {0, 0}}));
  EXPECT_EQ(p.propagules, (std::vector<double>{0.1, 10}));
  EXPECT_FALSE(p.multiplemigrations);
  EXPECT_EQ(p.generations, 50);
  EXPECT_EQ(p.samplesizes, (std::vector<int>{10, 10}));
  EXPECT_EQ(p.numberofchromosomes, 1);
  EXPECT_EQ(p.lociperchromosome, (std::vector<int>{3}));
  EXPECT_EQ(p.recombinationrates, (table{{0.01, 0.01}}));
  EXPECT_EQ(p.mutationmodel, 's');
  EXPECT_EQ(p.mutationparams, (table{{0.0005, 0.1, 0.5}}));
  EXPECT_EQ(p.offspringmodel, 'g');
  EXPECT_EQ(p.retry, 1);
  EXPECT_EQ(p.targetstate, 0);
  // A target state of 0 ends the entry, so no condition file name is taken from the rest of the
  // line and the run cannot be conditioned.
  EXPECT_EQ(p.conditionfile, "");
  EXPECT_FALSE(p.conditioned);
}

TEST(ParameterReader, RecordsEachEntryWithItsLine) {
  // A blank line before the replicates moves that entry and all later ones.
  param_file f;
  f.set(4, "\n100 replicates");
  // The comparison covers the order of reading as well as the lines. The names are the ones error
  // messages show in parentheses, so renaming an entry changes both.
  const std::vector<std::pair<std::string, int>> expected = {
      {"seed", 2},
      {"file name base", 3},
      {"number of replicates", 5},
      {"number of demes", 6},
      {"carrying capacities", 7},
      {"growth rate", 8},
      {"Allee effect parameters", 9},
      {"extinction probability", 10},
      {"migration probabilities", 11},
      {"propagule values", 12},
      {"multiple migrations allowed", 13},
      {"number of generations", 14},
      {"sample sizes", 15},
      {"number of chromosomes", 16},
      {"numbers of loci", 17},
      {"recombination rates on chromosome 0", 18},
      {"mutation model", 19},
      {"mutation rate", 20},
      {"multi-step probability", 21},
      {"step probability", 22},
      {"offspring size distribution", 23},
      {"retry", 24},
      {"target state", 25},
  };
  EXPECT_EQ(read(f.text()).entrylines, expected);
}

TEST(ParameterReader, ListRuleCountsOneCharacterAfterEachValue) {
  using sets = std::vector<std::array<double, 3>>;
  // After a value one character is skipped and the next one decides: '|' goes on within the set,
  // '&' opens a new set, anything else ends the list. In "0.5 |0.2 & 0.7 x" the blank after 0.5 is
  // skipped and '|' brings 0.2, the next blank is skipped and '&' brings 0.7, then 'x' ends it.
  // This gives {0.5, 0.2, 0} and {0.7, 0, 0}.
  const std::vector<std::pair<std::string, sets>> allee = {
      {"0.5 |0.2 & 0.7 x", {{0.5, 0.2, 0}, {0.7, 0, 0}}},
      {"0.5 | 0.2 x", {{0.5, 0.2, 0}}},
      {"0.5 |0.2 |0.3 Allee sets", {{0.5, 0.2, 0.3}}},
      {"0.5\t&\t0.6 x", {{0.5, 0, 0}, {0.6, 0, 0}}},
      {"0.5 x", {{0.5, 0, 0}}},
  };
  for (const auto& [line, expected] : allee) {
    param_file f;
    f.set(8, line);
    parameters p = read(f.text());
    EXPECT_EQ(p.alleesets, expected) << line;
    // The migration matrix stands two lines below the Allee sets. Reading it correctly shows that
    // the list left its own line and took nothing from the following ones.
    EXPECT_EQ(p.migrationprobs, (table{{0, 0.05}, {0, 0}})) << line;
  }
  // Here '&' is the one separator. In "0.1 | 10 x" the blank is skipped and '|' ends the list, so
  // the 10 counts as comment text and the result is just 0.1.
  const std::vector<std::pair<std::string, std::vector<double>>> propagules = {
      {"0.3 & 5 & 10 x", {0.3, 5, 10}},
      {"0.1 | 10 x", {0.1}},
      {"7 propagules", {7}},
  };
  for (const auto& [line, expected] : propagules) {
    param_file f;
    f.set(11, line);
    parameters p = read(f.text());
    EXPECT_EQ(p.propagules, expected) << line;
    EXPECT_EQ(p.generations, 50) << line;
  }
  // A skipped character that is itself a separator would end the list early
  // ('0' or '1' ending it): refused, naming the fix.
  for (const auto& [line, text] : std::vector<std::pair<int, std::string>>{
           {8, "0.5|0.2 x"}, {8, "0.5 |0.2& 0.7 x"}, {11, "0.1& 10 x"}, {11, "0.5|7 x"}}) {
    param_file f;
    f.set(line, text);
    // Only the shared part of the message is searched, because what follows names the separator,
    // which is '|' in some rows and '&' in others.
    const std::string message = failure(f.text()).first;
    EXPECT_NE(message.find("so the list would end early; put a blank before"), std::string::npos)
        << text << "\n"
        << message;
  }
}

TEST(ParameterReader, PropaguleEchoNamesTheKindOfTheFirstValue) {
  param_file f;
  // The line after the list describes the first value and no other: 5 is reported as a fixed size,
  // although 0.1 follows. In the unedited example 0.1 comes first and is reported as a proportion
  // sampled per migration.
  f.set(11, "5 & 0.1 propagules");
  std::ostringstream echo;
  read(f.text(), &echo);
  // The leading line break anchors the match to the start of a line, so the list must be echoed
  // without a label in front of it.
  EXPECT_NE(echo.str().find("\n5 0.1 \nfixed propagule size: 5\n"), std::string::npos);
}

TEST(ParameterReader, MatrixRuleSkipsPlaceholdersAndRowSeparators) {
  parameters p = read(three_demes().text());
  // On the migration diagonal the '-' becomes 0. The mutation matrix below treats its '-'
  // differently and fills in what is left of the row up to 1.
  EXPECT_EQ(p.migrationprobs, (table{{0, 0.1, 0.2}, {0.3, 0, 0.4}, {0.5, 0.6, 0}}));

  param_file k;
  k.set(18, "k mutation model\n2 alleles\n-  0.3 / 0.2 - / matrix");
  std::ostringstream echo;
  p = read(k.text(), &echo);
  EXPECT_EQ(p.numberofalleles, 2);
  // The diagonal is written as the subtraction the reader must make, because the tables are
  // compared exactly and a literal such as 0.7 need not be the same double as a computed
  // difference.
  EXPECT_EQ(p.mutationmatrix, (table{{1 - 0.3, 0.3}, {0.2, 1 - 0.2}}));
  // The order in mutationparams matters: first the matrix rows, then one row with mutation rate,
  // multi-step probability and step probability. For a model without a matrix that last row is the
  // first one.
  EXPECT_EQ(p.mutationparams, (table{{1 - 0.3, 0.3}, {0.2, 1 - 0.2}, {0.0005, 0.1, 0.5}}));
  EXPECT_NE(echo.str().find("mutation model: k\nnumber of alleles per locus: 2\n"
                            "mutation matrix: 0.7 0.3 / 0.2 0.8 / \nmutation parameters:\n"),
            std::string::npos);

  // Diagonal = 1 - the sum of the row's other entries, summed in column order.
  k.set(18, "k mutation model\n3 alleles\n-  0.1 0.2 / 0 - 0 / 0.25 0.5 - / matrix");
  p = read(k.text());
  // The middle row has nothing but zeros off the diagonal, so its diagonal is exactly 1: that
  // allele does not mutate.
  EXPECT_EQ(p.mutationmatrix,
            (table{{1 - (0.1 + 0.2), 0.1, 0.2}, {0, 1, 0}, {0.25, 0.5, 1 - (0.25 + 0.5)}}));
}

TEST(ParameterReader, MinusOneRepeatsTheFirstValue) {
  param_file f;
  // Four chromosomes with 3 loci each need four lines of 3 - 1 = 2 rates. The first and third line
  // give one rate and -1, the others spell both out, so the short and the full form are read in
  // turn.
  f.set(15, "4 chromosomes")
      .set(16, "3 -1 loci")
      .set(17, "0.01 -1 chromosome 0\n0.02 0.03 chromosome 1\n0.04 -1 x\n0.05 0.06 x");
  std::ostringstream echo;
  parameters p = read(f.text(), &echo);
  EXPECT_EQ(p.lociperchromosome, (std::vector<int>{3, 3, 3, 3}));
  EXPECT_EQ(p.recombinationrates, (table{{0.01, 0.01}, {0.02, 0.03}, {0.04, 0.04}, {0.05, 0.06}}));
  // The model letter stands right below the rates. Getting 's' here shows that exactly four rate
  // lines were consumed.
  EXPECT_EQ(p.mutationmodel, 's');
  // The echo repeats what was typed, with -1 left as it is, although the stored values are already
  // filled in.
  EXPECT_NE(echo.str().find("numbers of loci on the different chromosomes: 3 -1 \n"
                            "recombination rates on chromosome 0: 0.01 -1 \n"
                            "recombination rates on chromosome 1: 0.02 0.03 \n"),
            std::string::npos);

  f = param_file();
  // Four loci have three gaps between them, so a single 0.01 followed by -1 must become three
  // rates.
  f.set(16, "4 loci").set(17, "0.01 -1 rates");
  EXPECT_EQ(read(f.text()).recombinationrates, (table{{0.01, 0.01, 0.01}}));

  // -1 gives every chromosome the entry's first value, whatever came between.
  f = param_file();
  // The 5 is dropped: all three chromosomes get 2 loci and therefore one rate each. Had the 5 been
  // kept, the second line would have needed four rates.
  f.set(15, "3 chromosomes").set(16, "2 5 -1 loci").set(17, "0.1 x\n0.2 x\n0.3 x");
  p = read(f.text());
  EXPECT_EQ(p.lociperchromosome, (std::vector<int>{2, 2, 2}));
  EXPECT_EQ(p.recombinationrates, (table{{0.1}, {0.2}, {0.3}}));
}

TEST(ParameterReader, RecombinationLinesOnlyWhenALocusCountOfTwoOrMoreWasRead) {
  struct row {
    std::string chromosomes, loci, rates;  // rates "" = no line
    table expected;
  };
  // With at most one locus on every chromosome there are no rate lines at all. Once a count of two
  // or more was read, each chromosome takes a line: with "1 3" the first line is passed over for
  // chromosome 0 and its text is not looked at, and the second gives the two rates of chromosome
  // 1. With 0 chromosomes the loci line is still consumed, without looking for a number in it.
  const std::vector<row> rows = {
      {"1 chromosome", "1 locus", "", {{}}},
      {"2 chromosomes", "1 1 loci", "", {{}, {}}},
      {"2 chromosomes", "1 -1 loci", "", {{}, {}}},
      {"2 chromosomes", "1 3 loci", "nothing is read here\n0.1 0.2 x", {{}, {0.1, 0.2}}},
      {"0 chromosomes", "no loci", "", {}},
  };
  for (const auto& r : rows) {
    param_file f;
    f.set(15, r.chromosomes).set(16, r.loci);
    // The line has to be taken out and not just emptied, since the reader goes straight on to the
    // mutation model and would find the leftover line in its place.
    if (r.rates.empty())
      f.remove(17);
    else
      f.set(17, r.rates);
    parameters p = read(f.text());
    EXPECT_EQ(p.recombinationrates, r.expected) << r.loci;
    // The entry after the rates shows whether the right number of lines was consumed; one line too
    // many or too few would put something else here.
    EXPECT_EQ(p.mutationmodel, 's') << r.loci;
    EXPECT_EQ(p.mutationparams, (table{{0.0005, 0.1, 0.5}})) << r.loci;
  }
}

TEST(ParameterReader, JsfsModelReadsOneValueAndNoMutationParameterLines) {
  param_file f;
  // Model 'j' reads a single value where the other models read rate, multi-step and step
  // probability, so two of the three lines must go. Otherwise the offspring entry would be read
  // from one of them.
  f.set(18, "j mutation model").set(19, "0.002 JSFS value").remove(21).remove(20);
  std::ostringstream echo;
  parameters p = read(f.text(), &echo);
  EXPECT_EQ(p.mutationmodel, 'j');
  EXPECT_EQ(p.mutationparams, (table{{0.002}}));
  EXPECT_EQ(p.offspringmodel, 'g');
  EXPECT_EQ(p.retry, 1);
  // The offspring line follows the model line directly: for 'j' neither the heading "mutation
  // parameters:" nor the value 0.002 is echoed.
  EXPECT_NE(echo.str().find("mutation model: j\noffspring size distribution: g\n"),
            std::string::npos);

  // The Part's own messages, without a file position.
  param_file d = three_demes();
  d.set(18, "j mutation model").set(19, "0.002 JSFS value").remove(21).remove(20);
  EXPECT_EQ(
      failure(d.text()),
      std::make_pair(std::string("The mutation model 'j' (JSFS) works only for 2 demes!"), 1));
  // f still holds the valid two-deme 'j' settings from above, so the retry value is the one thing
  // that can be refused now. A retry of 0 is not negative and lies below the deme count, so it is
  // the rule of this model that rejects it.
  f.set(23, "0 retry");  // the retry line of the unedited file
  EXPECT_EQ(
      failure(f.text()),
      std::make_pair(std::string("The mutation model 'j' (JSFS) works only if retry is 1!"), 1));
}

TEST(ParameterReader, TargetLineForms) {
  struct row {
    std::string target, offspring;
    int targetstate;
    std::string conditionfile;
    bool conditioned;
  };
  // After a target of 1 or more one blank is skipped; '#' then means that there is no condition
  // file, and any other word is its name. A file name alone does not make a run conditioned: with
  // samples of 10 and 10 a target of 10 does, but a target of 5 does not, because the second
  // sample is larger.
  const std::vector<row> rows = {
      {"0 anything", "g offspring", 0, "", false},
      {"10 #", "g offspring", 10, "", false},
      {"10 # target state", "g offspring", 10, "", false},
      {"10 cond target state", "p offspring", 10, "cond", true},
      {"10\tcond", "x offspring", 10, "cond", true},  // any one blank is skipped
      {"5 cond", "p offspring", 5, "cond", false},    // sample of deme 1 above the target
  };
  for (const auto& r : rows) {
    param_file f;
    f.set(24, r.target).set(22, r.offspring);
    std::ostringstream echo;
    parameters p = read(f.text(), &echo);
    EXPECT_EQ(p.targetstate, r.targetstate) << r.target;
    EXPECT_EQ(p.conditionfile, r.conditionfile) << r.target;
    EXPECT_EQ(p.conditioned, r.conditioned) << r.target;
    // The conditional needs its parentheses, since + binds tighter than ?: and would otherwise be
    // taken into the condition.
    std::string tail = "target state: " + std::to_string(r.targetstate) +
                       "\nconditioned simulation: " + (r.conditioned ? "1" : "0") + "\n";
    // These two lines must close the echo, so the end of the string is compared and not just
    // searched. The echo has to be at least as long as the tail: a shorter one would make the
    // unsigned subtraction wrap and substr throw.
    EXPECT_EQ(echo.str().substr(echo.str().size() - tail.size()), tail) << r.target;
  }
  // Multiple migrations make every run a fixed-length one.
  param_file f;
  // The same target and offspring lines give a conditioned run in the table above, so the 1 on the
  // multiple migrations line is what turns it off.
  f.set(24, "10 cond").set(22, "p offspring").set(12, "1 multiple migrations");
  EXPECT_FALSE(read(f.text()).conditioned);
}

TEST(ParameterReader, AllowedBoundaryValues) {
  param_file f;
  // Zero is the lower end of these three ranges and belongs to them. For the mutation rate the
  // upper end does not: a rate of 1 is refused further below.
  f.set(19, "0 mutation rate").set(13, "0 generations").set(4, "0 replicates");
  EXPECT_NO_THROW(read(f.text()));
  f = param_file();
  // Under 'k' the matrix governs mutation, so a rate of 5 passes although other models refuse it.
  // The 19 still means the rate line of the unedited file, even though the two inserted lines push
  // it down to 21. Rows that sum to 0 get a diagonal of 1.
  f.set(18, "k mutation model\n2 alleles\n-  0 / 0 - / never mutates").set(19, "5 unused rate");
  EXPECT_EQ(read(f.text()).mutationmatrix, (table{{1, 0}, {0, 1}}));
  // Without samples any offspring letter is accepted.
  f = param_file();
  // The offspring model matters for tracing samples. With the example's samples of 10 and 10 the
  // same 'z' is refused as unknown.
  f.set(14, "0 0 sample sizes").set(22, "z offspring");
  EXPECT_EQ(read(f.text()).offspringmodel, 'z');
}

// Plain numbers are converted without the stream; every value must still be
// the one operator>> gives, to the bit, and what it refuses stays refused.
TEST(ParameterReader, NumbersReadAsTheStreamReadsThem) {
  // clang-format off
  const std::vector<std::string> reals = {
      "1.5", "+2.25", "-0", "0", "0.000", "007.5", "1.", ".5", "1e-7", "2.5E+3", "-3e0",
      "0.30000000000000004", "0.1000000000000000055511151231257827", "1.7976931348623157e308",
      "2.2250738585072014e-308", "5e-310", "4.9406564584124654e-324", "1e-400",
      "123456789012345678901234567890.5", "9007199254740993", "0e999"};
  // clang-format on
  for (const std::string& r : reals) {
    double expected = 0;
    // The stream's own result is the expected value, so the test needs no opinion on cases such as
    // 1e-400, where the outcome is up to the library.
    std::istringstream(r) >> expected;
    param_file f;
    // The growth rate serves as the probe because it takes negative, tiny and huge values. An
    // entry with a range check would refuse many of these before they could be compared.
    f.set(7, r + " growth rate");
    const parameters p = read(f.text());
    // Comparing the bytes is stricter than ==, which takes -0 and 0 as equal. The entry "-0" must
    // keep its sign.
    EXPECT_EQ(std::memcmp(&p.growthrate, &expected, sizeof expected), 0)
        << r << " read as " << p.growthrate << ", the stream gives " << expected;
  }
  // Whole numbers are read in base ten: the leading zero of "030" does not make it octal, so it
  // means 30 and not 24.
  for (const std::string w : {"+30", "030", "-0"}) {
    long long expected = 0;
    std::istringstream(w) >> expected;
    param_file f;
    f.set(13, w + " generations");
    EXPECT_EQ(read(f.text()).generations, expected) << w;
  }
  // Taken whole by the stream and refused there.
  for (const std::string r : {"1e", "1e+", "1e400", "-", "+.e1"}) {
    param_file f;
    f.set(7, r + " growth rate");
    // Only the refusal is required here, not its wording; any non-zero status will do.
    EXPECT_NE(failure(f.text()).second, 0) << r;
  }
  param_file f;
  // Twenty nines do not fit into 64 bits. The message must quote the digits as typed, not a
  // clipped value.
  f.set(4, "99999999999999999999 replicates");
  EXPECT_NE(failure(f.text()).first.find("99999999999999999999"), std::string::npos);
}

TEST(ParameterReader, LinesThatEndTooEarlyAreRejected) {
  struct row {
    int line;
    std::string text, fragment;
  };
  const std::string comment = "put a comment after the values on this line";
  // A list needs two characters behind its last value, one to skip and one that ends it, so a
  // single trailing blank or tab is not enough. A matrix needs ' / ' and then a comment; the bare
  // ' / ' is refused too. Row and column count from 1 and name the entry at which the line ran
  // out: "- 0.05" has its first row complete, so the reader stops at row 2, column 1.
  const std::vector<row> rows = {
      {8, "0.1 |0.5 |0 & 0.2 |0.5 |0", "line 8 (Allee effect parameters): the line ends right"},
      {8, "0.1 |0.5 |0 & 0.2 |0.5 |0 ", comment},
      {8, "0.1 |0.5 |0 &",
       "line 8 (Allee effect parameters): the line ends after the separator '&'"},
      {11, "0.1 & 10", "line 11 (propagule values): the line ends right after the last value"},
      {11, "0.1 & 10\t", comment},
      {10, "- 0.05 / 0 - /", "line 10 (migration probabilities): the line ends less than three"},
      {10, "- 0.05 / 0 - / ", "put ' / ' and a comment after the matrix"},
      {10, "- 0.05 / 0 -",
       "line 10 (migration probabilities): the line ends inside the matrix (row 2, column 2)"},
      {10, "- 0.05 / 0", "(row 2, column 2)"},
      {10, "- 0.05 / ", "(row 2, column 1)"},
      {10, "- 0.05", "(row 2, column 1)"},
      {10, "-", "(row 1, column 1)"},
      {17, "0.01",
       "line 17 (recombination rates on chromosome 0): this chromosome needs 2 "
       "recombination rates (or a first rate followed by -1) on its line, found 1"},
      {17, "", "found 0"},
      {18, "k mutation model\n2 alleles\n-  0.3 / 0.2 - /",
       "line 20 (mutation matrix): the line ends less than three"},
      {18, "k mutation model\n2 alleles\n-  0.3 /",
       "line 20 (mutation matrix): the line ends inside"},
  };
  for (const auto& r : rows) {
    // Each case starts from the unedited example, so the edit of one row cannot cause or hide the
    // error of another.
    param_file f;
    f.set(r.line, r.text);
    auto [message, status] = failure(f.text());
    EXPECT_NE(message.find(r.fragment), std::string::npos) << r.text << "\n" << message;
    EXPECT_EQ(status, 1) << r.text;
  }
}

TEST(ParameterReader, BadInputGivesOneLineNamingFileLineAndEntry) {
  struct row {
    // The line to replace, which need not be the line reported: the text may itself contain line
    // breaks, or a value may be looked for further down.
    int line;
    std::string text, fragment;
  };
  const std::vector<row> rows = {
      {2, "x 1 seed", "params.txt, line 2 (seed): the seed mode must be 'n'"},
      {2, "n abc", "line 2 (seed): expected a whole number from 0 to 4294967295, found 'abc'"},
      {2, "n -5", "expected a whole number from 0 to 4294967295, found '-5'"},
      {2, "n 4294967296", "found '4294967296'"},
      {2, "n", "line 3 (seed): expected a whole number from 0 to 4294967295, found 'test'"},
      {4, "many replicates",
       "line 4 (number of replicates): expected a whole number, found 'many'"},
      {4, "-1 replicates", "the number of replicates must not be negative, found -1"},
      {5, "two demes",
       "params.txt, line 5 (number of demes): expected a whole number, found 'two'"},
      {5, "1 deme", "line 5 (number of demes): the number of demes must be at least 2, found 1"},
      {5, "200000 demes",
       "the number of demes must be at most 10000 (the largest this program accepts), found "
       "200000"},
      {5, "99999999999 demes", "the number '99999999999' is out of range (from 2 to 10000)"},
      // Out of range, said as such, with the range; too small is not "too large".
      {4, "-2147483649 replicates",
       "line 4 (number of replicates): the number '-2147483649' is out of range (from 0 to "
       "2147483647)"},
      {13, "9223372036854775808 generations",
       "line 13 (number of generations): the number '9223372036854775808' is out of range (from 0 "
       "to 2147483647)"},
      {16, "99999999999 loci", "out of range (from -1 to 100000)"},
      {7, "1e400 growth", "line 7 (growth rate): the number '1e400' is out of range"},
      // Values glued to a character that makes them a different number.
      {13, "40.5 generations",
       "line 13 (number of generations): expected a whole number, found '40.5'; only its leading "
       "digits would be read"},
      {13, "5e1 generations", "expected a whole number, found '5e1'"},
      {4, "1e2 replicates", "line 4 (number of replicates): expected a whole number, found '1e2'"},
      {5, "2.9 demes", "line 5 (number of demes): expected a whole number, found '2.9'"},
      {4, "1,3 replicates", "expected a whole number, found '1,3'"},
      {6, "1000 50.5 capacities", "expected a whole number, found '50.5'"},
      {2, "n 12345.5 seed", "line 2 (seed): expected a whole number, found '12345.5'"},
      {12, "0.5 multiple",
       "line 12 (multiple migrations allowed): expected a whole number, found "
       "'0.5'"},
      {24, "2.5 #", "line 24 (target state): expected a whole number, found '2.5'"},
      // Any other character glued to a number: a slip such as a letter O for a zero.
      {4, "2O0 replicates",
       "line 4 (number of replicates): found '2O0': a number ends at a blank or the line end, so "
       "only '2' would be read; put a blank after the number (a comment starts after a blank)"},
      {6, "1000 2OO capacities", "line 6 (carrying capacities): found '2OO': a number ends"},
      {2, "n 12345x seed", "line 2 (seed): found '12345x'"},
      {12, "0# multiple", "line 12 (multiple migrations allowed): found '0#'"},
      {16, "3x loci", "line 16 (numbers of loci): found '3x'"},
      {7, "1.5x growth", "line 7 (growth rate): found '1.5x': a number ends"},
      {8, "0.1x |0.5 |0 Allee sets", "line 8 (Allee effect parameters): found '0.1x'"},
      {8, "0.1 |0.5O |0 Allee sets", "found '0.5O': a number ends"},
      {10, "- 0.05/ 0 - / migration", "line 10 (migration probabilities): found '0.05/'"},
      {11, "0.1 & 1O propagules", "line 11 (propagule values): found '1O'"},
      {17, "0.01 0.01# rates", "line 17 (recombination rates on chromosome 0): found '0.01#'"},
      {19, "0.0005# mutation rate", "line 19 (mutation rate): found '0.0005#'"},
      {19, "0,0005 mutation rate",
       "line 19 (mutation rate): found '0,0005': a decimal comma would end the number at the "
       "comma; write the decimal point ('.')"},
      {7, "1,5 growth", "line 7 (growth rate): found '1,5': a decimal comma"},
      {8, "0.1|0.5|0 & 0.2 |0.5 |0 Allee sets",
       "line 8 (Allee effect parameters): found '0.1|0.5|0': exactly one character after each "
       "list value is skipped, here the '|', so the list would end early; put a blank before '|' "
       "(for example '0.1 |0.5')"},
      // Probabilities.
      {9, "1.5 extinction",
       "line 9 (extinction probability): the extinction probability must lie from 0 to 1 (a "
       "probability), found 1.5"},
      {9, "-1 extinction", "must lie from 0 to 1 (a probability), found -1"},
      {10, "- 5 / 0 - / migration",
       "line 10 (migration probabilities): entry (1, 2) of the migration matrix must lie from 0 "
       "to 1 (a probability), found 5"},
      {10, "- 0.05 / -1 - / migration", "entry (2, 1) of the migration matrix must lie from 0"},
      {20, "-3 multi-step",
       "line 20 (multi-step probability): the multi-step probability must lie from 0 to 1 (a "
       "probability), found -3"},
      {20, "1.01 multi-step", "found 1.01"},
      {17, "7 0.01 rates",
       "line 17 (recombination rates on chromosome 0): a recombination rate must lie from 0 to 1 "
       "(a probability), found 7"},
      {17, "0.5 1.5 rates", "found 1.5"},
      {21, "1e-300 step",
       "line 21 (step probability): the step probability of model 's' is so small that 1 minus "
       "it rounds to 1 (no step size could be drawn), found 1e-300"},
      {21, "1e-17 step", "rounds to 1"},
      {6, "1000 0 capacities",
       "line 6 (carrying capacities): every carrying capacity must be at least 1, found 0"},
      {6, "1000 capacities", "expected a whole number (value 2 of 2), found 'capacities'"},
      {7, "fast", "line 7 (growth rate): expected a number, found 'fast'"},
      {8, "0.1 |0.5 |0 |0.3 x",
       "line 8 (Allee effect parameters): an Allee set holds at most three"},
      {8, "x", "line 8 (Allee effect parameters): expected a number (value 1 of 3), found 'x'"},
      {11, "-0.1 & 10 x",
       "line 11 (propagule values): a propagule value must not be negative, found -0.1"},
      {11, "0.1 & -10 x", "found -10"},
      {12, "2 multiple", "line 12 (multiple migrations allowed): expected 0 or 1, found '2'"},
      {13, "fifty generations",
       "line 13 (number of generations): expected a whole number, found 'fifty'"},
      {13, "-3 generations", "the number of generations must not be negative, found -3"},
      {14, "10 -1 samples", "line 14 (sample sizes): a sample size must not be negative, found -1"},
      {15, "-1 chromosomes",
       "line 15 (number of chromosomes): the number of chromosomes must not be negative"},
      {16, "-1 loci", "line 16 (numbers of loci): -1 repeats the first value of the line"},
      {16, "-2 loci", "a number of loci must not be negative, found -2"},
      {16, "0 loci",
       "line 16 (numbers of loci): a chromosome must hold at least 1 locus when a sample is "
       "taken, found 0"},
      {17, "-1 0.01 x",
       "line 17 (recombination rates on chromosome 0): -1 repeats the first value"},
      {17, "0.01 -0.5 x", "a recombination rate must not be negative"},
      {18, "5 mutation model", "line 18 (mutation model): expected a letter, found '5'"},
      {19, "1 mutation rate",
       "line 19 (mutation rate): the mutation rate must be at least 0 and below 1, found 1"},
      {19, "-0.001 x", "found -0.001"},
      {21, "0 step",
       "line 21 (step probability): the step probability of model 's' must lie strictly between 0 "
       "and 1, found 0"},
      {21, "1 step", "strictly between 0 and 1, found 1"},
      {22, "z offspring",
       "line 22 (offspring size distribution): unknown offspring size distribution 'z'"},
      {22, "e offspring",
       "line 22 (offspring size distribution): model 'e' needs an encounter rate c "
       "(the third Allee effect parameter) above 0, but Allee set 1 (line 8) has c = 0"},
      {23, "2 retry", "line 23 (retry): retry must be less than the number of demes (2), found 2"},
      {23, "-1 retry", "retry must not be negative, found -1"},
      {24, "-2 #", "line 24 (target state): the target state must not be negative, found -2"},
      {24, "10",
       "line 24 (target state): a target state of 1 or more must be followed on its line"},
      {24, "10 ", "must be followed on its line"},
      // The character skipped after the target must be a blank: a number ends at one.
      {24, "10#", "line 24 (target state): found '10#': a number ends at a blank or the line end"},
      {24, "10x cond", "found '10x': a number ends at a blank or the line end, so only '10' would"},
  };
  for (const auto& r : rows) {
    param_file f;
    f.set(r.line, r.text);
    auto [message, status] = failure(f.text());
    EXPECT_NE(message.find(r.fragment), std::string::npos) << r.text << "\n" << message;
    // Messages are meant to be printed as one line each, so a line break inside one would split
    // it.
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    // Status 1 stands for wrong content. Status 2 is expected where a file cannot be opened, as in
    // the ParameterFile test below.
    EXPECT_EQ(status, 1) << r.text;
  }
}

// Each probability is checked only where the run reads it.
TEST(ParameterReader, ProbabilitiesAreCheckedOnlyWhereTheRunUsesThem) {
  // The counterpart of the table above: 1e-300, -3 and 1.5 are refused there, where the run would
  // use them. The third case has to meet every condition of a conditioned run, so its samples of 3
  // do not exceed the target of 6 and its offspring model is 'p'. The last one shows that 0 and 1
  // themselves are allowed.
  const std::vector<std::pair<std::string, param_file>> accepted = {
      {"a tiny step probability under a model that steps with 0.5",
       param_file().set(18, "a model").set(21, "1e-300 step")},
      {"multi-step and step values under model k",
       param_file()
           .set(18, "k model\n2 alleles\n-  0.3 / 0.2 - / matrix")
           .set(20, "-3 multi-step")
           .set(21, "7 step")},
      {"extinction and migration of a conditioned run, which reads neither",
       param_file()
           .set(9, "1.5 extinction")
           .set(10, "- 5 / -1 - / migration")
           .set(14, "3 3 samples")
           .set(22, "p offspring")
           .set(23, "1 retry")
           .set(24, "6 cond.txt")},
      {"a probability of exactly 0 or 1", param_file().set(9, "1 extinction").set(20, "1 multi")},
  };
  for (const auto& [what, f] : accepted) {
    const auto [message, status] = failure(f.text());
    // An empty message is how failure() reports accepted text, and comparing the string prints the
    // unexpected refusal if there is one.
    EXPECT_EQ(message, "") << what;
  }
}

// A number right after an entry's values is warned of; a word the entry's
// grammar reads (-1 after the loci or rates), a word, '#' or a file name is not.
TEST(ParameterReader, ExtraNumbersAfterTheValuesAreWarnedOf) {
  struct row {
    param_file file;
    int line;  // 0: no warning
    std::string entry, word;
  };
  // What counts as extra depends on what the entry has used up. Mode 't' takes no seed, so 12345
  // is left over; one chromosome takes one locus count, so the 4 in "3 4" is; after "0.01 -1" the
  // rates are complete, so 0.5 is. A number behind a word, as in "100 replicates 2", is ordinary
  // comment text.
  const std::vector<row> rows = {
      {param_file().set(4, "2 10 replicates"), 4, "number of replicates", "10"},
      {param_file().set(14, "10 10 10 sample sizes"), 14, "sample sizes", "10"},
      {param_file().set(7, "1.5\t-0.2 growth"), 7, "growth rate", "-0.2"},
      {param_file().set(2, "n 5 7"), 2, "seed", "7"},
      {param_file().set(2, "t 12345"), 2, "seed", "12345"},
      {param_file().set(3, "test 2"), 3, "file name base", "2"},
      {param_file().set(10, "- 0.05 / 0 - /  0.3 x"), 10, "migration probabilities", "0.3"},
      {param_file().set(17, "0.01 0.01 0.02 rates"), 17, "recombination rates on chromosome 0",
       "0.02"},
      {param_file().set(17, "0.01 -1 0.5 rates"), 17, "recombination rates on chromosome 0", "0.5"},
      {param_file().set(16, "3 4 loci"), 16, "numbers of loci", "4"},
      {param_file().set(24, "0 5 target"), 24, "target state", "5"},
      {param_file().set(21, "0.5 1e-3 step"), 21, "step probability", "1e-3"},
      {param_file().set(16, "3 -1 loci"), 0, "", ""},
      {param_file().set(17, "0.01 0.01 -1 rates"), 0, "", ""},
      {param_file().set(4, "100 replicates 2"), 0, "", ""},
      {param_file().set(4, "100 x10 replicates"), 0, "", ""},
      {param_file().set(4, "100 #10"), 0, "", ""},
      {param_file().set(11, "0.1 & 10 3 propagules"), 0, "", ""},  // a list ends by its rule
      {param_file(), 0, "", ""},
  };
  for (const row& r : rows) {
    const std::string text = r.file.text();
    const parameters p = read(text);
    if (r.line == 0) {
      EXPECT_TRUE(p.warnings.empty()) << text;
      continue;
    }
    // A fatal check, because the next line takes the first element and must not run on an empty
    // vector.
    ASSERT_EQ(p.warnings.size(), 1u) << text;
    const reader_warning& w = p.warnings[0];
    EXPECT_EQ(w.line, r.line);
    EXPECT_EQ(w.entry, r.entry);
    EXPECT_EQ(w.word, r.word);
    const std::string at = "params.txt, line " + std::to_string(r.line) + " (" + r.entry + "): ";
    // rfind with position 0 tries the match at the very start alone, so this asks whether the text
    // begins with the prefix. Message and refusal share the position but differ after it:
    // "warning: " belongs to the message only.
    EXPECT_EQ(w.message.rfind(at + "warning: the number '" + r.word + "' ", 0), 0u) << w.message;
    EXPECT_EQ(w.refusal.rfind(at + "the number '" + r.word + "' ", 0), 0u) << w.refusal;
    EXPECT_NE(w.refusal.find("(refused under --strict)"), std::string::npos);
  }
}

// Under --strict the first warning is the error; without, each is one line.
TEST(ParameterReader, WarningsArePrintedOrUnderStrictRefused) {
  // Two lines with an extra number each, so that the order can be checked: the warnings come in
  // file order, the replicates before the generations.
  const parameters p = read(param_file().set(4, "2 10 replicates").set(13, "5 7").text());
  std::ostringstream err;
  report_warnings(p, false, err);
  EXPECT_EQ(err.str(), p.warnings[0].message + "\n" + p.warnings[1].message + "\n");
  std::ostringstream none;
  try {
    // Under strict nothing may reach the stream: the first warning travels in the exception as its
    // refusal text, and the second is not reported.
    report_warnings(p, true, none);
    ADD_FAILURE() << "no error under strict";
  } catch (const error& e) {
    EXPECT_EQ(std::string(e.what()), p.warnings[0].refusal);
    EXPECT_EQ(e.status(), 1);
  }
  EXPECT_EQ(none.str(), "");
}

TEST(ParameterReader, FurtherRejectedSettings) {
  struct row {
    param_file file;
    std::string fragment;
  };
  std::vector<row> rows;
  // The param_file is taken by value and copied into the table, so f can be reset and reused for
  // the next case.
  auto add = [&rows](param_file f, const std::string& fragment) { rows.push_back({f, fragment}); };

  param_file f;
  f.set(8, "0.1 |0.5 |0.01 & 0.2 |0.5 |-1 x").set(22, "e offspring");
  add(f, "Allee set 2 (line 8) has c = -1");
  f = param_file();
  f.set(24, "10 cond").set(22, "g offspring");
  add(f,
      "line 24 (target state): a conditioned run records no families, so a sample can be "
      "traced only under the offspring size distributions 'p' and 'x', found 'g'");
  f = param_file();
  f.set(18, "k mutation model\n0 alleles\n- / x");
  add(f, "line 19 (number of alleles): the number of alleles must be at least 1, found 0");
  f = param_file();
  f.set(18, "k mutation model\n2 alleles\n-  -0.1 / 0.2 - / x");
  add(f,
      "line 20 (mutation matrix): entry (1, 2) of the mutation matrix must not be negative, "
      "found -0.1");
  f = param_file();
  // Row 2 sums to 0.5 + 0.5 = 1, which would leave 0 for the diagonal. The limit is strict, so a
  // sum of exactly 1 is already refused.
  f.set(18, "k mutation model\n3 alleles\n-  0.1 0.2 / 0.5 - 0.5 / 0 0 - / x");
  add(f,
      "the entries off the diagonal of row 2 of the mutation matrix must sum to less than 1, "
      "found 1");
  f = param_file();
  f.set(18, "j mutation model").set(19, "-0.5 JSFS").remove(21).remove(20);
  add(f, "line 19 (JSFS mutation value): the JSFS mutation value must not be negative, found -0.5");
  f = three_demes();
  // Retry may be at most the number of demes minus one, so with three demes 3 is the first value
  // refused, while 2 is already too large for the two demes of the example.
  f.set(23, "3 retry");
  add(f, "retry must be less than the number of demes (3), found 3");
  // A truncated file: the preset of the generations never applies.
  f = param_file();
  f.keep(12);
  add(f, "line 13 (number of generations): expected a whole number, found the end of the file");
  f = param_file();
  // Only the first line is left, so the very first entry meets the end of the file, reported at
  // the line where it should have stood.
  f.keep(1);
  add(f, "line 2 (seed): expected a letter, found the end of the file");

  for (const auto& r : rows) {
    auto [message, status] = failure(r.file.text());
    EXPECT_NE(message.find(r.fragment), std::string::npos) << message;
    EXPECT_EQ(status, 1) << message;
  }
}

TEST(ParameterFile, FilesNamedByTheParameterFile) {
  // The parameter file itself.
  try {
    // No line has been read yet, so the message carries the path and the system's reason but no
    // line or entry.
    read_parameter_file("/nonexistent/params.txt", nullptr);
    ADD_FAILURE() << "no error";
  } catch (const error& e) {
    EXPECT_STREQ(e.what(),
                 "An error occurred when opening the file /nonexistent/params.txt: No such file "
                 "or directory");
    EXPECT_EQ(e.status(), 2);
  }

  const std::string params = temp_path("params.txt");
  const std::string cond = temp_path("cond.txt");
  // Goes through read_parameter_file, unlike read(), which accepts "10 cond" without such a file.
  // The parameter file is rewritten on each call, so f can be edited between calls.
  auto outcome = [&](const param_file& f) -> std::pair<std::string, int> {
    write_file(params, f.text());
    try {
      read_parameter_file(params, nullptr);
    } catch (const error& e) {
      return {e.what(), e.status()};
    }
    return {"", 0};
  };

  // A conditioned run: target 2, so the file must hold 2 x 2 numbers.
  param_file f;
  // The second sample of 2 does not exceed the target of 2, so the run is conditioned, although
  // the first deme's sample of 10 is larger. A target of 2 then asks for 2 x 2 = 4 numbers in the
  // condition file.
  f.set(14, "10 2 sample sizes").set(22, "p offspring").set(24, "2 " + cond + " target");
  write_file(cond, "0.5 0.5\n0 1\n");
  EXPECT_EQ(outcome(f), std::make_pair(std::string(), 0));
  // Three numbers instead of four. The file can be opened, so this is an error of content with
  // status 1.
  write_file(cond, "0.5 0.5\n0\n");
  auto [message, status] = outcome(f);
  EXPECT_NE(message.find(params + ", line 24 (target state): the condition file '" + cond +
                         "' must hold 2 x 2 numbers"),
            std::string::npos)
      << message;
  EXPECT_EQ(status, 1);
  // Deleting the file changes nothing in the parameters, so the next call shows the same settings
  // failing with status 2 for a file that cannot be opened.
  std::remove(cond.c_str());
  std::tie(message, status) = outcome(f);
  EXPECT_NE(message.find("cannot open the condition file '" + cond + "'"), std::string::npos);
  EXPECT_EQ(status, 2);
  // Two blanks before '#' name the file '#'; the message says so.
  f.set(24, "2  # target");
  std::tie(message, status) = outcome(f);
  EXPECT_NE(message.find("put exactly one blank between the target state and '#'"),
            std::string::npos)
      << message;
  EXPECT_EQ(status, 2);
  // An unconditioned run never reads its condition file.
  f.set(14, "10 10 sample sizes").set(24, "2 " + cond);
  EXPECT_EQ(outcome(f), std::make_pair(std::string(), 0));

  // Seed files.
  const std::string seedfile = temp_path("seed.txt");
  // Only the number at the start of the seed file is used; the words after it are ignored.
  write_file(seedfile, "987 and more\n");
  f = param_file();
  f.set(2, "f " + seedfile + " seed");
  write_file(params, f.text());
  // Called directly because outcome() throws the parameters away, and the seed itself is checked
  // here.
  parameters p = read_parameter_file(params, nullptr);
  EXPECT_EQ(p.seedmode, 'f');
  EXPECT_EQ(p.seed, 987u);
  // The same file is then tried with no number at its start, which is wrong content and gives
  // status 1, and after its removal, which gives status 2.
  write_file(seedfile, "no seed\n");
  std::tie(message, status) = outcome(f);
  EXPECT_NE(message.find("line 2 (seed): the seed file '" + seedfile + "' does not begin with"),
            std::string::npos)
      << message;
  EXPECT_EQ(status, 1);
  std::remove(seedfile.c_str());
  std::tie(message, status) = outcome(f);
  EXPECT_NE(message.find("line 2 (seed): cannot open the seed file"), std::string::npos);
  EXPECT_EQ(status, 2);
  std::remove(params.c_str());
}

TEST(ParameterReader, SeedFromTheClock) {
  param_file f;
  f.set(2, "t seed");
  // The clock is read before and after, since a second may pass during the read. Both are narrowed
  // to 32 bits so that they compare with the stored seed.
  const auto before = static_cast<std::uint32_t>(std::time(nullptr));
  parameters p = read(f.text());
  const auto after = static_cast<std::uint32_t>(std::time(nullptr));
  EXPECT_EQ(p.seedmode, 't');
  EXPECT_GE(p.seed, before);
  EXPECT_LE(p.seed, after);
  // Mode 't' reads no number, so the base name must still come from its own line and not be
  // mistaken for a seed.
  EXPECT_EQ(p.basename, "test");
}

TEST(Parameters, PropaguleOfAReplicateIsTheLastValueOnceTheListRunsOut) {
  parameters p;
  // The list is set directly, without the reader. Replicates count from 0, so three values cover 0
  // to 2 and replicate 7 falls back to the last one, 10.
  p.propagules = {0.3, 5, 10};
  EXPECT_EQ(p.propagule(0), 0.3);
  EXPECT_EQ(p.propagule(1), 5);
  EXPECT_EQ(p.propagule(2), 10);
  EXPECT_EQ(p.propagule(7), 10);
}

}  // namespace
}  // namespace tarnwick
