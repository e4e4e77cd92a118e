// The pattern of missing genotypes of a Genepop file, for --missing-like: a
// table or a run masks the same genotypes in every simulated sample, so that
// its statistics are computed on the footing of the data's.
#pragma once

#include <memory>
#include <string>

#include "parameters/parameters.h"
#include "stats/diploid_sample.h"

namespace tarnwick::reftable {

// Reads the file; population d is deme d (as --observed matches them), its
// individuals the sampled individuals in order, its loci the template's in
// chromosome order. Refuses (status 1, naming the file) a file whose shape
// differs from the template's samples, and (status 2) one that cannot be opened.
std::shared_ptr<const missing_pattern> read_missing_pattern(const std::string& file,
                                                            const parameters& templ);

}  // namespace tarnwick::reftable
