// Every message text of the replicate loop and the conditioned chain: what
// run control prints on standard error, and the verbose trace lines it writes
// itself. Tests and the README catalogue use the same functions.
#pragma once

#include <string>

namespace tarnwick::replicate_messages {

// The conditioned chain drew a founder size of 0 (exit status stopped).
inline std::string conditioned_no_founder(int replicate) {
  return "conditioned run, replicate " + std::to_string(replicate) +
         ": the founder size of deme 1 is 0, so its growth chain cannot start; use a larger "
         "propagule value";
}

// A bound of the attempt loop was reached (exit status stopped).
inline std::string where(int set, int replicate) {
  return "Allee set " + std::to_string(set + 1) + ", replicate " + std::to_string(replicate + 1);
}
inline std::string attempts_bound(int set, int replicate, int bound, const std::string& seen) {
  return where(set, replicate) + ": no attempt was accepted in " + std::to_string(bound) +
         " attempts (the bound): " + seen +
         "; raise the bound with --max-attempts N, or change the settings";
}
inline std::string founded_in(long long founded, int attempts) {
  return "deme 1 was founded in " + std::to_string(founded) + " of " + std::to_string(attempts) +
         " attempts";
}
inline std::string most_able(int able, int retry) {
  return "at most " + std::to_string(able) + (able == 1 ? " deme" : " demes") +
         " could supply the full sample, more than " + std::to_string(retry) + " are needed";
}
inline std::string largest_toward_target(int largest, int target) {
  return "deme 1 ended with at most " + std::to_string(largest) + " individuals (target " +
         std::to_string(target) + ")";
}
inline std::string generations_bound(int set, int replicate, int attempt, int bound, int target,
                                     int size) {
  return where(set, replicate) + ", attempt " + std::to_string(attempt) +
         ": deme 1 neither reached the target state " + std::to_string(target) +
         " nor died out in " + std::to_string(bound) + " generations (the bound); its size is " +
         std::to_string(size) + "; raise the bound with --max-generations N";
}
inline std::string chain_bound(int replicate, int bound, int target, int size) {
  return "conditioned run, replicate " + std::to_string(replicate) +
         ": the chain did not reach the target state " + std::to_string(target) + " in " +
         std::to_string(bound) + " steps (the bound); its size is " + std::to_string(size) +
         "; raise the bound with --max-generations N, or check the condition file";
}

inline std::string records_grew(int demes) {
  return "the records of the forward run grew (one per generation, " + std::to_string(demes) +
         " demes)";
}
inline std::string genealogy_grew(long long copies) {
  return "the genealogy of the sample grew (" + std::to_string(copies) + " gene copies)";
}
inline std::string header_grew(long long columns) {
  return "the output header grew (" + std::to_string(columns) + " columns)";
}
// Appended to a message that stops a run after its result files were put in
// place (after its first replicate).
inline std::string stopped_after(long long written) {
  return " (run stopped; " + std::to_string(written) +
         " replicates are complete in the result files)";
}
// Appended instead when the run stopped before its first replicate was whole:
// its temporary files are removed and no earlier file of the base name changed.
inline const char* const stopped_before_first =
    " (run stopped before its first replicate was complete; no result file was replaced)";

}  // namespace tarnwick::replicate_messages

// Verbose trace lines written by run control (without their line ends).
namespace tarnwick::replicate_trace {
inline const char* const simulation_number = "simulation number ";
inline const char* const founder_size = "founder size: ";
inline const char* const family_sizes_time = "time ";
inline const char* const family_sizes = ", family sizes: ";
inline const char* const first_step = "time : ";
inline const char* const step_time = "time: ";
inline const char* const step_size = ", population size : ";
inline const char* const no_samples = "No samples can be taken.";
}  // namespace tarnwick::replicate_trace
