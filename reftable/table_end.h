// The last line of a table, which says whether it is whole: `# end: N rows,
// complete`, or `# end: N rows, stopped at simulation I: why` for a table
// that stopped with N whole rows before simulation I. A table without it was
// cut short (killed, or a write failed even for this line).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarnwick::reftable {

inline const char* const end_prefix = "# end: ";

std::string end_line_complete(std::uint64_t rows);
std::string end_line_stopped(std::uint64_t rows, std::uint64_t next_id, const std::string& why);

struct table_end {
  std::uint64_t rows = 0;
  bool complete = false;
};

// The end line's figures, or nothing when `line` (without its line end) is
// not one.
std::optional<table_end> read_end_line(const std::string& line);

}  // namespace tarnwick::reftable
