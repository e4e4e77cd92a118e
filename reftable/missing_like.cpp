#include "reftable/missing_like.h"

#include <fstream>
#include <iterator>

#include "core/error.h"
#include "reftable/genepop.h"
#include "reftable/messages.h"
#include "reftable/observed.h"

namespace tarnwick::reftable {

std::shared_ptr<const missing_pattern> read_missing_pattern(const std::string& file,
                                                            const parameters& templ) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw error(messages::cannot_open("Genepop file", file), exit_status::cannot_open);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const genepop_data data = parse_genepop(text, file);
  check_genepop_shape(templ, data, file);
  auto pattern = std::make_shared<missing_pattern>();
  for (const auto& population : data.populations) {
    pattern->emplace_back();
    for (const auto& individual : population) {
      std::vector<bool> missing;
      for (const auto& g : individual) missing.push_back(g.first == 0);
      pattern->back().push_back(std::move(missing));
    }
  }
  return pattern;
}

}  // namespace tarnwick::reftable
