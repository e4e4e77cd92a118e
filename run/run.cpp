#include "run/run.h"

#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "check/check_json.h"
#include "core/error.h"
#include "core/messages.h"
#include "files/provenance.h"
#include "files/result_files.h"
#include "parameters/feasibility.h"
#include "parameters/result_names.h"
#include "run/messages.h"
#include "run/replicates.h"

namespace tarnwick {

namespace {

output_header header_or_stop(const parameters& p, const switches& sw) {
  try {
    return make_output_header(p, sw);
  } catch (const std::bad_alloc&) {
    throw error(
        core_messages::out_of_memory(core_messages::run_start,
                                          replicate_messages::header_grew(output_columns(p, sw))),
        exit_status::stopped);
  }
}

}  // namespace

int run(const parameters& p, const switches& sw, engine& rng, const run_setup& setup,
        std::ostream& out, std::ostream& err) {
  std::ostream* trace = sw.verbose ? &out : nullptr;
  run_record record;
  record.seed = p.seed;
  record.seedmode = p.seedmode;
  record.version = setup.version;
  record.sw = sw;
  record.built = setup.built.value_or(sw);
  record.switch_options = setup.switch_options;
  if (setup.demography_all) record.demography_all = demography_all_names(p.basename);
  record.parameterfile = setup.parameterfile;
  record.parametertext = setup.parametertext;
  // Before the result files are created, as a check would have seen them.
  record.settings = describe_parameters_json(p, sw, setup.parameterfile);
  record.replicates_planned = static_cast<long long>(p.alleesets.size()) * p.replicates;
  record.start = time_now();

  progress shown(setup.progress ? &err : nullptr, static_cast<int>(p.alleesets.size()),
                 p.replicates, setup.notices ? &err : nullptr);
  std::optional<result_files> files;
  auto stop = [&](const error& e) {
    record.exit_status = e.status();
    record.stop = e.what();
  };
  try {
    // The reader checked the five names; the option's two are checked here.
    if (setup.demography_all) check_result_names(p, setup.parameterfile, record.demography_all);
    files.emplace(p.basename, setup.demography_all);
    const output_header header = header_or_stop(p, sw);
    files->write_header(header.text);
    files->write_record(format_run_record(record));
    run_replicates(p, sw, header.statistics_columns, rng, *files, trace, shown, setup.bounds,
                   setup.demography_all);
  } catch (const error& e) {
    stop(e);
  } catch (const std::bad_alloc&) {
    // Not in a phase that names itself: say where the run was.
    stop(error(core_messages::out_of_memory(
                   files ? replicate_messages::where(shown.set(), shown.current_replicate())
                         : core_messages::run_start,
                   "the run grew"),
               exit_status::stopped));
  } catch (const std::exception& e) {
    stop(internal_error(e.what()));
  }
  shown.finish();
  record.attempts = shown.attempts();
  if (files) {
    record.replicates_written = files->replicates_written();
    record.engine_outputs = rng.outputs();
    record.end = time_now();
    record.seconds = shown.elapsed();
    // The record of a run that never put its files in place goes with its
    // temporary files; a finished run of no replicates is put in place here.
    if (record.exit_status == 0 || files->in_place()) {
      try {
        files->write_record(format_run_record(record));
        files->finish();
      } catch (const error& e) {
        // A run that already failed has said so once.
        if (record.exit_status == 0) stop(e);
      }
    }
  }
  if (!record.stop.empty()) {
    err << record.stop;
    if (files)
      err << (files->in_place() ? replicate_messages::stopped_after(record.replicates_written)
                                : replicate_messages::stopped_before_first);
    err << '\n';
  }
  // A run that stopped before its first replicate wrote nothing to sum up.
  if (setup.summary && files && files->in_place()) {
    std::vector<std::string> names = {p.basename + "_output.txt", p.basename + "_founder.txt"};
    if (sw.printdemography) names.push_back(p.basename + "_Dfile.txt");
    if (sw.printgenotypes) names.push_back(p.basename + "_Gfile.txt");
    names.insert(names.end(), record.demography_all.begin(), record.demography_all.end());
    names.push_back(p.basename + "_run.txt");
    err << progress::summary(record.replicates_written, record.replicates_planned, record.attempts,
                             record.seconds, names)
        << '\n';
  }
  // Removes the temporary files of a run that stopped before its first
  // replicate, and the lock.
  files.reset();
  return record.exit_status;
}

}  // namespace tarnwick
