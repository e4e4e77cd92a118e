#include "reftable/table_writer.h"

#include <exception>
#include <optional>

#include "core/error.h"
#include "core/stop_signal.h"
#include "files/messages.h"
#include "reftable/messages.h"
#include "reftable/ordered_rows.h"
#include "reftable/table_end.h"
#include "reftable/table_progress.h"

namespace tarnwick::reftable {
namespace {

row_result run_one(const table_plan& t, std::uint64_t id) {
  row_result s;
  try {
    s.row = table_row(t, id);
  } catch (const error& e) {
    s.failure = e;
  } catch (const std::exception& e) {
    s.failure = internal_error(e.what());
  }
  return s;
}

// Ends the table after `written` rows of this call: a stopped end line where
// the rows stand, then the error with the count of whole rows (or, for a file
// that never got a row, that it was left as it was).
[[noreturn]] void stop_table(const error& e, const table_range& r, std::uint64_t written,
                             table_sink& out, table_progress& shown, const std::string& outname,
                             bool write_failure) {
  shown.finish(outname);
  const std::uint64_t rows = r.done + written;
  const bool reached = out.stopped(end_line_stopped(rows, r.first + rows, e.what()));
  // A failed write says by itself what the file holds.
  if (write_failure) throw e;
  if (!reached) throw error(e.what() + file_messages::output_not_replaced(outname), e.status());
  throw error(e.what() + messages::table_stopped(static_cast<long long>(rows)), e.status());
}

}  // namespace

std::uint64_t write_table(const table_plan& t, const table_range& r, table_sink& out,
                          const std::string& outname) {
  table_progress shown(r.progress, r.count, r.done);
  const std::uint64_t todo = r.count - r.done;
  std::uint64_t written = 0;
  auto stop = [&](const error& e, bool write_failure) {
    stop_table(e, r, written, out, shown, outname, write_failure);
  };
  auto put = [&](const std::string& row) {
    try {
      out.row(row);
    } catch (const error& e) {
      stop(e, true);
    }
    shown.written(row);
  };
  auto finish = [&] {
    try {
      out.end(end_line_complete(r.count));
    } catch (const error& e) {
      stop(e, true);
    }
    shown.finish(outname);
  };
  if (!r.resumed) {
    try {
      out.head(table_header(t));
    } catch (const error& e) {
      stop(e, true);
    }
  }
  if (r.threads <= 1) {
    for (std::uint64_t k = 0; k < todo; ++k) {
      if (stop_signals::received()) {
        try {
          stop_if_signalled();
        } catch (const error& e) {
          stop(e, false);
        }
      }
      const row_result s = run_one(t, t.id_at(r.first, r.done + k));
      if (s.failure) stop(*s.failure, false);
      put(s.row);
      ++written;
    }
    finish();
    return written;
  }

  std::optional<error> failure;
  bool write_failure = false;
  {
    // Leaving the block stops the threads and waits for them, before any end line.
    ordered_rows runs(
        todo, r.threads, [&](std::uint64_t k) { return run_one(t, t.id_at(r.first, r.done + k)); },
        [] { return stop_signals::received(); });
    while (written < todo) {
      std::optional<row_result> s = runs.next();
      if (!s) break;
      if (s->failure) {
        failure = s->failure;
        break;
      }
      try {
        out.row(s->row);
      } catch (const error& e) {
        failure = e;
        write_failure = true;
        break;
      }
      shown.written(s->row);
      ++written;
    }
  }
  if (!failure && written < todo) {
    try {
      stop_if_signalled();
    } catch (const error& e) {
      failure = e;
    }
  }
  if (failure) stop(*failure, write_failure);
  finish();
  return written;
}

}  // namespace tarnwick::reftable
