/*
 * Turns a run_record into the text of the run record, one labelled line per fact, followed by the
 * longer free texts. The same function serves a run still going on and one that has ended; an
 * empty end time tells them apart. Nothing is written to disk here: the text is returned to the
 * caller, and time_now() gives times in the form the record shows.
 */
#include "files/provenance.h"

#include <ctime>
#include <sstream>

#include "core/utf8.h"

namespace tarnwick {

namespace {

std::string switches_line(const switches& sw) {
  std::ostringstream out;
  out << "verbose " << sw.verbose << ", printdemography " << sw.printdemography
      << ", printallstats " << sw.printallstats << ", printpwFST " << sw.printpwFST
      << ", printgenotypes " << sw.printgenotypes;
  return out.str();
}

}  // namespace

std::string format_run_record(const run_record& record) {
  // While this holds, the end time and exit status read (running), and the attempts and run time
  // are left out.
  const bool running = record.end.empty();
  // The record is read by scripts as UTF-8: the free text of a file saved in
  // another encoding (a Latin-1 comment) is recorded with U+FFFD in its place.
  const std::string parameterfile = valid_utf8(record.parameterfile);
  const std::string parametertext = valid_utf8(record.parametertext);
  const std::string stop = valid_utf8(record.stop);
  // Comparing with the originals shows whether any byte was replaced, so the notice below appears
  // only for a record that differs from its source.
  const bool replaced = parameterfile != record.parameterfile ||
                        parametertext != record.parametertext || stop != record.stop;
  std::ostringstream out;
  out << "Tarnwick run record\n"
      << "program version: " << record.version << '\n'
      << "build switches: " << switches_line(record.built) << '\n'
      << "switches in force: " << switches_line(record.sw);
  if (!record.switch_options.empty()) out << " (options " << record.switch_options << ")";
  out << '\n';
  if (!record.demography_all.empty()) {
    out << demography_all_record;
    for (const std::string& name : record.demography_all) out << ' ' << name;
    out << " (option --demography-all)\n";
  }
  out << "seed: " << record.seed << '\n'
      << "seed mode: " << record.seedmode << '\n'
      << "parameter file: " << parameterfile << '\n';
  if (replaced)
    out << "not UTF-8: the parameter file's name, its text or the stop message held bytes that "
           "are not UTF-8, recorded here as U+FFFD\n";
  out << "start time: " << record.start << '\n'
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
  if (!running)
    out << "attempts run: " << record.attempts << '\n' << "run time: " << record.seconds << " s\n";
  if (!stop.empty()) out << "stopped by: " << stop << '\n';
  // The settings are added as they stand, so they must end with their own newline or the next
  // heading would join their last line.
  if (!record.settings.empty())
    out << "settings (as Tarnwick --check --json writes them):\n" << record.settings;
  out << "parameter file text:\n" << parametertext;
  // Ends the record with a newline without doubling one the file already has; an empty text adds
  // nothing after its heading.
  if (!parametertext.empty() && parametertext.back() != '\n') out << '\n';
  return out.str();
}

std::string time_now() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  // Fills the caller's own structure, whereas gmtime would use one shared by the whole process.
  gmtime_r(&now, &utc);
  // The formatted time has 23 characters for a four-digit year, so it fits with its terminating
  // null.
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
  return text;
}

}  // namespace tarnwick
