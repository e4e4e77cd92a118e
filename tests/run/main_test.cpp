// The executable: command line, errors before any result file is touched, and
// nothing on standard error but messages when it is not a terminal.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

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

}  // namespace
}  // namespace tarnwick
