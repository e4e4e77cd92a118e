// The messages of what can stop the program at any stage: a stop signal and
// memory running out. Tests and the README catalogue use the same functions.
#pragma once

#include <string>

namespace tarnwick::core_messages {

// A run stopped by SIGINT or SIGTERM between replicates; run control adds how
// many replicates are complete.
inline std::string interrupted(const std::string& signal) { return "interrupted by " + signal; }

// Memory ran out (exit status stopped): where, and what was growing.
inline std::string out_of_memory(const std::string& where, const std::string& what) {
  return where + ": out of memory while " + what +
         "; --check estimates what one replicate needs (see Limits in the README)";
}
inline const std::string run_start = "at the start of the run";
inline const std::string reading_grew = "the parameter file was read and checked";

}  // namespace tarnwick::core_messages
