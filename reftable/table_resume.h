// Where a stopped table goes on: the whole rows of the file as it stands,
// checked against the table this command writes (the same comment lines and
// header, ids from the first on without a gap). What follows the last whole
// row (the end line, a row cut short by a kill) is dropped by the resume.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace tarnwick::reftable {

struct resume_point {
  off_t keep = 0;          // bytes of the comment lines, header and whole rows
  std::uint64_t rows = 0;  // whole rows
  bool complete = false;   // the file ended on a complete end line
};

// Refuses (status usage, "Cannot resume NAME: ...") a file that is not this
// table: another head, a row out of order or of the wrong width, more rows
// than `count`, lines after the end line.
resume_point find_resume_point(const std::string& text, const std::string& head,
                               std::uint64_t first, std::uint64_t count, const std::string& name);

}  // namespace tarnwick::reftable
