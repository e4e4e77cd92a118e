// The one error type of the program. Bad input and impossible settings throw
// it with the finished message and the exit status; main catches it once,
// prints the message as one line on standard error and returns the status.
#pragma once

#include <stdexcept>
#include <string>

namespace tarnwick {

class error : public std::runtime_error {
 public:
  explicit error(const std::string& message, int status = 1)
      : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// A broken invariant is a bug in this program, not bad input.
inline error internal_error(const std::string& where) {
  return error("internal error: " + where, 70);
}

}  // namespace tarnwick

namespace tarnwick::exit_status {
constexpr int usage = 1;        // wrong command line or a parameter file that cannot be run
constexpr int cannot_open = 2;  // the parameter file or a file it names cannot be opened
constexpr int stopped = 3;      // the simulation reached a state it cannot go on from
constexpr int write_failed = 4; // a result file could not be written
constexpr int internal = 70;    // a bug in this program
}  // namespace tarnwick::exit_status
