/*
 * Writes a table's closing line and reads it back. The wording in rows_text and the two writers is
 * matched piece by piece in read_end_line, so they must change together.
 */
#include "reftable/table_end.h"

#include <cstdlib>

namespace tarnwick::reftable {
namespace {

std::string rows_text(std::uint64_t rows) {
  return end_prefix + std::to_string(rows) + (rows == 1 ? " row, " : " rows, ");
}

}  // namespace

std::string end_line_complete(std::uint64_t rows) { return rows_text(rows) + "complete\n"; }

std::string end_line_stopped(std::uint64_t rows, std::uint64_t next_id, const std::string& why) {
  std::string line = rows_text(rows) + "stopped at simulation " + std::to_string(next_id) + ": ";
  // One line, whatever the reason holds.
  for (char c : why) line += c == '\n' || c == '\r' ? ' ' : c;
  return line + "\n";
}

std::optional<table_end> read_end_line(const std::string& line) {
  const std::string prefix = end_prefix;
  if (line.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  std::size_t at = prefix.size();
  // strtoull would also take leading spaces or a sign, and turn "-1" into a huge count.
  if (at >= line.size() || line[at] < '0' || line[at] > '9') return std::nullopt;
  char* end = nullptr;
  table_end e;
  e.rows = std::strtoull(line.c_str() + at, &end, 10);
  const std::string rest = end;
  const std::string word = e.rows == 1 ? " row, " : " rows, ";
  if (rest.compare(0, word.size(), word) != 0) return std::nullopt;
  const std::string state = rest.substr(word.size());
  // "complete" must be the whole remainder, while a stopped line is matched by its first 22
  // characters only, leaving its number and reason unread.
  if (state == "complete")
    e.complete = true;
  else if (state.compare(0, 22, "stopped at simulation ") != 0)
    return std::nullopt;
  return e;
}

}  // namespace tarnwick::reftable
