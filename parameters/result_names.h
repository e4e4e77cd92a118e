// The names a run writes under its base name, and the checks made on them
// before a run or a dry run: a base name of printable characters whose files
// are none of the run's inputs.
#pragma once

#include <string>
#include <vector>

#include "parameters/parameters.h"

namespace tarnwick {

// The five result files in the order a run creates them: output, founder,
// genotype, demography file and the run record.
std::vector<std::string> result_names(const std::string& basename);

// The two files --demography-all adds: the demography and the founder file of
// every colonised deme.
std::vector<std::string> demography_all_names(const std::string& basename);

// A run writes each result file first under this name, beside it, and renames
// it into place once its first replicate is complete.
std::string temporary_name(const std::string& resultname);
inline const char* const temporary_suffix = ".tarnwick-partial";

// Held (flock) by the run of a base name while it runs; removed at its end.
std::string lock_name(const std::string& basename);

// Refuses (status 1, naming the base name's line) a base name holding a
// control character or bytes that are not UTF-8, and one whose result,
// temporary or lock file is, after symbolic links, the parameter file, the
// seed file or the condition file. extra: result files a run option adds,
// checked the same way.
void check_result_names(const parameters& p, const std::string& parameterfile,
                        const std::vector<std::string>& extra = {});

}  // namespace tarnwick
