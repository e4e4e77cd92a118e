/*
 * Counts a table's rows by the kind of their status and shows the count on a stream, as one line
 * redrawn in place and then a closing summary. Call written once for each new row and finish after
 * the last; with a null stream rows are counted but nothing is printed.
 */
#include "reftable/table_progress.h"

#include <cstdio>
#include <ostream>

#include "run/progress.h"

namespace tarnwick::reftable {
namespace {

using steady = std::chrono::steady_clock;
constexpr auto redraw_interval = std::chrono::milliseconds(200);

double seconds_since(steady::time_point t) {
  return std::chrono::duration<double>(steady::now() - t).count();
}

}  // namespace

table_progress::table_progress(std::ostream* out, std::uint64_t rows, std::uint64_t resumed)
    : out_(out),
      rows_(rows),
      resumed_(resumed),
      done_(resumed),
      start_(steady::now()),
      last_(start_) {
  // Kept as a kind of its own, so the kinds in the summary add up to done_.
  if (resumed > 0) kinds_["resumed"] = resumed;
}

std::string table_progress::line(std::uint64_t done, std::uint64_t rows, double elapsed,
                                 std::uint64_t bound, std::uint64_t resumed) {
  std::string text = "table: " + std::to_string(done) + " of " + std::to_string(rows) + " rows";
  // Rows that hit a bound are the ones that cost the most: worth seeing while they happen.
  if (bound > 0) text += " (" + std::to_string(bound) + " bound)";
  text += ", " + duration(elapsed) + " elapsed";
  // Only rows made in this run set the pace: with 40 of 100 resumed, 50 done and 20 s elapsed, 2 s
  // a row leaves 100 s.
  if (done > resumed && done < rows)
    text +=
        ", about " +
        duration(elapsed / static_cast<double>(done - resumed) * static_cast<double>(rows - done)) +
        " left";
  return text;
}

std::string table_progress::summary(std::uint64_t done,
                                    const std::map<std::string, std::uint64_t>& kinds,
                                    double elapsed, const std::string& where) {
  std::string text = "table: " + std::to_string(done) + (done == 1 ? " row" : " rows");
  std::string parts;
  for (const auto& [kind, n] : kinds)
    parts += (parts.empty() ? "" : ", ") + std::to_string(n) + " " + kind;
  if (!parts.empty()) text += " (" + parts + ")";
  return text + " in " + duration(elapsed) + ", written to " + where;
}

void table_progress::written(const std::string& row) {
  ++done_;
  // The status is the last cell and row_end keeps tabs out of it. "refused: ..." counts as
  // refused, "ok" and its newline as ok.
  const std::size_t tab = row.rfind('\t');
  std::string status = tab == std::string::npos ? row : row.substr(tab + 1);
  const std::size_t end = status.find_first_of(":\n");
  kinds_[status.substr(0, end)] += 1;
  if (!out_) return;
  const auto now = steady::now();
  // The first row is drawn at once; later ones inside the interval are counted but not shown.
  if (drawn_ && now - last_ < redraw_interval) return;
  last_ = now;
  drawn_ = true;
  const auto bound = kinds_.find("bound");
  *out_ << '\r'
        << line(done_, rows_, seconds_since(start_), bound == kinds_.end() ? 0 : bound->second,
                resumed_)
        << "\033[K" << std::flush;
}

void table_progress::finish(const std::string& where) {
  if (!out_) return;
  if (drawn_) *out_ << "\r\033[K";
  *out_ << summary(done_, kinds_, seconds_since(start_), where) << '\n' << std::flush;
}

}  // namespace tarnwick::reftable
