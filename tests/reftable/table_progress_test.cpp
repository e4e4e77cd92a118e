// The live line and the closing line of a table on a terminal.
#include "reftable/table_progress.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

namespace tarnwick::reftable {
namespace {

TEST(TableProgress, LineAndSummary) {
  // With no row done there is no pace to go by, so the line ends at the elapsed time.
  EXPECT_EQ(table_progress::line(0, 100, 0), "table: 0 of 100 rows, 0:00 elapsed");
  // The 75 rows left at the pace so far take 30 * 75 / 25 = 90 s, shown as 1:30.
  EXPECT_EQ(table_progress::line(25, 100, 30),
            "table: 25 of 100 rows, 0:30 elapsed, about 1:30 left");
  // 3725 s is 1 h, 2 min and 5 s; a full table has no time left to tell.
  EXPECT_EQ(table_progress::line(100, 100, 3725), "table: 100 of 100 rows, 1:02:05 elapsed");
  EXPECT_EQ(table_progress::summary(1, {{"ok", 1}}, 2, "t.tsv"),
            "table: 1 row (1 ok) in 0:02, written to t.tsv");
}

TEST(TableProgress, CountsRowsByStatus) {
  std::ostringstream shown;
  table_progress p(&shown, 4);
  for (const char* row : {"1\t5\tok\n", "2\t6\trefused: simulation 2, line 6: ...\n", "3\t7\tok\n",
                          "4\t8\tbound: Allee set 1, replicate 1: ...\n"})
    p.written(row);
  p.finish("standard output");
  const std::string text = shown.str();
  EXPECT_EQ(text.substr(0, 1), "\r");
  EXPECT_NE(text.find("table: 1 of 4 rows"), std::string::npos);
  // The text after the last clearing sequence is the closing line; the 3 skips ESC, [ and K.
  const std::string last = text.substr(text.rfind("\033[K") + 3);
  // The cut before " in " leaves out the run's duration, which varies.
  EXPECT_EQ(last.substr(0, last.find(" in ")), "table: 4 rows (1 bound, 2 ok, 1 refused)");
  EXPECT_EQ(text.back(), '\n');
}

TEST(TableProgress, WithoutAStreamWritesNowhere) {
  // Silent means silent: no fallback to the standard streams.
  std::ostringstream out, err, log;
  // rdbuf returns the buffer it replaces; these must be back before the local streams are
  // destroyed and before a failing check prints.
  std::streambuf* const saved[] = {std::cout.rdbuf(out.rdbuf()), std::cerr.rdbuf(err.rdbuf()),
                                   std::clog.rdbuf(log.rdbuf())};
  table_progress silent(nullptr, 2);
  silent.written("1\t2\tok\n");
  silent.written("2\t3\trefused: simulation 2, line 6: ...\n");
  silent.finish("x");
  std::cout.rdbuf(saved[0]);
  std::cerr.rdbuf(saved[1]);
  std::clog.rdbuf(saved[2]);
  EXPECT_EQ(out.str() + err.str() + log.str(), "");
}

}  // namespace
}  // namespace tarnwick::reftable
