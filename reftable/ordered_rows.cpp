#include "reftable/ordered_rows.h"

#include <algorithm>
#include <chrono>

namespace tarnwick::reftable {

ordered_rows::ordered_rows(std::uint64_t count, int threads, compute run,
                           std::function<bool()> should_stop, std::size_t bound)
    : count_(count), run_(std::move(run)), should_stop_(std::move(should_stop)), bound_(bound) {
  for (int n = 0; n < threads; ++n) pool_.emplace_back([this] { work(); });
}

ordered_rows::~ordered_rows() {
  stop();
  for (std::thread& t : pool_) t.join();
}

void ordered_rows::stop() {
  std::lock_guard<std::mutex> hold(lock_);
  quit_ = true;
  changed_.notify_all();
}

std::size_t ordered_rows::cost(const row_result& r) {
  // The map node and the result around the text.
  constexpr std::size_t bookkeeping = 96;
  return r.row.capacity() + bookkeeping;
}

void ordered_rows::work() {
  for (;;) {
    // Asked before an offset is taken, so that every offset taken is run and
    // next() can wait for it after a stop.
    if (should_stop_()) {
      stop();
      return;
    }
    std::uint64_t k = 0;
    {
      std::unique_lock<std::mutex> hold(lock_);
      // The next row to hand over is always running or done, so this wait
      // ends once it is handed over.
      changed_.wait(hold, [&] { return quit_ || started_ >= count_ || waiting_ < bound_; });
      if (quit_ || started_ >= count_) return;
      k = started_++;
    }
    row_result r = run_(k);
    const std::size_t bytes = cost(r);
    std::lock_guard<std::mutex> hold(lock_);
    done_.emplace(k, std::move(r));
    waiting_ += bytes;
    peak_ = std::max(peak_, waiting_);
    changed_.notify_all();
  }
}

std::optional<row_result> ordered_rows::next() {
  std::unique_lock<std::mutex> hold(lock_);
  auto found = done_.find(handed_);
  // After a stop the rows already started still come: they are running.
  while (found == done_.end() && !(quit_ && handed_ >= started_)) {
    changed_.wait_for(hold, std::chrono::milliseconds(100));
    if (should_stop_()) quit_ = true;
    found = done_.find(handed_);
  }
  if (found == done_.end()) {
    changed_.notify_all();
    return std::nullopt;
  }
  waiting_ -= cost(found->second);
  row_result r = std::move(found->second);
  done_.erase(found);
  ++handed_;
  changed_.notify_all();
  return r;
}

std::size_t ordered_rows::peak_waiting() const {
  std::lock_guard<std::mutex> hold(lock_);
  return peak_;
}

}  // namespace tarnwick::reftable
