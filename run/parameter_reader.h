// The parameter file reader: reads the entries in their fixed order, with the
// character-counting rules of lists and matrices, echoes them under verbose,
// and rejects at start-up every setting the run could never carry out.
#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "run/parameters.h"

namespace tarnwick {

// Largest number of demes, chromosomes, loci per chromosome, alleles and
// sampled individuals per deme the reader accepts.
constexpr int max_count = 100000;

// Reads the whole parameter file from `in` and checks it; `echo` (nullptr =
// off) receives the verbose echo. `source` names the file in messages. An 'f'
// seed file is opened and read here. Throws tarnwick::error.
parameters read_parameters(std::istream& in, std::ostream* echo, const std::string& source);

// Checks that the condition file of a conditioned run opens (status 2) and
// holds targetstate x targetstate numbers (status 1). Nothing to check when
// the run is not conditioned.
void check_condition_file(const parameters& p, const std::string& source);

// Opens and reads the parameter file, then makes the start-up checks that need
// other files. Creates no result file and draws nothing.
parameters read_parameter_file(const std::string& filename, std::ostream* echo);

}  // namespace tarnwick
