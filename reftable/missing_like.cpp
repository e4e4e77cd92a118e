/*
 * Turns a Genepop file into nested flags, by population, individual and locus, that tell which
 * genotypes are missing. The shape is checked against the template first, so the flags line up
 * with its demes, samples and loci.
 */
#include "reftable/missing_like.h"

#include "core/error.h"
#include "reftable/genepop.h"
#include "reftable/input_file.h"
#include "reftable/messages.h"
#include "reftable/observed.h"

namespace tarnwick::reftable {

std::shared_ptr<const missing_pattern> read_missing_pattern(const std::string& file,
                                                            const parameters& templ) {
  const genepop_data data = parse_genepop(read_input(file, messages::genepop_file), file);
  check_genepop_shape(templ, data, file);
  auto pattern = std::make_shared<missing_pattern>();
  for (const auto& population : data.populations) {
    pattern->emplace_back();
    for (const auto& individual : population) {
      std::vector<bool> missing;
      // A first allele code of 0 marks the genotype as missing; the second is not looked at.
      for (const auto& g : individual) missing.push_back(g.first == 0);
      pattern->back().push_back(std::move(missing));
    }
  }
  return pattern;
}

}  // namespace tarnwick::reftable
