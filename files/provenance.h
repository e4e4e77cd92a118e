// The run record basename + "_run.txt": what is needed to repeat a run and to
// tell how it ended (seed actually used, version, switches, the parameter
// file's name and text, replicates written, times, exit status).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "parameters/switches.h"

namespace tarnwick {

struct run_record {
  std::uint32_t seed = 0;
  char seedmode = 'n';
  std::string version;
  switches built;              // what the program was built with
  switches sw;                 // in force for this run
  std::string switch_options;  // the command-line options that made the difference
  // --demography-all: the names of the two files it adds; empty without it,
  // so the record of a run without the option is as it always was.
  std::vector<std::string> demography_all;
  std::string parameterfile;
  std::string parametertext;
  // Allee sets times replicates can pass the int range.
  long long replicates_planned = 0;
  long long replicates_written = 0;
  std::uint64_t engine_outputs = 0;  // random-stream outputs consumed so far
  long long attempts = 0;            // attempts of the forward run, all replicates
  double seconds = 0;                // run time, once the run has ended
  std::string start;
  std::string end;  // empty while the run goes on
  int exit_status = 0;
  std::string stop;      // the message that stopped the run, if any
  std::string settings;  // the run's settings as --check --json writes them, for scripts
};

// Begins the record's line naming the files of --demography-all; the loaders
// read those files only when the record has it.
inline const char* const demography_all_record = "demography of every colonised deme:";

// The whole text of the record; result_files writes it.
std::string format_run_record(const run_record& record);

// The current calendar time, UTC, as "YYYY-MM-DD HH:MM:SS UTC".
std::string time_now();

}  // namespace tarnwick
