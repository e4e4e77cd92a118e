// The command line: "Tarnwick filename" runs the file; a few options around it
// check a file without running it or say what the program is. An argument
// that begins with '-' is an option, so a file named like one is given with
// its folder ("./--check") or after "--".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "parameters/bounds.h"
#include "parameters/switches.h"

namespace tarnwick {

struct command {
  enum class action { run, check, help, version, usage };
  action what = action::usage;
  std::string filename;         // run and check
  bool json = false;            // check: the machine-readable description
  bool strict = false;          // every warning of the reader is an error
  run_bounds bounds;            // run: --max-attempts, --max-generations
  bool memory_check = true;     // refuse a run whose estimate exceeds the machine's memory
  bool demography_all = false;  // run: the demography and founder files of every colonised deme
  std::string problem;          // usage: the line to print on standard error
  switch_options switches_set;  // run and check
};

// The arguments after the program name.
command parse_command_line(const std::vector<std::string>& arguments);

// What --help and --version print on standard output.
std::string help_text();
std::string version_text(const std::string& version, const switches& sw);

}  // namespace tarnwick
