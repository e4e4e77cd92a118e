// The command line: which arguments run, check, help or are refused, and what
// the program prints for each.
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/messages.h"
#include "parameters/parameter_reader.h"
#include "run/run.h"
#include "tests/run/binary_support.h"
#include "tests/run/run_support.h"

namespace tarnwick {
namespace {

using action = command::action;

// One row of the parsing table, filled by position: the arguments, then the action, file name and
// problem text expected back. The json flag has no column because the loop works out its expected
// value from the other data.
struct parse_case {
  std::vector<std::string> arguments;
  action what;
  std::string filename;
  std::string problem;
};

TEST(CommandLine, ParsesEveryForm) {
  const std::string usage = command_line_messages::usage;
  const std::string check_usage = command_line_messages::check_usage;
  // The rows also fix which rule wins when several apply. Help beats a complete check request, yet
  // an unknown option beats help, so "--help --chek" is refused. After "--" a dash no longer marks
  // an option: "-- --check" runs a file called "--check". Any refused or help row expects an empty
  // file name, even if one was given.
  const std::vector<parse_case> cases = {
      {{}, action::usage, "", usage},
      {{"a.txt", "b.txt"}, action::usage, "", usage},
      {{"p.txt"}, action::run, "p.txt", ""},
      {{"-"}, action::run, "-", ""},
      {{"./--check"}, action::run, "./--check", ""},
      {{"--", "--check"}, action::run, "--check", ""},
      {{"--check", "p.txt"}, action::check, "p.txt", ""},
      {{"p.txt", "--check"}, action::check, "p.txt", ""},
      {{"--check", "--", "-p.txt"}, action::check, "-p.txt", ""},
      {{"--check"}, action::usage, "", check_usage},
      {{"--check", "a.txt", "b.txt"}, action::usage, "", check_usage},
      {{"--json", "--check", "p.txt"}, action::check, "p.txt", ""},
      {{"--json", "p.txt"}, action::usage, "", command_line_messages::json_needs_check},
      {{"--help"}, action::help, "", ""},
      {{"-h"}, action::help, "", ""},
      {{"--check", "p.txt", "--help"}, action::help, "", ""},
      {{"--version"}, action::version, "", ""},
      {{"--allstats", "p.txt", "--no-demography"}, action::run, "p.txt", ""},
      {{"p.txt", "--genotypes", "--check"}, action::check, "p.txt", ""},
      {{"--no-verbose", "--version"}, action::version, "", ""},
      {{"--verbos", "p.txt"}, action::usage, "", command_line_messages::unknown_option("--verbos")},
      {{"--no-check", "p.txt"},
       action::usage,
       "",
       command_line_messages::unknown_option("--no-check")},
      {{"-x"}, action::usage, "", command_line_messages::unknown_option("-x")},
      {{"--help", "--chek"}, action::usage, "", command_line_messages::unknown_option("--chek")},
  };
  for (const parse_case& c : cases) {
    // The brackets keep argument boundaries visible in a failure message, as in
    // "[--check][p.txt]"; the row without arguments shows an empty string.
    std::string shown;
    for (const std::string& a : c.arguments) shown += "[" + a + "]";
    SCOPED_TRACE(shown);
    const command got = parse_command_line(c.arguments);
    EXPECT_EQ(got.what, c.what);
    EXPECT_EQ(got.filename, c.filename);
    EXPECT_EQ(got.problem, c.problem);
    // json must be true only when "--json" was given and the action is check. "--json --check
    // p.txt" therefore expects true, while "--json p.txt" expects false because it ends as usage.
    EXPECT_EQ(got.json,
              std::find(c.arguments.begin(), c.arguments.end(), "--json") != c.arguments.end() &&
                  got.what == action::check);
  }
}

// Each option sets its switch, a later one on the same switch wins, and the
// switches not named keep the built values whatever they are.
TEST(CommandLine, SwitchOptionsOverrideOnlyWhatTheyName) {
  const command c = parse_command_line(
      {"--pwfst", "--no-demography", "p.txt", "--verbose", "--no-verbose", "--genotypes"});
  // The text follows a fixed switch order, not the order typed: "--pwfst" came first but is listed
  // third. "--verbose" has vanished because the later "--no-verbose" replaced it.
  EXPECT_EQ(c.switches_set.text(), "--no-verbose --no-demography --pwfst --genotypes");
  // Both built values are needed: with one alone, a switch forced to that value would look the
  // same as one left untouched.
  for (const bool built : {false, true}) {
    const switches b{built, built, built, built, built};
    const switches s = c.switches_set.over(b);
    EXPECT_FALSE(s.verbose);
    EXPECT_FALSE(s.printdemography);
    EXPECT_EQ(s.printallstats, built);
    EXPECT_TRUE(s.printpwFST);
    EXPECT_TRUE(s.printgenotypes);
  }
  EXPECT_EQ(parse_command_line({"p.txt"}).switches_set.text(), "");
}

// The program with options writes what a run under those switches writes;
// --version still names the built switches, the run record both.
TEST(CommandLine, SwitchOptionsGiveTheRunOfThoseSwitches) {
  const std::string text =
      testing::edited(testing::example_text("colonisation.txt"), {{4, "3 replicates"}});
  const testing::scratch folder;
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the program reads it.
  std::ofstream(folder / "p.txt") << text;
  const run_result r =
      tarnwick_in(folder.path(), "--allstats --pwfst --genotypes --no-demography --no-verbose p.txt");
  ASSERT_EQ(r.status, 0) << r.err;

  // Both runs write files of the same names, so the second gets its own folder and cannot
  // overwrite the first one's results.
  const std::filesystem::path inside = folder / "inside";
  std::filesystem::create_directory(inside);
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(inside);
  std::ofstream("p.txt") << text;
  parameters p = read_parameter_file("p.txt", nullptr);
  // The outputs can only match if both runs draw the same random numbers, so the engine starts
  // from the seed in the parameter file.
  engine rng(p.seed);
  std::ostringstream out, err;
  // The values stand for verbose, printdemography, printallstats, printpwFST and printgenotypes in
  // that order, matching the five options given to the program above.
  ASSERT_EQ(run(p, switches{false, false, true, true, true}, rng, run_setup{}, out, err), 0);
  std::filesystem::current_path(here);
  for (const char* suffix : {"_output.txt", "_founder.txt", "_Dfile.txt", "_Gfile.txt"})
    EXPECT_EQ(testing::read_file(folder / ("test" + std::string(suffix))),
              testing::read_file(inside / ("test" + std::string(suffix))))
        << suffix;
  // Equal files could still be equally wrong, so these two lines check the content itself: nothing
  // with demography off, something with genotypes on.
  EXPECT_EQ(testing::read_file(folder / "test_Dfile.txt"), "");
  EXPECT_NE(testing::read_file(folder / "test_Gfile.txt"), "");

  const std::vector<std::string> record =
      testing::lines_of(testing::read_file(folder / "test_run.txt"));
  // Finding the prefix at position 0 means the line starts with it. The values after it depend on
  // the build, so they are left unchecked.
  EXPECT_EQ(record.at(2).rfind("build switches: verbose ", 0), 0u);
  EXPECT_EQ(record.at(3),
            "switches in force: verbose 0, printdemography 0, printallstats 1, printpwFST 1, "
            "printgenotypes 1 (options --no-verbose --no-demography --allstats --pwfst "
            "--genotypes)");
  EXPECT_EQ(tarnwick_in(folder.path(), "--allstats --no-demography --version").out,
            tarnwick_in(folder.path(), "--version").out);
  // All five switches are named, so the expected line holds whatever values were built in.
  const run_result c = tarnwick_in(
      folder.path(), "--check --genotypes --demography --no-allstats --no-pwfst --no-verbose p.txt");
  EXPECT_NE(c.out.find("Switches in force: verbose off, printdemography on, printallstats off, "
                       "printpwFST off, printgenotypes on\n"),
            std::string::npos);
  EXPECT_EQ(c.out.find("stays empty"), std::string::npos);
}

TEST(CommandLine, HelpAndVersionGoToStandardOutput) {
  const testing::scratch folder;
  for (const char* option : {"--help", "-h"}) {
    const run_result r = tarnwick_in(folder.path(), option);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, help_text());
    EXPECT_EQ(r.err, "");
  }
  EXPECT_NE(help_text().find("./Tarnwick --check filename"), std::string::npos);

  const run_result v = tarnwick_in(folder.path(), "--version");
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.err, "");
  EXPECT_EQ(testing::lines_of(v.out).at(0), std::string("Tarnwick ") + TARNWICK_EXPECTED_VERSION);
  EXPECT_EQ(testing::lines_of(v.out).at(1).rfind("build switches: verbose ", 0), 0u);
  // Neither help nor version may leave a file behind in the working folder.
  EXPECT_EQ(files_in(folder.path()), std::vector<std::string>{});
}

TEST(CommandLine, UnknownOptionsAreRefused) {
  const testing::scratch folder;
  const run_result r = tarnwick_in(folder.path(), "--frobnicate p.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // No p.txt exists in this folder, so the exact message also shows that the option is refused
  // before a missing file is reported.
  EXPECT_EQ(r.err, command_line_messages::unknown_option("--frobnicate") + "\n");
  const run_result c = tarnwick_in(folder.path(), "--check");
  EXPECT_EQ(c.status, 1);
  // The wording is spelled out here, whereas the parsing table compares with the shared constant
  // and would follow a change to it.
  EXPECT_EQ(c.err, "Use: ./Tarnwick --check filename\n");
}

// A parameter file named like an option still runs, given with its folder or
// after "--".
TEST(CommandLine, AFileNamedLikeAnOptionRuns) {
  const std::string text =
      testing::edited(testing::example_text("spectrum.txt"), {{4, "2 replicates"}});
  for (const char* arguments : {"./--check", "-- --check"}) {
    SCOPED_TRACE(arguments);
    // A new folder for each form keeps the second pass from reading the output of the first.
    const testing::scratch folder;
    std::ofstream(folder / "--check") << text;
    const run_result r = tarnwick_in(folder.path(), arguments);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // Two replicates give three lines, one more than the number of replicates.
    EXPECT_EQ(testing::lines_of(testing::read_file(folder / "spectrum_output.txt")).size(), 3u);
  }
}

}  // namespace
}  // namespace tarnwick
