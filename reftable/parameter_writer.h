// Writes a parameter set as a parameter file the reader reads back into the
// same values: every real in its shortest form that reads back exactly, lists
// and matrices with the separators and placeholders the reader counts, a
// comment after every entry. The seed is written as "n seed".
#pragma once

#include <string>

#include "parameters/parameters.h"

namespace tarnwick::reftable {

// `header` becomes line 1 (newlines in it are replaced by blanks).
std::string parameter_file_text(const parameters& p, const std::string& header);

// The shortest decimal text of v that reads back as v.
std::string exact_text(double v);

}  // namespace tarnwick::reftable
