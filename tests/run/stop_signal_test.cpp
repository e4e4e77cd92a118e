// Orderly stops: the signal note itself, and the program interrupted by
// SIGINT or SIGTERM in the middle of a long run, whose files must hold exactly
// the replicates an uninterrupted run of that many would have written.
#include "core/stop_signal.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "core/error.h"
#include "files/result_files.h"
#include "run/analysis.h"
#include "run/messages.h"
#include "run/replicates.h"
#include "tests/run/binary_support.h"
#include "tests/run/run_support.h"

namespace tarnwick {
namespace {

using testing::first_lines;
using testing::lines_of;
using testing::read_file;

TEST(StopSignals, NoteTheSignalWhileTheyLiveAndRestoreTheHandlersAfter) {
  for (int signal : {SIGINT, SIGTERM}) {
    struct sigaction before {};
    sigaction(signal, nullptr, &before);
    {
      const stop_signals stop;
      EXPECT_EQ(stop_signals::received(), 0);
      std::raise(signal);
      EXPECT_EQ(stop_signals::received(), signal);
    }
    struct sigaction after {};
    sigaction(signal, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    // A new run starts without the old note.
    const stop_signals stop;
    EXPECT_EQ(stop_signals::received(), 0);
  }
  EXPECT_EQ(interrupted_status(SIGINT), 130);
  EXPECT_EQ(interrupted_status(SIGTERM), 143);
  EXPECT_EQ(signal_name(SIGINT), "SIGINT");
  EXPECT_EQ(signal_name(SIGTERM), "SIGTERM");
}

// A noted signal is honoured inside the long phases of a replicate too: the
// generations of a fixed-length attempt, the analysis and the header.
TEST(StopSignals, AreHonouredInsideTheLongPhases) {
  parameters p = testing::small_parameters("x");
  const stop_signals stop;
  std::raise(SIGTERM);
  auto stops = [](const std::function<void()>& phase) {
    try {
      phase();
    } catch (const error& e) {
      return e.status();
    }
    return 0;
  };
  engine rng(3);
  progress silent(nullptr, 1, 1);
  EXPECT_EQ(stops([&] { metapopulation_run(p, p.alleesets[0], 0.1, rng, nullptr, silent); }), 143);
  forward_run run;
  run.history = {{{200, 30}}};
  run.samplesizes = p.samplesizes;
  run.familysizes.assign(2, {});
  EXPECT_EQ(stops([&] { analyse_replicate(p, switches{}, run, rng, nullptr); }), 143);
  p.lociperchromosome = {20000};  // a header of more than 65536 names
  p.recombinationrates = {std::vector<double>(19999, 0.1)};
  EXPECT_EQ(stops([&] { make_output_header(p, switches{false, true, true, false, false}); }), 143);
}

TEST(StopSignals, CallsAreInterruptedForTheRunAndRestartedOnRequest) {
  for (const auto calls : {stop_signals::calls::interrupted, stop_signals::calls::restarted}) {
    const stop_signals stop(calls);
    struct sigaction now {};
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ((now.sa_flags & SA_RESTART) != 0, calls == stop_signals::calls::restarted);
    EXPECT_EQ(now.sa_flags & SA_RESETHAND, 0);  // a repeat is caught like the first
    sigaction(SIGXFSZ, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
  }
}

TEST(StopSignals, RepeatedSignalsKeepTheFirstAndTheOrderlyStop) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const stop_signals stop;
    std::raise(SIGTERM);
    std::raise(SIGTERM);
    std::raise(SIGINT);   // sent by kill, not typed at a terminal
    std::raise(SIGXFSZ);  // ignored
    _exit(stop_signals::received() == SIGTERM ? 0 : 2);
  }
  int raw = 0;
  ASSERT_EQ(waitpid(child, &raw, 0), child);
  ASSERT_TRUE(WIFEXITED(raw)) << "ended by signal " << WTERMSIG(raw);
  EXPECT_EQ(WEXITSTATUS(raw), 0);
}

std::string colonisation(int replicates) {
  return testing::edited(testing::example_text("colonisation.txt"),
                         {{4, std::to_string(replicates) + " replicates"}});
}

// Starts the program on p.txt in folder, its output in stdout.txt and stderr.txt.
pid_t start_in(const std::filesystem::path& folder) {
  return tarnwick::start_in(folder, {"p.txt"}, "stdout.txt", "stderr.txt");
}

TEST(StopSignals, AnInterruptedRunKeepsWholeReplicatesAndSaysHowMany) {
  for (int signal : {SIGINT, SIGTERM}) {
    const std::string name = signal_name(signal);
    const testing::scratch scratch;
    const auto folder = scratch / "interrupted";
    const auto reference = scratch / "reference";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(reference);
    std::ofstream(folder / "p.txt") << colonisation(100000);  // minutes of work
    const pid_t child = start_in(folder);
    ASSERT_GT(child, 0);
    // Wait until a few replicates are in the output file, then interrupt.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (lines_of(read_file(folder / "test_output.txt")).size() < 4 &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(child, signal);
    const int status = wait_status(child);
    ASSERT_EQ(status, 128 + signal) << name;

    const std::string output = read_file(folder / "test_output.txt");
    const auto rows = lines_of(output).size() - 1;
    ASSERT_GE(rows, 3u) << name;
    ASSERT_LT(rows, 200000u) << name;
    EXPECT_EQ(read_file(folder / "stderr.txt"),
              "interrupted by " + name + " (run stopped; " + std::to_string(rows) +
                  " replicates are complete in the result files)\n");
    const std::string record = read_file(folder / "test_run.txt");
    EXPECT_NE(record.find("replicates written: " + std::to_string(rows) + " of 200000\n"),
              std::string::npos)
        << record;
    EXPECT_NE(record.find("exit status: " + std::to_string(128 + signal) + "\n"),
              std::string::npos);
    EXPECT_NE(record.find("stopped by: interrupted by " + name + "\n"), std::string::npos);
    EXPECT_EQ(record.find("(running)"), std::string::npos);

    // The same seed and that many replicates, uninterrupted: the interrupted
    // files are exactly its first replicates, each whole.
    std::ofstream(reference / "p.txt") << colonisation(static_cast<int>(rows));
    const pid_t full = start_in(reference);
    ASSERT_EQ(wait_status(full), 0);
    EXPECT_EQ(output, first_lines(read_file(reference / "test_output.txt"), rows + 1)) << name;
    for (const char* suffix : {"_founder.txt", "_Dfile.txt", "_Gfile.txt"}) {
      const std::string expected =
          first_lines(read_file(reference / (std::string("test") + suffix)), rows);
      EXPECT_EQ(read_file(folder / (std::string("test") + suffix)), expected) << name << suffix;
    }
  }
}

TEST(StopSignals, AnAttemptThatCanNeverSucceedCanStillBeInterrupted) {
  // Deme 1 holds at most about 50, so a target of 100000 is never reached:
  // each attempt runs until deme 1 is empty and is then rejected, for ever.
  const testing::scratch scratch;
  std::string text = colonisation(1);
  text.replace(text.find("0 # target state"), 1, "100000");
  std::ofstream(scratch / "p.txt") << text;
  const pid_t child = start_in(scratch.path());
  ASSERT_GT(child, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(child, SIGINT);
  ASSERT_EQ(wait_status(child), 130);
  EXPECT_EQ(read_file(scratch / "stderr.txt"),
            std::string("interrupted by SIGINT") + replicate_messages::stopped_before_first + "\n");
  // No replicate was complete: the temporary files are gone, none was put in place.
  std::set<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(scratch.path()))
    left.insert(entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"p.txt", "stdout.txt", "stderr.txt"}));
}

}  // namespace
}  // namespace tarnwick
