// Writes a table: the header, then the rows of simulations first .. first +
// count - 1 in id order. With several threads each thread runs whole
// simulations, each with its own engines, and the rows are still written in
// id order, so the table is the same whatever the number of threads.
#pragma once

#include <cstdint>
#include <string>

#include "reftable/simulation.h"
#include "reftable/table_sink.h"

namespace tarnwick::reftable {

struct table_range {
  std::uint64_t first = 1;
  std::uint64_t count = 0;
  int threads = 1;
  std::ostream* progress = nullptr;  // a terminal for the live line, or none
  // A resume: the output holds the header and `done` rows already, which are
  // not written again; simulations start at first + done.
  bool resumed = false;
  std::uint64_t done = 0;
};

// Writes to out (named `outname` in messages), ending with the end line. A
// stop by a signal or an error in a simulation ends the table after the rows
// before it with a stopped end line; the error is thrown with the number of
// rows complete. Returns the rows written by this call.
std::uint64_t write_table(const table_plan& t, const table_range& r, table_sink& out,
                          const std::string& outname);

}  // namespace tarnwick::reftable
