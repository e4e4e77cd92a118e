// The threads of a table: rows handed over in order, a slow simulation that
// does not hold the others back, and the bound on the rows that wait.
#include "reftable/ordered_rows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace tarnwick::reftable {
namespace {

using namespace std::chrono_literals;

std::string row_of(std::uint64_t k) { return std::to_string(k) + "\tsome cells\tok\n"; }

// Waits until `until` holds or the time is up; false on the time.
template <class F>
bool wait_for(F until, std::chrono::milliseconds most) {
  const auto end = std::chrono::steady_clock::now() + most;
  while (!until()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// The first `count` rows come, each the one of its offset.
void expect_rows_in_order(ordered_rows& runs, std::uint64_t count) {
  for (std::uint64_t k = 0; k < count; ++k) {
    const std::optional<row_result> r = runs.next();
    ASSERT_TRUE(r) << k;
    EXPECT_EQ(r->row, row_of(k));
  }
}

TEST(OrderedRows, HandsRowsOverInOrderWhateverFinishesFirst) {
  for (int threads : {1, 2, 7}) {
    ordered_rows runs(
        300, threads,
        [](std::uint64_t k) {
          // Later rows tend to finish first.
          if (k % 10 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300 - k));
          return row_result{row_of(k), std::nullopt};
        },
        [] { return false; });
    expect_rows_in_order(runs, 300);
  }
}

// A window of rows per thread would leave both threads waiting behind the
// first simulation long before 1,000 others are done.
TEST(OrderedRows, ASlowSimulationDoesNotIdleTheOtherThreads) {
  std::atomic<int> finished{0};
  std::atomic<bool> others_ran{false};
  ordered_rows runs(
      1201, 3,
      [&](std::uint64_t k) {
        if (k == 0)
          others_ran = wait_for([&] { return finished >= 1000; }, 60000ms);
        else
          ++finished;
        return row_result{row_of(k), std::nullopt};
      },
      [] { return false; });
  expect_rows_in_order(runs, 1201);
  EXPECT_TRUE(others_ran);
}

TEST(OrderedRows, RowsWaitingBehindASlowOneStayWithinTheBound) {
  auto small_row = [] {
    row_result r{row_of(100), std::nullopt};
    r.row.shrink_to_fit();
    return r;
  };
  const std::size_t one = ordered_rows::cost(small_row());
  const std::size_t bound = 20 * one;
  const int threads = 4;
  std::atomic<int> finished{0};
  ordered_rows runs(
      500, threads,
      [&](std::uint64_t k) {
        row_result r = small_row();
        if (k == 0) {
          // Until the others have filled the bound and stopped.
          wait_for([&] { return finished >= 20; }, 60000ms);
          std::this_thread::sleep_for(200ms);
          EXPECT_LE(finished, 20 + threads - 1);
        } else {
          ++finished;
        }
        return r;
      },
      [] { return false; }, bound);
  for (int k = 0; k < 500; ++k) ASSERT_TRUE(runs.next()) << k;
  EXPECT_GE(runs.peak_waiting(), bound);
  EXPECT_LT(runs.peak_waiting(), bound + threads * one);
}

TEST(OrderedRows, AStopEndsTheRowsAfterThoseDone) {
  std::atomic<int> started{0};
  ordered_rows runs(
      100000, 3,
      [&](std::uint64_t k) {
        ++started;
        return row_result{row_of(k), std::nullopt};
      },
      [&] { return started >= 50; });
  std::uint64_t k = 0;
  while (const std::optional<row_result> r = runs.next()) EXPECT_EQ(r->row, row_of(k++));
  EXPECT_GE(k, 1u);
  EXPECT_LT(k, 100u);
}

}  // namespace
}  // namespace tarnwick::reftable
