// The live line of a table on a terminal's standard error: rows written of
// all, elapsed time, an estimate of the time left; and one closing line with
// the count of rows by status. Silent without a stream, so files and pipes
// see nothing extra.
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>

namespace tarnwick::reftable {

class table_progress {
 public:
  // `resumed`: rows already in the table before this call (a resume).
  table_progress(std::ostream* out, std::uint64_t rows, std::uint64_t resumed = 0);

  // A row was written; `row` is its text (its status is the last cell).
  void written(const std::string& row);
  // Erases the live line and writes the closing one (after a stop too).
  void finish(const std::string& where);

  // The live line after `done` of `rows` rows, `bound` of them `bound:`
  // rows, `elapsed` seconds after `resumed` rows were already there.
  static std::string line(std::uint64_t done, std::uint64_t rows, double elapsed,
                          std::uint64_t bound = 0, std::uint64_t resumed = 0);
  // "1000 rows (990 ok, 8 refused, 2 bound) in 0:12, written to F".
  static std::string summary(std::uint64_t done, const std::map<std::string, std::uint64_t>& kinds,
                             double elapsed, const std::string& where);

 private:
  std::ostream* out_;
  std::uint64_t rows_;
  std::uint64_t resumed_ = 0;
  std::uint64_t done_ = 0;
  std::map<std::string, std::uint64_t> kinds_;
  std::chrono::steady_clock::time_point start_, last_;
  bool drawn_ = false;
};

}  // namespace tarnwick::reftable
