/*
 * Formats the record of a run as labelled lines and supplies a time stamp in UTC. One function
 * serves both a run under way and a finished one; an empty end time tells them apart.
 */
#include "run/provenance.h"

#include <ctime>
#include <sstream>

namespace tarnwick {

std::string format_run_record(const run_record& record) {
  // Decides two lines: without an end time, both that line and the exit status read (running), so
  // no status is shown before the end.
  const bool running = record.end.empty();
  std::ostringstream out;
  out << "Tarnwick run record\n"
      << "program version: " << record.version << '\n'
      << "build switches: verbose " << record.sw.verbose << ", printdemography "
      << record.sw.printdemography << ", printallstats " << record.sw.printallstats
      << ", printpwFST " << record.sw.printpwFST << ", printgenotypes " << record.sw.printgenotypes
      << '\n'
      << "seed: " << record.seed << '\n'
      << "seed mode: " << record.seedmode << '\n'
      << "parameter file: " << record.parameterfile << '\n'
      << "start time: " << record.start << '\n'
      << "end time: " << (running ? "(running)" : record.end) << '\n'
      << "replicates written: " << record.replicates_written << " of " << record.replicates_planned
      << '\n'
      << "engine outputs: " << record.engine_outputs << '\n'
      << "exit status: ";
  if (running)
    out << "(running)";
  else
    out << record.exit_status;
  out << '\n';
  if (!record.stop.empty()) out << "stopped by: " << record.stop << '\n';
  out << "parameter file text:\n" << record.parametertext;
  // Ends the record with a line end even when the parameter text has none, without doubling one it
  // has.
  if (!record.parametertext.empty() && record.parametertext.back() != '\n') out << '\n';
  return out.str();
}

std::string time_now() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
  return text;
}

}  // namespace tarnwick
