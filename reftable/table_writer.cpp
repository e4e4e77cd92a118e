#include "reftable/table_writer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/error.h"
#include "core/stop_signal.h"
#include "reftable/messages.h"
#include "reftable/table_progress.h"

namespace tarnwick::reftable {
namespace {

// A finished simulation: its row, or the error that ended it.
struct slot {
  std::string row;
  std::optional<error> failure;
};

slot run_one(const table_plan& t, std::uint64_t id) {
  slot s;
  try {
    s.row = table_row(t, id);
  } catch (const error& e) {
    s.failure = e;
  } catch (const std::exception& e) {
    s.failure = internal_error(e.what());
  }
  return s;
}

class rows_out {
 public:
  rows_out(std::ostream& out, const std::string& name) : out_(out), name_(name) {}
  void put(const std::string& text) {
    out_ << text;
    if (!out_) throw error(messages::write_failed(name_), exit_status::write_failed);
  }
  void flush() {
    out_.flush();
    if (!out_) throw error(messages::write_failed(name_), exit_status::write_failed);
  }

 private:
  std::ostream& out_;
  const std::string& name_;
};

[[noreturn]] void stop_table(const error& e, std::uint64_t written) {
  throw error(e.what() + messages::table_stopped(static_cast<long long>(written)), e.status());
}

// Rows computed ahead of the one written next, at most; bounds the memory of
// rows waiting behind a slow simulation.
constexpr std::uint64_t window_per_thread = 64;

}  // namespace

std::uint64_t write_table(const table_plan& t, const table_range& r, std::ostream& out,
                          const std::string& outname) {
  rows_out rows(out, outname);
  table_progress shown(r.progress, r.count);
  rows.put(table_header(t));
  rows.flush();
  std::uint64_t written = 0;
  if (r.threads <= 1) {
    for (std::uint64_t k = 0; k < r.count; ++k) {
      if (stop_signals::received()) {
        try {
          stop_if_signalled();
        } catch (const error& e) {
          shown.finish(outname);
          stop_table(e, written);
        }
      }
      const slot s = run_one(t, r.first + k);
      if (s.failure) {
        shown.finish(outname);
        stop_table(*s.failure, written);
      }
      rows.put(s.row);
      shown.written(s.row);
      ++written;
      if (written % 64 == 0) rows.flush();
    }
    rows.flush();
    shown.finish(outname);
    return written;
  }

  std::mutex lock;
  std::condition_variable changed;
  std::map<std::uint64_t, slot> done;
  std::uint64_t next = 0;  // offset of the next simulation to start
  bool quit = false;
  const std::uint64_t window = window_per_thread * static_cast<std::uint64_t>(r.threads);
  auto worker = [&] {
    for (;;) {
      std::uint64_t k = 0;
      {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] { return quit || next >= r.count || next < written + window; });
        if (quit || next >= r.count) return;
        k = next++;
      }
      if (stop_signals::received()) {
        std::lock_guard<std::mutex> hold(lock);
        quit = true;
        changed.notify_all();
        return;
      }
      slot s = run_one(t, r.first + k);
      std::lock_guard<std::mutex> hold(lock);
      done.emplace(k, std::move(s));
      changed.notify_all();
    }
  };
  std::vector<std::thread> pool;
  for (int n = 0; n < r.threads; ++n) pool.emplace_back(worker);
  std::optional<error> failure;
  try {
    while (written < r.count) {
      slot s;
      {
        std::unique_lock<std::mutex> hold(lock);
        // Woken by a finished row; the timeout lets a signal end the wait.
        while (!done.count(written) && !quit) {
          changed.wait_for(hold, std::chrono::milliseconds(100));
          if (stop_signals::received()) quit = true;
        }
        if (!done.count(written)) break;
        s = std::move(done[written]);
        done.erase(written);
      }
      if (s.failure) {
        failure = s.failure;
        break;
      }
      rows.put(s.row);
      shown.written(s.row);
      {
        std::lock_guard<std::mutex> hold(lock);
        ++written;
        changed.notify_all();
      }
      if (written % 64 == 0) rows.flush();
    }
  } catch (const error& e) {
    failure = e;
  }
  {
    std::lock_guard<std::mutex> hold(lock);
    quit = true;
    changed.notify_all();
  }
  for (std::thread& th : pool) th.join();
  if (!failure && written < r.count) {
    try {
      stop_if_signalled();
    } catch (const error& e) {
      failure = e;
    }
  }
  if (failure) {
    try {
      rows.flush();
    } catch (const error&) {
    }
    shown.finish(outname);
    stop_table(*failure, written);
  }
  rows.flush();
  shown.finish(outname);
  return written;
}

}  // namespace tarnwick::reftable
