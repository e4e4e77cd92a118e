// The command line: which arguments run, check, help or are refused, and what
// the program prints for each.
#include "run/command_line.h"

#include <gtest/gtest.h>

#include <fstream>

#include "run/command_line_messages.h"
#include "run/messages.h"
#include "tests/run/run_support.h"
#include "tests/run/binary_support.h"

namespace tarnwick {
namespace {

using action = command::action;

struct parse_case {
  std::vector<std::string> arguments;
  action what;
  std::string filename;
  std::string problem;
};

TEST(CommandLine, ParsesEveryForm) {
  const std::string usage = messages::usage;
  const std::string check_usage = command_line_messages::check_usage;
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
      {{"--help"}, action::help, "", ""},
      {{"-h"}, action::help, "", ""},
      {{"--check", "p.txt", "--help"}, action::help, "", ""},
      {{"--version"}, action::version, "", ""},
      {{"--verbose", "p.txt"},
       action::usage,
       "",
       command_line_messages::unknown_option("--verbose")},
      {{"-x"}, action::usage, "", command_line_messages::unknown_option("-x")},
      {{"--help", "--chek"}, action::usage, "", command_line_messages::unknown_option("--chek")},
  };
  for (const parse_case& c : cases) {
    std::string shown;
    for (const std::string& a : c.arguments) shown += "[" + a + "]";
    SCOPED_TRACE(shown);
    const command got = parse_command_line(c.arguments);
    EXPECT_EQ(got.what, c.what);
    EXPECT_EQ(got.filename, c.filename);
    EXPECT_EQ(got.problem, c.problem);
  }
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
  EXPECT_EQ(files_in(folder.path()), std::vector<std::string>{});
}

TEST(CommandLine, UnknownOptionsAreRefused) {
  const testing::scratch folder;
  const run_result r = tarnwick_in(folder.path(), "--frobnicate p.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, command_line_messages::unknown_option("--frobnicate") + "\n");
  const run_result c = tarnwick_in(folder.path(), "--check");
  EXPECT_EQ(c.status, 1);
  EXPECT_EQ(c.err, "Use: ./Tarnwick --check filename\n");
}

// A parameter file named like an option still runs, given with its folder or
// after "--".
TEST(CommandLine, AFileNamedLikeAnOptionRuns) {
  std::string text =
      testing::read_file(std::string(TARNWICK_SOURCE_DIR) + "/examples/spectrum.txt");
  text.replace(text.find("50 replicates"), 2, "2");
  for (const char* arguments : {"./--check", "-- --check"}) {
    SCOPED_TRACE(arguments);
    const testing::scratch folder;
    std::ofstream(folder / "--check") << text;
    const run_result r = tarnwick_in(folder.path(), arguments);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(testing::lines_of(testing::read_file(folder / "spectrum_output.txt")).size(), 3u);
  }
}

}  // namespace
}  // namespace tarnwick
