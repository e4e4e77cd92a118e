// The command line: "Tarnwick filename" runs the file; a few options around it
// check a file without running it or say what the program is. An argument
// that begins with '-' is an option, so a file named like one is given with
// its folder ("./--check") or after "--".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "run/bounds.h"
#include "run/switches.h"

namespace tarnwick {

// Switches set on the command line (--allstats, --no-demography, ...); the
// others keep the values the program was built with.
struct switch_options {
  std::optional<bool> verbose, printdemography, printallstats, printpwFST, printgenotypes;
  std::optional<bool> studystats;  // --statistics study / standard
  std::string missing_like;        // --missing-like FILE: read by the caller into the switches
  switches over(switches built) const;
  // The options as given, in a fixed order, e.g. "--allstats --no-demography".
  std::string text() const;
};

// Sets the switch a run-time switch option (--allstats, --no-pwfst, ...)
// names; false when the argument is no such option.
bool set_switch_option(const std::string& option, switch_options& set);

// "--statistics NAME" (standard, the columns of today's rows, or study: those
// and the study statistics) and "--missing-like FILE" at arguments[i]; moves i
// past the value. False when arguments[i] is neither; problem is set for a
// bad or absent value.
bool set_statistics_option(const std::vector<std::string>& arguments, std::size_t& i,
                           switch_options& set, std::string& problem);

struct command {
  enum class action { run, check, help, version, usage };
  action what = action::usage;
  std::string filename;         // run and check
  bool json = false;            // check: the machine-readable description
  bool strict = false;          // every warning of the reader is an error
  run_bounds bounds;            // run: --max-attempts, --max-generations
  bool memory_check = true;     // refuse a run whose estimate exceeds the machine's memory
  std::string problem;          // usage: the line to print on standard error
  switch_options switches_set;  // run and check
};

// The arguments after the program name.
command parse_command_line(const std::vector<std::string>& arguments);

// What --help and --version print on standard output.
std::string help_text();
std::string version_text(const std::string& version, const switches& sw);
// "verbose off, printdemography on, ..." as --version and --check write them.
std::string switches_text(const switches& sw);

}  // namespace tarnwick
