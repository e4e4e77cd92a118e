// Runs a table's simulations on several threads and hands their rows over in
// id order. Threads take the next simulation as soon as they are free, so a
// slow simulation holds up only the writing, never the other threads: rows
// that finish ahead of the next one to write wait in memory, up to a bound in
// bytes. Only when that bound is reached does a free thread wait, and then
// only until the slow row is written.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/error.h"

namespace tarnwick::reftable {

// A finished simulation: its row, or the error that ended it.
struct row_result {
  std::string row;
  std::optional<error> failure;
};

// Rows waiting behind a slower one take at most this many bytes (their text
// and bookkeeping); with rows of a few hundred bytes to a few kilobytes that
// is 10^5 rows and more, far beyond what a straggler holds up in practice.
// Each thread adds the one row it is computing.
constexpr std::size_t waiting_rows_bound = std::size_t{256} << 20;

class ordered_rows {
 public:
  using compute = std::function<row_result(std::uint64_t offset)>;

  // Starts `threads` threads running compute(0) .. compute(count - 1).
  // `should_stop` is asked before each new simulation; once true, no new one
  // starts.
  ordered_rows(std::uint64_t count, int threads, compute run, std::function<bool()> should_stop,
               std::size_t bound = waiting_rows_bound);
  // Stops starting simulations and waits for the running ones.
  ~ordered_rows();
  ordered_rows(const ordered_rows&) = delete;
  ordered_rows& operator=(const ordered_rows&) = delete;

  // The result of the next offset in order, waiting for it; none when the
  // runs were stopped before it was started. The wait wakes every 100 ms to
  // ask `should_stop`.
  std::optional<row_result> next();
  // No simulation starts after this.
  void stop();

  // The most bytes that ever waited (for the tests of the bound).
  std::size_t peak_waiting() const;

  // What one waiting result is counted as.
  static std::size_t cost(const row_result& r);

 private:
  void work();

  const std::uint64_t count_;
  const compute run_;
  const std::function<bool()> should_stop_;
  const std::size_t bound_;

  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::map<std::uint64_t, row_result> done_;  // finished, not yet handed over
  std::uint64_t started_ = 0;                 // offset of the next simulation to start
  std::uint64_t handed_ = 0;                  // offset of the next result to hand over
  std::size_t waiting_ = 0;                   // bytes of done_
  std::size_t peak_ = 0;
  bool quit_ = false;
  std::vector<std::thread> pool_;
};

}  // namespace tarnwick::reftable
