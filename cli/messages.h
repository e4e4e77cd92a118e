// Messages of the command line and its options. Each is one line on standard
// error, exit status usage.
#pragma once

#include <string>

namespace tarnwick::command_line_messages {

// The fixed usage line of a run.
inline const std::string usage = "Use: ./Tarnwick filename";

inline const std::string check_usage = "Use: ./Tarnwick --check filename";
inline const std::string json_needs_check =
    "--json goes with --check: Use: ./Tarnwick --check --json filename";

inline std::string bad_bound(const std::string& option, const std::string& value, int most) {
  return option + " needs a whole number from 1 to " + std::to_string(most) + ", found " +
         (value.empty() ? std::string("nothing") : "'" + value + "'");
}

inline std::string unknown_option(const std::string& option) {
  return "Unknown option " + option +
         ". Use: ./Tarnwick filename, ./Tarnwick --check filename, ./Tarnwick --help or "
         "./Tarnwick --version (a parameter file named " +
         option + " is run as ./" + option + ")";
}

}  // namespace tarnwick::command_line_messages
