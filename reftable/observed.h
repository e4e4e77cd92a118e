// Observed statistics: a Genepop file's genotypes analysed as a replicate of
// the template (its demes, chromosomes and loci) by the code that analyses a
// simulation, written as the output file's header and one row, with NaN in
// the columns only a simulation knows (sizes, tau, attempts, densities,
// PIBD, founder probabilities).
#pragma once

#include <string>
#include <vector>

#include "parameters/parameters.h"
#include "parameters/switches.h"
#include "reftable/genepop.h"

namespace tarnwick::reftable {

// Refuses (status 1, naming the file) a Genepop file whose populations,
// individuals per population or loci differ from the template's demes,
// sample sizes and loci.
void check_genepop_shape(const parameters& templ, const genepop_data& data,
                         const std::string& source);

// Population d is deme d; its individuals must number the template's sample
// size of deme d; loci follow the chromosomes' order. Missing genotypes are
// left out of their deme x locus; a sampled deme x locus with no typed
// genotype is refused. repeat_unit k > 0 turns fragment lengths into repeat
// counts, (length - shortest length at the locus) / k, which must be whole.
// Returns the header line and the row, each with its newline.
std::string observed_statistics(const parameters& templ, const genepop_data& data,
                                const std::string& source, int repeat_unit, const switches& sw);

// The output columns (names as in `columns`, the template's header, in its
// order) that observed_statistics leaves NaN whatever the data: those only a
// simulation knows, and the haplotype counts of chromosomes with more than one
// locus (genotypes carry no phase; one locus's haplotypes are its alleles).
std::vector<std::string> simulation_only_columns(const parameters& templ,
                                                 const std::vector<std::string>& columns);

}  // namespace tarnwick::reftable
