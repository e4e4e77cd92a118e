// The executable: command line, errors before any result file is touched, and
// nothing on standard error but messages when it is not a terminal.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/run/binary_support.h"

namespace tarnwick {
namespace {

using testing::read_file;

std::string example(const std::string& name) { return testing::example_text(name); }

TEST(Executable, UsageNeedsExactlyOneArgument) {
  const testing::scratch folder;
  for (const char* arguments : {"", "a b"}) {
    const run_result r = tarnwick_in(folder.path(), arguments);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Use: ./Tarnwick filename\n");
  }
}

TEST(Executable, ABadParameterFileLeavesEarlierResultsAlone) {
  const testing::scratch folder;
  // Model 'j' with three demes is refused only after the base name was read.
  std::string text = example("kallele.txt");
  text.replace(text.find("k mutation model"), 1, "j");
  std::ofstream(folder / "bad.txt") << text;
  for (const char* suffix : testing::result_suffixes)
    std::ofstream(folder / (std::string("kallele") + suffix)) << "earlier results\n";
  const run_result r = tarnwick_in(folder.path(), "bad.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "The mutation model 'j' (JSFS) works only for 2 demes!\n");
  for (const char* suffix : testing::result_suffixes)
    EXPECT_EQ(read_file(folder / (std::string("kallele") + suffix)), "earlier results\n");
  EXPECT_FALSE(std::filesystem::exists(folder / "kallele_run.txt"));
}

TEST(Executable, ARunWritesItsFilesAndNothingElse) {
  const testing::scratch folder;
  std::string text = example("spectrum.txt");
  text.replace(text.find("50 replicates"), 2, "3");
  std::ofstream(folder / "p.txt") << text;
  const run_result r = tarnwick_in(folder.path(), "p.txt");
  EXPECT_EQ(r.status, 0);
  // Not a terminal: no progress line, and without verbose no trace.
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(testing::lines_of(read_file(folder / "spectrum_output.txt")).size(), 4u);
  EXPECT_NE(read_file(folder / "spectrum_run.txt").find("exit status: 0\n"), std::string::npos);
}

// --demography-all adds two files and changes no other byte: the five files
// equal those of a run without it (the record but for its option line and
// times), and deme 1's values in the new files are the old files' lines.
TEST(Executable, DemographyAllFollowsEveryColonisedDeme) {
  const std::string four = example("target.txt");  // four demes, each attempt run to a target
  std::string three = example("colonisation.txt");
  three.replace(three.find("100 replicates"), 3, "6");
  three.replace(three.find("2 demes"), 1, "3");
  three.replace(three.find("1000 50 carrying"), 7, "1000 50 40");
  three.replace(three.find("- 0.05 / 0 - /"), 14, "- 0.05 0.1 / 0 - 0.2 / 0 0.1 - /");
  three.replace(three.find("10 10 sample"), 5, "10 10 5");
  auto base_of = [](const std::string& params) {
    std::istringstream in(params);
    std::string line;
    for (int i = 0; i < 3; ++i) std::getline(in, line);  // the base name's line
    return testing::fields(line)[0];
  };
  for (const std::string& params : {four, three}) {
    const testing::scratch folder;
    const std::filesystem::path plain = folder / "plain", all = folder / "all";
    std::filesystem::create_directories(plain);
    std::filesystem::create_directories(all);
    std::ofstream(plain / "p.txt") << params;
    std::ofstream(all / "p.txt") << params;
    ASSERT_EQ(tarnwick_in(plain, "p.txt").status, 0);
    const run_result r = tarnwick_in(all, "--demography-all p.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string base = base_of(params);
    for (const char* suffix : {"_output.txt", "_founder.txt", "_Dfile.txt", "_Gfile.txt"})
      EXPECT_EQ(read_file(all / (base + suffix)), read_file(plain / (base + suffix))) << suffix;
    const std::string record = read_file(all / (base + "_run.txt"));
    const std::string line = "demography of every colonised deme: " + base + "_Dfile_all.txt " +
                             base + "_founder_all.txt (option --demography-all)\n";
    EXPECT_NE(record.find(line), std::string::npos) << record.substr(0, 400);
    EXPECT_EQ(read_file(plain / (base + "_run.txt")).find("\ndemography of every"),
              std::string::npos);

    const auto sizes = testing::lines_of(read_file(all / (base + "_Dfile_all.txt")));
    const auto deme1 = testing::lines_of(read_file(all / (base + "_Dfile.txt")));
    const auto arrivals = testing::lines_of(read_file(all / (base + "_founder_all.txt")));
    const auto founders = testing::lines_of(read_file(all / (base + "_founder.txt")));
    ASSERT_EQ(sizes.size(), deme1.size());
    ASSERT_EQ(arrivals.size(), founders.size());
    for (std::size_t k = 0; k < sizes.size(); ++k) {
      const auto every = testing::fields(sizes[k]), one = testing::fields(deme1[k]);
      const std::size_t demes = every.size() / one.size();  // colonised demes, D - 1
      ASSERT_EQ(every.size(), demes * one.size()) << k;
      const auto in_every = testing::fields(arrivals[k]), in_one = testing::fields(founders[k]);
      ASSERT_EQ(in_every.size(), demes * in_one.size()) << k;
      for (std::size_t t = 0; t < one.size(); ++t) EXPECT_EQ(every[demes * t], one[t]) << k;
      for (std::size_t t = 0; t < in_one.size(); ++t)
        EXPECT_EQ(in_every[demes * t], in_one[t]) << k;
    }
  }
}

// Its files are never inputs either: a parameter file under one of their
// names is refused with the option (before any file is touched) and runs without it.
TEST(Executable, DemographyAllNeverWritesOverAnInput) {
  const testing::scratch folder;
  std::string text = example("colonisation.txt");
  text.replace(text.find("100 replicates"), 3, "2");
  text.replace(text.find("test file base"), 4, "x");
  std::ofstream(folder / "x_Dfile_all.txt") << text;
  const run_result refused = tarnwick_in(folder.path(), "--demography-all x_Dfile_all.txt");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("x_Dfile_all.txt"), std::string::npos) << refused.err;
  // The dry run says the same, and otherwise names the two files.
  const run_result checked = tarnwick_in(folder.path(), "--check --demography-all x_Dfile_all.txt");
  EXPECT_EQ(checked.status, 1);
  EXPECT_EQ(checked.err, refused.err);
  std::ofstream(folder / "p.txt") << text;
  const run_result listed = tarnwick_in(folder.path(), "--check --demography-all p.txt");
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_NE(listed.out.find("With --demography-all also:\n  x_Dfile_all.txt (exists; a run "
                            "replaces it)\n  x_founder_all.txt\n"),
            std::string::npos)
      << listed.out;
  std::filesystem::remove(folder / "p.txt");
  EXPECT_EQ(files_in(folder.path()), std::vector<std::string>{"x_Dfile_all.txt"});
  EXPECT_EQ(read_file(folder / "x_Dfile_all.txt"), text);
  EXPECT_EQ(tarnwick_in(folder.path(), "x_Dfile_all.txt").status, 0);
}

}  // namespace
}  // namespace tarnwick
