// The table modes of the command line: --table (a reference table from
// priors), --table-row (one simulation's parameter file) and --observed (the
// statistics of a Genepop file). main hands them the arguments.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "parameters/switches.h"

namespace tarnwick::reftable {

// Whether the arguments ask for a table mode: one of the mode words, before
// or after the mode's switches and options.
bool is_table_command(const std::vector<std::string>& arguments);

// Runs it, whatever the place of its mode word; the table (or file, or row) goes to out unless
// --output names a file; messages go to err as one line. Returns the exit status.
int table_command(const std::vector<std::string>& arguments, const switches& sw,
                  const std::string& version, std::ostream& out, std::ostream& err);

}  // namespace tarnwick::reftable
