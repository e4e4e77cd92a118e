// The machine-readable dry run, "Tarnwick --check --json filename": the same
// reading as --check, written as one JSON object for scripts (the workflow,
// loaders, table tools) so that no script parses a parameter file itself.
// The README ("Machine-readable dry run") documents every member; members are
// only ever added, and check_json_format changes when one changes meaning.
#pragma once

#include <string>

#include "parameters/parameters.h"
#include "parameters/switches.h"

namespace tarnwick {

inline const char* const check_json_format = "tarnwick-check 1";

// Every setting with its key, entry name, lines and value; the derived
// settings; the name, state and layout of every result file; the switches.
std::string describe_parameters_json(const parameters& p, const switches& sw,
                                     const std::string& filename);

// Whether opening the file for writing would succeed, without creating it.
bool could_create(const std::string& name);

}  // namespace tarnwick
