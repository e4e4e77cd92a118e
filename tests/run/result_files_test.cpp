// The output header and its column count, the row formats, and writing the
// files with their failure path.
#include "files/result_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "core/error.h"
#include "files/messages.h"
#include "tests/run/run_support.h"

namespace tarnwick {
namespace {

using testing::fields;
using testing::small_parameters;

// Checks the exact text of a run's result files and how those files reach the disk. The header
// tests compare whole strings built from the name constants below, and the statistics count that
// comes with a header is what the row functions take as an argument. The row tests feed small
// hand-made histories to the line and row functions. The file tests construct a result_files in a
// scratch folder, write to it, and then read the files back or catch the error.
const std::string demographic_names =
    "finaldemesize_0 finaldemesize_1 lastzero_0 lastzero_1 tau numberoftries finaldensity "
    "prop_occupied PIBD ";
// The sixteen names for one chromosome. The counts expected in the header tests include them, so a
// name added here must be added there too.
const std::string summary_names =
    "FST Vartotal skewtotal kurttotal num_alleles num_alleles_vardeme num_alleles_varloci "
    "num_alleles_skew Het Het_vardeme Het_varloci Het_skew Var skew kurt numhap ";
const std::string founder_names =
    "P_samefounder_0 P_samefoundevent_0 P_samefounder_1 P_samefoundevent_1 \n";

switches with(bool allstats, bool pwFST) {
  switches sw;
  sw.printallstats = allstats;
  sw.printpwFST = pwFST;
  return sw;
}

// Expected names of one locus with both switches on: five for the whole locus, then five per deme,
// 5 + 2 * 5 = 15. Chromosome 0, two demes and their single pair 1_0 are fixed here.
std::string locus_names(int l) {
  const std::string loc = "chr0_loc" + std::to_string(l);
  std::string names;
  for (const char* s : {"_FST", "_Vartotal", "_skewtotal", "_kurttotal", "_pairwiseFST1_0"})
    names += loc + s + " ";
  for (int d = 0; d < 2; ++d)
    for (const char* s : {"_num_alleles_", "_H_", "_Var_", "_skew_", "_kurt_"})
      names += loc + s + std::to_string(d) + " ";
  return names;
}

TEST(OutputHeader, NamesAndCountsTheTwoDemeExamples) {
  const parameters p = small_parameters("x");  // two demes, one chromosome of two loci
  const output_header plain = make_output_header(p, switches{});
  EXPECT_EQ(plain.text, demographic_names + summary_names + founder_names);
  EXPECT_EQ(plain.statistics_columns, 16);

  const output_header full = make_output_header(p, with(true, true));
  EXPECT_EQ(full.text, demographic_names + locus_names(0) + locus_names(1) +
                           "chr0_numhap_0 chr0_numhap_1 chr0_numhaptotal " + summary_names +
                           founder_names);
  // Two loci of 15 names, three numhap names and the 16 summary names: 30 + 3 + 16 = 49.
  EXPECT_EQ(full.statistics_columns, 49);
}

TEST(OutputHeader, PairwiseValuesAloneAreNamedWhereTheRowHoldsThem) {
  const output_header h = make_output_header(small_parameters("x"), with(false, true));
  EXPECT_EQ(h.text, demographic_names + "chr0_loc0_pairwiseFST1_0 chr0_loc1_pairwiseFST1_0 " +
                        summary_names + founder_names);
  EXPECT_EQ(h.statistics_columns, 18);
}

TEST(OutputHeader, ModelJNamesEverySpectrumCell) {
  parameters p = small_parameters("x");
  // Both switches are on below, yet no locus or summary names are expected: under 'j' the cells
  // take their place.
  p.mutationmodel = 'j';
  p.samplesizes = {1, 1};
  const output_header h = make_output_header(p, with(true, true));
  std::string cells;
  // A sample size of 1 gives indices 0 to 2 in each deme, so nine cells with an m and a v name
  // each make 18 columns.
  for (int i = 0; i <= 2; ++i)
    for (int j = 0; j <= 2; ++j) {
      const std::string ij = std::to_string(i) + std::to_string(j);
      cells += "m" + ij + " v" + ij + " ";
    }
  EXPECT_EQ(h.text, demographic_names + cells + founder_names);
  EXPECT_EQ(h.statistics_columns, 18);
}

TEST(OutputHeader, SeveralChromosomesCarrySuffixes) {
  parameters p = small_parameters("x");
  p.numberofchromosomes = 3;
  p.lociperchromosome = {1, 1, 1};
  const output_header h = make_output_header(p, switches{});
  std::string names;
  for (int c = 0; c < 3; ++c)
    for (const std::string& stem : fields(summary_names))
      names += stem + "_" + std::to_string(c) + " ";
  EXPECT_EQ(h.text, demographic_names + names + founder_names);
  EXPECT_EQ(h.statistics_columns, 48);
}

TEST(OutputHeader, CountMatchesTheNamesForEverySwitchCombination) {
  parameters p = small_parameters("x");
  // Three demes have three pairs where two demes have one, and the chromosomes differ in loci, so
  // a count that fits only the small example fails here.
  p.numberofdemes = 3;
  p.numberofchromosomes = 2;
  p.lociperchromosome = {2, 3};
  const int D = 3;
  for (bool allstats : {false, true})
    for (bool pwFST : {false, true}) {
      const output_header h = make_output_header(p, with(allstats, pwFST));
      int expected = 0;
      // With both switches on, two loci give 16 + 2 * 19 + 4 + 6 = 64 and three give 16 + 3 * 19 +
      // 4 + 9 = 86, together 150. The names outside this count number 4 * D + 5 = 17.
      for (int L : p.lociperchromosome)
        expected +=
            16 + (allstats ? L * (4 + 5 * D) + D + 1 : 0) + (pwFST ? L * D * (D - 1) / 2 : 0);
      EXPECT_EQ(h.statistics_columns, expected) << allstats << pwFST;
      // 3 D + 6 names are not statistics: sizes, lastzero, tau, four run values, founders.
      EXPECT_EQ(static_cast<int>(fields(h.text).size()), expected + 4 * D + 5) << allstats << pwFST;
    }
}

// A record starts with the deme sizes; the entries after them are migration events: source deme,
// target deme, number of migrants.
history_t hand_history() {
  // Deme 0 never empty, deme 1 last empty in record 2, deme 2 empty in the last
  // record, deme 3 empty only in record 0.
  return {{{100, 0, 0, 0}},
          {{100, 5, 0, 2}, {0, 1, 5}, {0, 3, 2}},
          {{100, 0, 3, 4}, {0, 2, 3}},
          {{100, 4, 0, 6}, {0, 1, 4}}};
}

TEST(RowColumns, LastzeroAndTau) {
  const history_t h = hand_history();
  // Zero covers two cases: never empty, and empty only in record 0. Deme 2 is occupied in record 2
  // but empty again in record 3, which gives 3.
  const int expected[] = {0, 2, 3, 0};
  for (int d = 0; d < 4; ++d) EXPECT_EQ(lastzero(h, d), expected[d]) << d;
  // tau counts the records, the starting one included.
  EXPECT_EQ(tau(h), 4);
}

TEST(RowColumns, SideLines) {
  forward_run run;
  run.history = hand_history();
  run.foundersizes = {5, 0, 4};
  EXPECT_EQ(founder_line(run), "5 0 4 \n");
  EXPECT_EQ(demography_line(run.history), "0 5 0 4 \n");
  run.founder = 7;  // a conditioned run writes its founder size alone
  EXPECT_EQ(founder_line(run), "7\n");
  EXPECT_EQ(genotype_line({1, -2, 0}), "1 -2 0 \n");
  EXPECT_EQ(genotype_line({}), "\n");
}

// --demography-all: record by record demes 1 to 3; the arrivals summed from
// the migration events, whose deme-1 entries are the founder line's.
TEST(RowColumns, SideLinesOfEveryColonisedDeme) {
  // foundersizes stays unset because founder_all_line takes its numbers from the events in the
  // history.
  forward_run run;
  run.history = hand_history();
  EXPECT_EQ(demography_all_line(run.history), "0 0 0 5 0 2 0 3 4 4 0 6 \n");
  EXPECT_EQ(founder_all_line(run), "5 0 2 0 3 0 4 0 0 \n");
  // Seven more migrants reach deme 1 in record 1, so only the first entry changes, from 5 to 12.
  run.history[1].push_back({2, 1, 7});  // a colonised deme sends too
  EXPECT_EQ(founder_all_line(run), "12 0 2 0 3 0 4 0 0 \n");
  run.founder = 7;
  EXPECT_EQ(founder_all_line(run), "7\n");
}

// Gives nine values to match the nine demographic names: sizes 1000 7, lastzero 0 0, tau 2, three
// tries, then 0.14, 1 and PIBD 0.25.
row_start two_deme_start() {
  forward_run run;
  run.history = {{{1000, 0}}, {{1000, 7}, {0, 1, 7}}};
  run.numberoftries = 3;
  run.PIBD = 0.25;
  return make_row_start(run, 0.14, 1);
}

TEST(Rows, MissingValuesRowHasAValueForEveryNamedColumn) {
  const std::string row = missing_row(two_deme_start(), 16, 2);
  std::string nans;
  // Sixteen statistics plus two founder values for each of two demes make 20. No blank follows the
  // last nan, unlike the last value of an analysed row.
  for (int i = 0; i < 20; ++i) nans += i < 19 ? "nan " : "nan";
  EXPECT_EQ(row, "1000 7 0 0 2 3 0.14 1 0.25 " + nans + "\n");
  // As many fields as the header of the same parameters names.
  EXPECT_EQ(fields(row).size(), fields(make_output_header(small_parameters("x"), {}).text).size());
}

TEST(Rows, AnalysedRowEndsEveryValueWithABlank) {
  const std::string row = analysed_row(two_deme_start(), {0.5, -1, 2e-7}, {1, 0.3, 0.25, 1}, 3);
  EXPECT_EQ(row, "1000 7 0 0 2 3 0.14 1 0.25 0.5 -1 2e-07 1 0.3 0.25 1 \n");
  try {
    analysed_row(two_deme_start(), {0.5, -1}, {1, 0.3, 0.25, 1}, 3);
    FAIL() << "a row shorter than its header was accepted";
  } catch (const error& e) {
    EXPECT_EQ(e.status(), exit_status::internal);
  }
}

TEST(ResultFiles, TheFilesOfEveryDemeOnlyWhenAskedFor) {
  const testing::scratch folder;
  const std::string base = (folder / "b").string();
  std::ofstream(base + "_Dfile_all.txt") << "earlier\n";
  {
    result_files files(base);
    // The order is founder line, output row, demography line, genotype line.
    files.write_replicate({"f1\n", "r1\n", "d1\n", ""});
  }
  EXPECT_EQ(testing::read_file(base + "_Dfile_all.txt"), "earlier\n");
  EXPECT_FALSE(std::filesystem::exists(base + "_founder_all.txt"));
  {
    result_files files(base, true);
    replicate_lines lines{"f1\n", "r1\n", "d1\n", ""};
    lines.demography_all = "a1\n";
    lines.founder_all = "b1\n";
    // Before the first replicate the earlier file stays, its successor beside it.
    EXPECT_EQ(testing::read_file(base + "_Dfile_all.txt"), "earlier\n");
    EXPECT_TRUE(std::filesystem::exists(base + "_Dfile_all.txt.tarnwick-partial"));
    files.write_replicate(lines);
    files.write_replicate(lines);
  }
  EXPECT_EQ(testing::read_file(base + "_Dfile_all.txt"), "a1\na1\n");
  EXPECT_EQ(testing::read_file(base + "_founder_all.txt"), "b1\nb1\n");
  EXPECT_EQ(testing::read_file(base + "_Dfile.txt"), "d1\nd1\n");
  EXPECT_FALSE(std::filesystem::exists(base + "_founder_all.txt.tarnwick-partial"));
}

TEST(ResultFiles, WritesWholeReplicatesInFileOrder) {
  const testing::scratch folder;
  const std::string base = (folder / "b").string();
  {
    result_files files(base);
    files.write_header("h \n");
    files.write_replicate({"f1\n", "r1\n", "d1\n", ""});
    // An empty string adds nothing to its file, not even a line break, so the demography and
    // genotype files hold one line each after two replicates.
    files.write_replicate({"f2\n", "r2\n", "", "g2\n"});
    EXPECT_EQ(files.replicates_written(), 2);
  }
  EXPECT_EQ(testing::read_file(base + "_output.txt"), "h \nr1\nr2\n");
  EXPECT_EQ(testing::read_file(base + "_founder.txt"), "f1\nf2\n");
  EXPECT_EQ(testing::read_file(base + "_Dfile.txt"), "d1\n");
  EXPECT_EQ(testing::read_file(base + "_Gfile.txt"), "g2\n");
}

TEST(ResultFiles, ReportsTheFileThatCannotBeWritten) {
  const testing::scratch folder;
  const std::string base = (folder / "b").string();
  // Opening /dev/full works but writing to it fails for lack of space, so only the founder file
  // fails.
  std::filesystem::create_symlink("/dev/full", base + "_founder.txt");
  // Declared outside the try block so that the count can still be read after the failure.
  result_files files(base);
  files.write_header("h \n");  // the output file itself is fine
  try {
    files.write_replicate({"f1\n", "r1\n", "d1\n", ""});
    FAIL() << "a full disk went unnoticed";
  } catch (const error& e) {
    EXPECT_EQ(e.status(), exit_status::write_failed);
    EXPECT_NE(std::string(e.what()).find(base + "_founder.txt"), std::string::npos) << e.what();
  }
  EXPECT_EQ(files.replicates_written(), 0);

  try {
    result_files nowhere((folder / "missing" / "b").string());
    FAIL() << "a result file in a missing folder was accepted";
  } catch (const error& e) {
    EXPECT_EQ(e.status(), exit_status::write_failed);
    EXPECT_EQ(std::string(e.what()), "Cannot create the lock file " + folder.path().string() +
                                         "/missing/b.tarnwick-lock: No such file or directory");
  }
}

TEST(ResultFiles, AFolderThatAppearsBeforeTheSwitchStopsItWithTheEarlierFilesIntact) {
  const testing::scratch folder;
  const std::string base = (folder / "b").string();
  for (const char* suffix : {"_output.txt", "_run.txt"})
    std::ofstream(base + suffix) << "earlier\n";
  try {
    result_files files(base);
    files.write_header("h \n");
    files.write_record("record\n");
    // Made after construction, so the folder is met by the step that puts the files in place,
    // which comes with the first write_replicate.
    std::filesystem::create_directories(base + "_Dfile.txt");
    files.write_replicate({"f1\n", "r1\n", "d1\n", ""});
    FAIL() << "the files were put in place over a folder";
  } catch (const error& e) {
    EXPECT_EQ(e.status(), exit_status::write_failed);
    EXPECT_EQ(std::string(e.what()),
              file_messages::cannot_replace(base + "_Dfile.txt", "Is a directory"));
  }
  // Nothing renamed, every temporary file and the lock removed.
  std::set<std::string> left;
  // Listing order is unspecified, hence the set. The error has already destroyed the result_files
  // object on its way out of the try block, so its clean-up is finished here. The b_Dfile.txt
  // expected below is the folder itself.
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    left.insert(entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"b_output.txt", "b_run.txt", "b_Dfile.txt"}));
  EXPECT_EQ(testing::read_file(base + "_output.txt"), "earlier\n");
  EXPECT_EQ(testing::read_file(base + "_run.txt"), "earlier\n");
}

}  // namespace
}  // namespace tarnwick
