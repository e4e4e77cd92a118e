// The parameter file reader: reads the entries in their fixed order, with the
// character-counting rules of lists and matrices, echoes them under verbose,
// and rejects at start-up every setting the run could never carry out.
#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "parameters/parameters.h"

namespace tarnwick {

// Bounds far above any real run, so that a slip in a small file (an extra
// digit, a -1 repeating a huge first value) is refused at once instead of
// allocating without bound. Replicates cost time only and are not bounded;
// what generations cost in memory is checked against the machine before a run
// (run/memory_estimate.h).
// Demes and alleles: their matrices stand on one line of D x D (K x K) entries.
constexpr int max_demes = 10000;
constexpr int max_alleles = 10000;
// Chromosomes, loci on one chromosome, sampled individuals of one deme.
constexpr int max_count = 100000;
// Loci over all chromosomes: "3 -1" gives every chromosome the first value,
// and "0.01 -1" a rate to every interval, so a few characters can ask for a lot.
constexpr long long max_total_loci = 1000000;

// Reads the whole parameter file from `in` and checks it; `echo` (nullptr =
// off) receives the verbose echo. Windows line ends (CR LF) are read as plain
// line ends, so a line's characters are counted the same either way; a file
// whose lines end in a lone CR is refused. `source` names the file in messages. An 'f'
// seed file is opened and read here. Throws tarnwick::error.
parameters read_parameters(std::istream& in, std::ostream* echo, const std::string& source);
// The same on a text already read.
parameters read_parameter_text(std::string text, std::ostream* echo, const std::string& source);

// Reads the condition file of a conditioned run once into p.conditionmatrix:
// it must open (status 2) and hold targetstate x targetstate numbers (status
// 1). Nothing to read when the run is not conditioned.
void check_condition_file(parameters& p, const std::string& source);

// Prints the reader's warnings on err, one line each; under `strict` the first
// of them is an error instead (status 1), and nothing is printed.
void report_warnings(const parameters& p, bool strict, std::ostream& err);

// Reads the parameter file once, whole (a pipe, FIFO or device up to
// max_special_input bytes), parses that text, then makes the start-up checks
// that need other files and the checks of the result names. `text` (if given)
// receives the text read, for the run record. Creates no result file and
// draws nothing.
parameters read_parameter_file(const std::string& filename, std::ostream* echo,
                               std::string* text = nullptr);

}  // namespace tarnwick
