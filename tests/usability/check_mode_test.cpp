// The dry run: what it prints for a table of parameter files, and that it
// fails exactly as the run fails, with no file created either way.
#include "check/check_mode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "parameters/parameter_reader.h"
#include "tests/run/binary_support.h"
#include "tests/run/run_support.h"

namespace tarnwick {
namespace {

using testing::lines_of;
using testing::read_file;

std::string example(const std::string& name) { return testing::example_text(name); }

using testing::edited;
using edit = testing::line_edit;

std::string describe(const std::string& text, const switches& sw = {}) {
  std::istringstream in(text);
  return describe_parameters(read_parameters(in, nullptr, "p.txt"), sw, "p.txt");
}

// The output column names the printout lists, unwrapped.
std::vector<std::string> listed_columns(const std::string& printout) {
  // The heading opens the list, lines indented by two spaces belong to it, and the next line
  // without that indent closes it. The closing matters because the result files further down are
  // indented the same way and would otherwise be taken for columns.
  std::vector<std::string> names;
  bool inside = false;
  for (const std::string& line : lines_of(printout)) {
    // Searching backwards from position 0 can match only at the start of the line, so this is a
    // prefix test. The heading's own words, the column counts, are not collected.
    if (line.rfind("Output columns:", 0) == 0) {
      inside = true;
    } else if (inside && line.rfind("  ", 0) == 0) {
      for (const std::string& f : testing::fields(line)) names.push_back(f);
    } else {
      inside = false;
    }
  }
  return names;
}

// Edits of examples/colonisation.txt, whose lines are: 2 seed, 3 base name,
// 8 Allee sets, 11 propagules, 12 multiple migrations, 14 sample sizes,
// 15 chromosomes, 16 loci, 17 recombination, 18 model, 19-21 mutation
// parameters, 22 offspring model, 23 retry, 24 target state.
struct printout_case {
  const char* what;
  // Each edit gives a line number of the unedited example, its new text and, optionally, true to
  // drop the line. The numbers stay those of the example even when an earlier edit puts several
  // lines in place of one; the expected output, in contrast, uses the line numbers of the edited
  // text.
  std::vector<edit> edits;
  // Each must equal a whole line of the printout, without its newline. Their order is not
  // compared, and further lines in the printout do not fail the case.
  std::vector<std::string> expected_lines;
  switches sw{};
};

TEST(CheckMode, PrintsWhatEachFileMeans) {
  // Only these two are set by hand. The demography switch is on by default, which is why the case
  // that uses this set expects three switches on.
  switches all_stats;
  all_stats.printallstats = true;
  all_stats.printpwFST = true;
  const std::vector<printout_case> cases = {
      {"the example",
       {},
       {"line 2  seed: 12345", "line 3  file name base: test",
        "line 8  Allee effect parameters: (0.1, 0.5, 0) (0.2, 0.5, 0)",
        "line 17  recombination rates on chromosome 0: 0.01 0.01",
        "derived  conditioned: 0 (target state 0)",
        "derived  forward run: fixed length, 50 generations per attempt",
        "Replicates: 200 (100 for each of the 2 Allee sets), one output row each",
        "Output columns: 29, of which 16 statistics columns"}},
      {"an extra number after the values is shown beside the setting",
       {{4, "2 10 replicates"}},
       {"p.txt reads without errors, with 1 warning; nothing was run and no file was written.",
        "line 4  number of replicates: 2 per Allee set",
        "  p.txt, line 4 (number of replicates): warning: the number '10' after the value of this "
        "entry is not read (the rest of the line is a comment); remove it, or check the values "
        "before it"}},
      {"missing Allee values are 0",
       {{8, "0.5 |0.2 & 0.7 x"}},
       {"line 8  Allee effect parameters: (0.5, 0.2, 0) (0.7, 0, 0)"}},
      {"propagule values per replicate",
       {{11, "0.3 & 5 & 10 x"}},
       {"line 11  propagule values: 0.3 5 10 (replicate 1: proportion 0.3 of the sending deme; "
        "replicate 2: 5 migrants; replicates 3 and later: 10 migrants)"}},
      {"-1 gives every chromosome the first number of loci",
       {{15, "4 chromosomes"},
        {16, "3 -1 loci"},
        {17, "0.01 0.01 c0\n0.02 0.02 c1\n0.03 0.03 c2\n0.04 -1 c3"}},
       {"line 16  numbers of loci: 3 3 3 3",
        "line 20  recombination rates on chromosome 3: 0.04 0.04",
        "line 21  mutation model: s (stepwise, geometric multi-step sizes)",
        "Output columns: 77, of which 64 statistics columns"}},
      {"-1 repeats the first recombination rate",
       {{16, "4 loci"}, {17, "0.01 -1 rates"}},
       {"line 17  recombination rates on chromosome 0: 0.01 0.01 0.01"}},
      {"one locus: no recombination line, the model on the next line",
       {{16, "1 locus"}, {17, "", true}},
       {"no line  recombination rates: none (no chromosome has 2 or more loci, so the file has "
        "no recombination lines)",
        "line 17  mutation model: s (stepwise, geometric multi-step sizes)",
        "line 23  target state: 0 (no target)"}},
      {"the K-allele matrix gets its diagonal",
       {{18, "k model\n2 alleles\n-  0.3 / 0.2 - / matrix"}},
       {"line 19  number of alleles: 2",
        "line 20  mutation matrix: (0.7, 0.3) (0.2, 0.8) "
        "(diagonal computed)",
        "line 21  mutation rate: 0.0005 (not used by model 'k')"}},
      {"another model letter steps with probability 0.5",
       {{18, "a model"}},
       {"line 18  mutation model: a (stepwise with step probability 0.5)",
        "line 21  step probability: 0.5 (not used: model 'a' steps with 0.5)"}},
      {"a target state without condition file",
       {{24, "10 # target"}},
       {"line 13  number of generations: 50 (not used: runs go to the target state)",
        "line 24  target state: 10, no condition file",
        "derived  conditioned: 0 (no condition file)",
        "derived  forward run: every attempt runs until deme 1 reaches 10 or is empty; an "
        "attempt is run again while deme 1 ends below 10"}},
      {"multiple migrations keep the fixed length",
       {{12, "1 multiple"}, {24, "10 cond.txt"}},
       {"line 12  multiple migrations allowed: 1 (yes)",
        "line 24  target state: 10, condition file 'cond.txt'",
        "derived  conditioned: 0 (multiple migrations are allowed)",
        "derived  forward run: fixed length, 50 generations per attempt; an attempt is run "
        "again while deme 1 ends below 10"}},
      {"a conditioned run",
       {{14, "3 3 samples"}, {22, "p offspring"}, {24, "3 cond.txt"}},
       {"line 13  number of generations: 50 (not used by the conditioned chain)",
        "derived  conditioned: 1",
        "derived  forward run: conditioned chain: deme 1 is founded once and grows to 3 along "
        "the transition matrix of 'cond.txt', read once at the start"}},
      {"a sample larger than the target state",
       {{24, "3 cond.txt"}},
       {"derived  conditioned: 0 (the sample size of deme 1 exceeds the target state)"}},
      {"every build switch that adds columns",
       {{16, "2 loci"}, {17, "0.01 rate"}},
       {"Output columns: 62, of which 49 statistics columns",
        "Switches in force: verbose off, printdemography on, printallstats on, printpwFST on, "
        "printgenotypes off"},
       all_stats},
  };
  const std::string base = example("colonisation.txt");
  for (const printout_case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case edits a fresh copy of the example, so edits do not add up from one case to the
    // next.
    const std::vector<std::string> lines = lines_of(describe(edited(base, c.edits), c.sw));
    for (const std::string& expected : c.expected_lines)
      EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end())
          << "missing: " << expected;
  }
}

TEST(CheckMode, ListsTheSpectrumColumns) {
  const std::string text =
      edited(example("colonisation.txt"),
             {{14, "1 1 samples"}, {18, "j model\n0.001 JSFS"}, {19, "", true}, {20, "", true}, {21, "", true}});
  const std::string printout = describe(text);
  // The newlines on both sides make this a match of the whole line, not of a part of a longer one.
  EXPECT_NE(printout.find("\nline 19  JSFS mutation value: 0.001\n"), std::string::npos);
  EXPECT_NE(printout.find("\nOutput columns: 31, of which 18 statistics columns\n"),
            std::string::npos);
  std::vector<std::string> expected = {
      "finaldemesize_0", "finaldemesize_1", "lastzero_0",    "lastzero_1", "tau",
      "numberoftries",   "finaldensity",    "prop_occupied", "PIBD"};
  // A sample size of 1 in each deme gives the indices 0 to 2, so there are 3 * 3 = 9 cells with
  // two columns each: the 18 statistics columns. With the 9 names before them and the 4 after them
  // the total is 31.
  for (int i = 0; i <= 2; ++i)
    for (int j = 0; j <= 2; ++j) {
      // The two columns of a cell stand side by side and the second index runs fastest: m00 v00
      // m01 v01 up to m22 v22.
      expected.push_back("m" + std::to_string(i) + std::to_string(j));
      expected.push_back("v" + std::to_string(i) + std::to_string(j));
    }
  for (const char* name :
       {"P_samefounder_0", "P_samefoundevent_0", "P_samefounder_1", "P_samefoundevent_1"})
    expected.push_back(name);
  // Compares the order as well as the names, which the counts above cannot show.
  EXPECT_EQ(listed_columns(printout), expected);
}

// The whole printout of the example, through the program itself.
TEST(CheckMode, TheExampleInFull) {
  const testing::scratch folder;
  std::ofstream(folder / "p.txt") << example("colonisation.txt");
  run_result r = tarnwick_in(folder.path(), "--check p.txt");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // The memory line names this machine's memory: checked up to it.
  const std::size_t memory = r.out.find("\nMemory: about ");
  // Without this line the positions computed next would be meaningless, so the test stops here.
  ASSERT_NE(memory, std::string::npos);
  // The match begins with the newline before the line, so the search starts one further on;
  // otherwise it would find that same newline again.
  const std::size_t end = r.out.find('\n', memory + 1);
  EXPECT_NE(r.out.substr(memory, end - memory)
                .find(" at the peak of one replicate (records of 51 generations "),
            std::string::npos);
  // Starting at memory + 1, a length of end - memory covers the line and its closing newline, so
  // the replacement has to bring a newline of its own.
  r.out.replace(memory + 1, end - memory, "Memory: ...\n");
  // This is the entire output, including the newline at the end. A new setting, column or switch
  // in the printout has to be added here too, and the column names are wrapped exactly as printed.
  EXPECT_EQ(r.out, R"(p.txt reads without errors; nothing was run and no file was written.

line 2  seed: 12345
line 3  file name base: test
line 4  number of replicates: 100 per Allee set
line 5  number of demes: 2
line 6  carrying capacities: 1000 50
line 7  growth rate: 1.5
line 8  Allee effect parameters: (0.1, 0.5, 0) (0.2, 0.5, 0)
line 9  extinction probability: 0
line 10  migration probabilities: (0, 0.05) (0, 0) (row i: from deme i to each deme)
line 11  propagule values: 0.1 10 (replicate 1: proportion 0.1 of the sending deme; replicates 2 and later: 10 migrants)
line 12  multiple migrations allowed: 0 (no)
line 13  number of generations: 50
line 14  sample sizes: 10 10
line 15  number of chromosomes: 1
line 16  numbers of loci: 3
line 17  recombination rates on chromosome 0: 0.01 0.01
line 18  mutation model: s (stepwise, geometric multi-step sizes)
line 19  mutation rate: 0.0005
line 20  multi-step probability: 0.1
line 21  step probability: 0.5
line 22  offspring size distribution: g (Poisson number of pairs, geometric offspring per pair)
line 23  retry: 1 (an attempt is accepted when more than 1 deme can supply the full sample)
line 24  target state: 0 (no target)
derived  conditioned: 0 (target state 0)
derived  forward run: fixed length, 50 generations per attempt

Replicates: 200 (100 for each of the 2 Allee sets), one output row each
Output columns: 29, of which 16 statistics columns
  finaldemesize_0 finaldemesize_1 lastzero_0 lastzero_1 tau numberoftries finaldensity prop_occupied
  PIBD FST Vartotal skewtotal kurttotal num_alleles num_alleles_vardeme num_alleles_varloci
  num_alleles_skew Het Het_vardeme Het_varloci Het_skew Var skew kurt numhap P_samefounder_0
  P_samefoundevent_0 P_samefounder_1 P_samefoundevent_1
Memory: ...
Result files:
  test_output.txt
  test_founder.txt
  test_Dfile.txt
  test_Gfile.txt (stays empty: printgenotypes off)
  test_run.txt
Switches in force: verbose off, printdemography on, printallstats off, printpwFST off, printgenotypes off
)");
  // The five result files are named in the printout, yet the folder still holds the parameter file
  // alone.
  EXPECT_EQ(files_in(folder.path()), std::vector<std::string>{"p.txt"});
}

TEST(CheckMode, NamesResultFilesARunWouldReplaceAndLeavesThemAlone) {
  const testing::scratch folder;
  std::ofstream(folder / "p.txt") << example("colonisation.txt");
  // Puts a result file in place beforehand, with contents that would show if the check opened it
  // for writing and emptied it.
  std::ofstream(folder / "test_output.txt") << "earlier results\n";
  const run_result r = tarnwick_in(folder.path(), "--check p.txt");
  EXPECT_EQ(r.status, 0);
  // The expected text runs on to the end of the next line, so it also shows that a file which does
  // not exist yet is listed without a remark.
  EXPECT_NE(r.out.find("\n  test_output.txt (exists; a run replaces it)\n  test_founder.txt\n"),
            std::string::npos);
  EXPECT_EQ(read_file(folder / "test_output.txt"), "earlier results\n");
  EXPECT_EQ(files_in(folder.path()), (std::vector<std::string>{"p.txt", "test_output.txt"}));
}

TEST(CheckMode, ListsAFileWhoseResultFilesCannotBeCreatedThenSaysWhy) {
  const testing::scratch folder;
  std::ofstream(folder / "p.txt") << example("colonisation.txt");
  // A folder of that name makes creating the file fail whatever permissions the user has. The
  // test_output.txt and test_founder.txt files come before it in the list and could be created, so
  // this also covers a failure partway through.
  std::filesystem::create_directory(folder / "test_Dfile.txt");
  const run_result r = tarnwick_in(folder.path(), "--check p.txt");
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.out.rfind("p.txt reads without errors", 0), 0u);
  EXPECT_NE(r.out.find("\n  test_Dfile.txt (cannot be created: Is a directory)\n"),
            std::string::npos);
  // The switches are the last line of the printout, so finding them shows that the listing was
  // finished despite the failure. The reason then goes to the error output, with status 4.
  EXPECT_NE(r.out.find("\nSwitches in force: "), std::string::npos);
  EXPECT_EQ(r.err, "Cannot create the result file test_Dfile.txt: Is a directory\n");
  // Neither the result files listed before the blocked one nor those after it may remain.
  EXPECT_EQ(files_in(folder.path()), (std::vector<std::string>{"p.txt", "test_Dfile.txt"}));
  EXPECT_TRUE(std::filesystem::is_empty(folder / "test_Dfile.txt"));
}

// Files the run refuses: the check must give the run's message and status,
// and neither may leave a file behind.
struct refusal {
  const char* what;
  std::string text;     // empty: no parameter file at all
  // In the table below, 1 goes with contents that are refused, 2 with an input file that cannot be
  // opened, and 4 with result files that cannot be created.
  int status;           // 0: any failure, as long as both agree
  bool folder = false;  // p.txt is a folder
};

// Runs the program twice on the same input, once for real and once with --check, and compares the
// two outcomes. Besides the fixed status, the run itself is the reference for the expected
// message, so rewording a message needs no change here as long as both ways print the same.
TEST(CheckMode, RefusesWhatTheRunRefusesWithTheSameMessage) {
  const std::string base = example("colonisation.txt");
  std::string three_demes_j = example("kallele.txt");
  // Changes the model letter alone, so the file still has three demes. The two-deme example reads
  // with model j in the spectrum test above.
  three_demes_j.replace(three_demes_j.find("k mutation model"), 1, "j");
  const std::vector<refusal> cases = {
      {"no parameter file", "", 2},
      {"model j with three demes", three_demes_j, 1},
      {"a list line that ends after its last value", edited(base, {{8, "0.1 |0.5 |0"}}), 1},
      {"a matrix without its row separator", edited(base, {{10, "- 0.05 / 0 -"}}), 1},
      {"retry not below the number of demes", edited(base, {{23, "2 retry"}}), 1},
      {"a word where a number belongs", edited(base, {{13, "fifty generations"}}), 1},
      {"a letter O glued to a number", edited(base, {{4, "2O0 replicates"}}), 1},
      {"a seed file that does not exist", edited(base, {{2, "f no_seed_file.txt seed"}}), 2},
      {"a condition file that does not exist",
       edited(base, {{14, "3 3 samples"}, {22, "p offspring"}, {24, "3 no_condition_file.txt"}}),
       2},
      {"a base name in a folder that does not exist",
       edited(base, {{3, "no_such_folder/test base"}}), 4},
      {"a folder where the parameter file belongs", "", 0, true},
  };
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.what);
    const testing::scratch folder;
    // Each program run gets its own folder, so nothing one leaves behind can influence the other.
    // Both are started inside their folder with the same relative name p.txt, which lets the
    // messages be compared character for character.
    const std::filesystem::path run_folder = folder / "run";
    const std::filesystem::path check_folder = folder / "check";
    for (const auto& f : {run_folder, check_folder}) {
      std::filesystem::create_directory(f);
      // With an empty text no file is written at all, which is the case of the missing parameter
      // file; it does not stand for an empty one.
      if (!c.text.empty()) std::ofstream(f / "p.txt") << c.text;
      if (c.folder) std::filesystem::create_directory(f / "p.txt");
    }
    const run_result run = tarnwick_in(run_folder, "p.txt");
    const run_result check = tarnwick_in(check_folder, "--check p.txt");
    // For status 0 the exact number is left open. The lines below still demand that the run fails,
    // that the check ends with the same status and that the message is not empty.
    if (c.status != 0) {
      EXPECT_EQ(run.status, c.status);
    }
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(check.status, run.status);
    EXPECT_NE(run.err, "");
    EXPECT_EQ(check.err, run.err);
    // A file that reads is listed even when its result files cannot be created.
    if (c.status == 4)
      EXPECT_EQ(check.out.rfind("p.txt reads without errors", 0), 0u) << check.out;
    else
      EXPECT_EQ(check.out, "");
    // What the check folder held before the program started. The list is empty just for the
    // missing parameter file; a folder named p.txt counts as an entry like a file.
    const std::vector<std::string> input = c.text.empty() && !c.folder
                                               ? std::vector<std::string>{}
                                               : std::vector<std::string>{"p.txt"};
    EXPECT_EQ(files_in(check_folder), input);
  }
}

}  // namespace
}  // namespace tarnwick
