// A prior file's model checked against its template: what the reader alone
// cannot know, because it depends on the template's demes, chromosomes,
// Allee sets and mutation model.
#pragma once

#include <vector>

#include "parameters/parameters.h"
#include "reftable/prior_file.h"

namespace tarnwick::reftable {

// Checks every model against its template (parameters read from it): keys
// name elements the template has, integer keys take integer distributions,
// the letter key takes letters, names in arguments are keys drawn on an
// earlier line or undrawn keys (their template value), names in conditions
// and derived values are keys or derived values declared above. Throws
// tarnwick::error naming the line.
void check_against_template(const prior_file& f, const model& m, const parameters& templ);

// Priors that read but most likely not as meant: a propagule value's prior
// that gives values on both sides of 1, where a propagule value switches
// from a proportion of the sending deme to a number of migrants.
std::vector<reader_warning> prior_warnings(const prior_file& f, const model& m);

}  // namespace tarnwick::reftable
