// A table stopped by SIGINT or SIGTERM, on one thread or several: the rows
// written are whole, in id order, the rows of the same table made to the
// end; the program says how many and exits with 128 + the signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/reftable/table_support.h"

namespace tarnwick::testing {
namespace {

pid_t start_table(const std::filesystem::path& folder, const char* threads) {
  return start_in(folder,
                  {"--table", "priors.txt", "t.txt", "--simulations", "1000000", "--seed", "3",
                   "--threads", threads, "--output", "table.tsv"},
                  "", "stderr.txt");
}

std::size_t line_count(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(TableStop, AStoppedTableKeepsWholeRowsInIdOrder) {
  for (const auto& [signal, threads] : {std::pair<int, const char*>{SIGINT, "1"}, {SIGTERM, "3"}}) {
    scratch dir;
    write_text(dir / "t.txt", small_template());
    write_text(dir / "priors.txt", "growth_rate uniform 1.2 2\n");
    const pid_t child = start_table(dir.path(), threads);
    ASSERT_GT(child, 0);
    // Until some rows are out past the header.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (line_count(read_file(dir / "table.tsv")) < 40 &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(child, signal);
    int raw = 0;
    waitpid(child, &raw, 0);
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 128 + signal);
    const std::string table = read_file(dir / "table.tsv");
    const std::size_t rows = parse_table(table).rows.size();
    // The 40 lines seen were the header's and whole rows.
    EXPECT_GE(rows, 40 - header_lines(table));
    EXPECT_EQ(read_file(dir / "stderr.txt"),
              std::string("interrupted by ") + (signal == SIGINT ? "SIGINT" : "SIGTERM") +
                  " (table stopped; " + std::to_string(rows) + " rows are complete)\n");
    const run_result whole = tarnwick_in(
        dir.path(), "--table priors.txt t.txt --seed 3 --simulations " + std::to_string(rows));
    EXPECT_EQ(without_end_line(table), without_end_line(whole.out));
    EXPECT_EQ(parse_table(table).end, "# end: " + std::to_string(rows) +
                                          " rows, stopped at simulation " +
                                          std::to_string(rows + 1) + ": interrupted by " +
                                          (signal == SIGINT ? "SIGINT" : "SIGTERM"));
  }
}

}  // namespace
}  // namespace tarnwick::testing
