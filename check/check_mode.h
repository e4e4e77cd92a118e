// The dry run, "Tarnwick --check filename": the parameter file is read and
// checked exactly as a run reads it, then described setting by setting with
// the line each came from, so that a file which reads but means something
// else than intended shows it. Nothing is drawn and no file is created.
#pragma once

#include <iosfwd>
#include <string>

#include "parameters/parameters.h"
#include "parameters/switches.h"

namespace tarnwick {

// The description of a parameter set read from `filename`: every entry with its
// line and value, the derived settings, the replicates, the output columns and
// the result files of a run under `sw`.
std::string describe_parameters(const parameters& p, const switches& sw,
                                const std::string& filename);

// Reads and checks the file, then checks that the result files could be
// created, as a run would; on the first problem prints the run's message on err
// and returns the run's exit status. Otherwise prints the description on out
// and returns 0. With `json` the description is the JSON object, and it is
// printed also when only a result file could not be created (status 4).
// Warnings go to err as in a run (and beside their settings); under `strict`
// the first is an error.
int check_parameter_file(const std::string& filename, const switches& sw, std::ostream& out,
                         std::ostream& err, bool json = false, bool strict = false,
                         bool memory_check = true);

}  // namespace tarnwick
