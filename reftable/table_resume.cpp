/*
 * Works out how much of a stopped table's text can stay. The head must match byte for byte; then
 * one pass over the lines checks each whole row's id and width against the table being written and
 * moves the kept length forward. An end line must agree with the rows counted so far, and no whole
 * line may follow it. Every mismatch leaves through one throwing helper, so a point is returned
 * just for a text that passed the checks.
 */
#include "reftable/table_resume.h"

#include <algorithm>

#include "core/error.h"
#include "files/messages.h"
#include "reftable/messages.h"
#include "reftable/table_end.h"

namespace tarnwick::reftable {
namespace {

[[noreturn]] void refuse(const std::string& name, const std::string& why) {
  throw error(file_messages::cannot_resume(name, why), exit_status::usage);
}

std::string line_at(const std::string& text, std::size_t from) {
  const std::size_t end = text.find('\n', from);
  return text.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

}  // namespace

resume_point find_resume_point(const std::string& text, const std::string& head,
                               std::uint64_t first, std::uint64_t count, const std::string& name) {
  // A text that ends inside the head compares as different, so it is refused here and the code
  // below can start reading at head.size().
  if (text.compare(0, head.size(), head) != 0) {
    std::size_t at = 0;
    int line = 1;
    for (std::size_t i = 0; i < head.size() && i < text.size() && head[i] == text[i]; ++i)
      if (head[i] == '\n') {
        at = i + 1;
        ++line;
      }
    refuse(name,
           messages::resume_other_head(line, line_at(text, at).substr(0, 120), line_at(head, at)));
  }
  // The header is the head's last line.
  const std::size_t header_start = head.rfind('\n', head.size() - 2) + 1;
  const auto columns = static_cast<std::size_t>(
      std::count(head.begin() + static_cast<long>(header_start), head.end(), '\t') + 1);
  resume_point p;
  p.keep = static_cast<off_t>(head.size());
  std::size_t at = head.size();
  bool ended = false;
  for (long long line = std::count(head.begin(), head.end(), '\n') + 1; at < text.size(); ++line) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) break;  // cut short by a kill: dropped
    const std::string row = text.substr(at, end - at);
    if (ended) refuse(name, messages::resume_after_end(line));
    if (const auto e = read_end_line(row)) {
      if (e->rows != p.rows) refuse(name, messages::resume_end_disagrees(line, e->rows, p.rows));
      p.complete = e->complete;
      ended = true;
    } else {
      const std::string id = std::to_string(first + p.rows);
      // The tab is part of the match: with first 1 and 11 rows counted the id is 12, and a row
      // that starts with 123 must not pass for it.
      if (row.compare(0, id.size() + 1, id + "\t") != 0)
        refuse(name, messages::resume_wrong_id(
                         line, row.substr(0, std::min<std::size_t>(row.find('\t'), 40)), id));
      if (static_cast<std::size_t>(std::count(row.begin(), row.end(), '\t')) + 1 != columns)
        refuse(name, messages::resume_wrong_width(line, columns));
      if (p.rows == count) refuse(name, messages::resume_more_rows(count));
      ++p.rows;
      // Moves past whole rows only, so an end line stays outside keep and new rows can take its
      // place.
      p.keep = static_cast<off_t>(end + 1);
    }
    at = end + 1;
  }
  return p;
}

}  // namespace tarnwick::reftable
