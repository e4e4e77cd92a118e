// The progress line: its text, and that it is erased at the end.
#include "run/progress.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tarnwick {
namespace {

TEST(Progress, LineNamesSetReplicateAttemptsAndTimes) {
  EXPECT_EQ(progress::line(0, 2, 0, 10, 1, 0.2),
            "Allee set 1/2, replicate 1 of 10, attempt 1, 0:00 elapsed");
  // 15 of 20 replicates done in 75 s: 5 left at 5 s each.
  EXPECT_EQ(progress::line(1, 2, 5, 10, 3, 75),
            "Allee set 2/2, replicate 6 of 10, attempt 3, 1:15 elapsed, about 0:25 left");
  EXPECT_EQ(progress::line(0, 1, 1, 2, 1, 4000),
            "Allee set 1/1, replicate 2 of 2, attempt 1, 1:06:40 elapsed, about 1:06:40 left");
}

TEST(Progress, SummaryNamesReplicatesAttemptsTimeAndFiles) {
  EXPECT_EQ(progress::summary(40, 40, 57, 75, {"t_output.txt", "t_run.txt"}),
            "Tarnwick: 40 of 40 replicates written, 57 attempts in 1:15; result files "
            "t_output.txt, t_run.txt");
  EXPECT_EQ(progress::summary(0, 2, 1, 0, {"a"}),
            "Tarnwick: 0 of 2 replicates written, 1 attempt in 0:00; result files a");
}

TEST(Progress, DrawsInPlaceAndErasesItself) {
  std::ostringstream terminal;
  progress shown(&terminal, 1, 3);
  shown.replicate(0, 0);
  shown.finish();
  const std::string text = terminal.str();
  EXPECT_EQ(text.rfind("\rAllee set 1/1, replicate 1 of 3, 0:00 elapsed\033[K", 0), 0u) << text;
  EXPECT_EQ(text.substr(text.size() - 4), "\r\033[K");

  // Nothing drawn, nothing to erase; a redraw within 200 ms of the last one
  // is left out, so a fast run does not flood the terminal.
  std::ostringstream quiet;
  progress fresh(&quiet, 1, 3);
  fresh.finish();
  EXPECT_EQ(quiet.str(), "");
  fresh.replicate(0, 0);
  fresh.attempt(2);
  EXPECT_EQ(quiet.str(), "\rAllee set 1/1, replicate 1 of 3, 0:00 elapsed\033[K");
}

// Off a terminal: one notice a minute while the replicate has no accepted
// attempt, none before the first minute and none on the progress stream.
TEST(Progress, NoticesAStuckReplicateOnceAMinute) {
  using namespace std::chrono_literals;
  std::ostringstream log;
  progress shown(nullptr, 2, 5, &log);
  shown.replicate(1, 2);
  const auto start = progress::clock::now();
  shown.attempt(1, start + 30s);
  EXPECT_EQ(log.str(), "");
  shown.attempt(500, start + 61s);
  shown.attempt(900, start + 90s);  // within the minute after the notice
  shown.attempt(1300, start + 125s);
  EXPECT_EQ(log.str(), progress::notice(1, 2, 2, 5, 500, 1) + "\n" +
                           progress::notice(1, 2, 2, 5, 1300, 2) + "\n");
  EXPECT_EQ(progress::notice(1, 2, 2, 5, 500, 1),
            "Allee set 2/2, replicate 3 of 5: no attempt accepted yet after 1 minute and 500 "
            "attempts; the run goes on until one is accepted or --max-attempts is reached");
  // A new replicate starts its own minute.
  shown.replicate(1, 3);
  shown.attempt(1, progress::clock::now() + 59s);
  EXPECT_EQ(log.str().find("replicate 4"), std::string::npos);
}

}  // namespace
}  // namespace tarnwick
