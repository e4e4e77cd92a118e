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

// Reads and checks the file as a run would; on the first problem prints the
// run's message on err and returns the run's exit status. A file that reads
// gets its description on out (with `json`, the JSON object), which marks the
// result files that could not be created; then, when a run could not create
// its lock or a result file, the run's message on err and status 4.
// Warnings go to err as in a run (and beside their settings); under `strict`
// the first is an error. demography_all: the text also names the two files
// of --demography-all, which are checked as a run checks them (the JSON is
// the same with or without it).
int check_parameter_file(const std::string& filename, const switches& sw, std::ostream& out,
                         std::ostream& err, bool json = false, bool strict = false,
                         bool memory_check = true, bool demography_all = false);

}  // namespace tarnwick
