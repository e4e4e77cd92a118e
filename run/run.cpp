#include "run/run.h"

#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/error.h"
#include "run/check_json.h"
#include "run/feasibility.h"
#include "run/provenance.h"
#include "run/replicate_messages.h"
#include "run/replicates.h"
#include "run/result_files.h"
#include "run/stop_signal.h"

namespace tarnwick {

namespace {

output_header header_or_stop(const parameters& p, const switches& sw) {
  try {
    return make_output_header(p, sw);
  } catch (const std::bad_alloc&) {
    throw error(
        replicate_messages::out_of_memory(replicate_messages::run_start,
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
  record.parameterfile = setup.parameterfile;
  record.parametertext = file_text(setup.parameterfile);
  // Before the result files are created, as a check would have seen them.
  record.settings = describe_parameters_json(p, sw, setup.parameterfile);
  record.replicates_planned = static_cast<long long>(p.alleesets.size()) * p.replicates;
  record.start = time_now();

  progress shown(setup.progress ? &err : nullptr, static_cast<int>(p.alleesets.size()),
                 p.replicates, setup.notices ? &err : nullptr);
  std::optional<result_files> files;
  const stop_signals stop;
  try {
    files.emplace(p.basename);
    const output_header header = header_or_stop(p, sw);
    files->write_header(header.text);
    write_run_record(p.basename, record);
    run_replicates(p, sw, header.statistics_columns, rng, *files, trace, shown, setup.bounds);
  } catch (const error& e) {
    record.exit_status = e.status();
    record.stop = e.what();
  } catch (const std::bad_alloc&) {
    // Not in a phase that names itself: say where the run was.
    record.exit_status = exit_status::stopped;
    record.stop = replicate_messages::out_of_memory(
        files ? replicate_messages::where(shown.set(), shown.current_replicate())
              : replicate_messages::run_start,
        "the run grew");
  } catch (const std::exception& e) {
    const error internal = internal_error(e.what());
    record.exit_status = internal.status();
    record.stop = internal.what();
  }
  shown.finish();
  record.attempts = shown.attempts();
  if (files) record.replicates_written = files->replicates_written();
  record.engine_outputs = rng.outputs();
  if (!record.stop.empty()) {
    err << record.stop;
    if (files) err << replicate_messages::stopped_after(record.replicates_written);
    err << '\n';
  }
  // Nothing was touched: leave an earlier run record of this base name alone.
  if (!files) return record.exit_status;

  record.end = time_now();
  record.seconds = shown.elapsed();
  try {
    write_run_record(p.basename, record);
  } catch (const error& e) {
    // A run that already failed has said so once.
    if (record.exit_status == 0) {
      err << e.what() << '\n';
      record.exit_status = e.status();
    }
  }
  if (setup.summary) {
    std::vector<std::string> names = {p.basename + "_output.txt", p.basename + "_founder.txt"};
    if (sw.printdemography) names.push_back(p.basename + "_Dfile.txt");
    if (sw.printgenotypes) names.push_back(p.basename + "_Gfile.txt");
    names.push_back(run_record_name(p.basename));
    err << progress::summary(record.replicates_written, record.replicates_planned, record.attempts,
                             record.seconds, names)
        << '\n';
  }
  return record.exit_status;
}

}  // namespace tarnwick
