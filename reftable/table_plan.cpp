#include "reftable/table_plan.h"

#include <algorithm>
#include <sstream>

#include "core/error.h"
#include "core/stop_signal.h"
#include "files/result_files.h"
#include "parameters/parameter_reader.h"
#include "reftable/messages.h"
#include "reftable/observed.h"
#include "reftable/prior_check.h"
#include "reftable/sha256.h"

namespace tarnwick::reftable {
namespace {

std::vector<std::string> split(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

// A template holds what one table simulation runs: one Allee set, one propagule value.
void check_template(const std::string& name, const parameters& p) {
  if (p.alleesets.size() != 1)
    throw error(messages::template_refused(name, "it holds " + std::to_string(p.alleesets.size()) +
                                                     " Allee sets; a table simulation runs one"),
                exit_status::usage);
  if (p.propagules.size() != 1)
    throw error(
        messages::template_refused(
            name, "it holds " + std::to_string(p.propagules.size()) +
                      " propagule values; a table simulation is one replicate, which uses one"),
        exit_status::usage);
}

// A model's own template is read where the prior file names it: a fault in
// it (a missing file above all) says which line of the prior file that was.
parameters read_template(const prior_file& priors, const model& m, const std::string& name,
                         std::string& text) {
  if (m.templatefile.empty()) return read_parameter_file(name, nullptr, &text);
  try {
    return read_parameter_file(name, nullptr, &text);
  } catch (const error& e) {
    if (stop_signals::received()) throw;  // a stop while a FIFO was opened or read
    throw error(messages::at_line(priors.source, m.templateline,
                                  messages::model_template(m.name, e.what())),
                e.status());
  }
}

// A derived value is a column of its own: it must not share a name with one
// of the output row's columns (the table would hold two 'tau').
void check_derived_names(const prior_file& priors, const std::vector<std::string>& columns) {
  for (const model& m : priors.models)
    for (const derived_value& d : m.derived)
      for (const std::string& c : columns)
        if (c == d.name)
          throw error(messages::at_line(priors.source, d.line, messages::derived_is_column(d.name)),
                      exit_status::usage);
}

void add_once(std::vector<std::string>& list, const std::string& name) {
  for (const std::string& s : list)
    if (s == name) return;
  list.push_back(name);
}

}  // namespace

table_plan prepare_table(const std::string& priorfile, const std::string& templatefile,
                         const switches& sw, std::uint32_t master, const std::string& version) {
  table_plan t;
  t.priors = read_prior_file(priorfile);
  t.priors_sha256 = sha256_hex(t.priors.text);
  t.sw = sw;
  t.master = master;
  t.version = version;
  std::string header_text;
  for (const model& m : t.priors.models) {
    table_model tm;
    tm.m = m;
    tm.templatefile = m.templatefile.empty() ? templatefile : m.templatefile;
    // Each file is read once, also when several models share it (a FIFO gives its text once).
    bool known = false;
    for (const table_model& earlier : t.models)
      if (earlier.templatefile == tm.templatefile) {
        tm.templ = earlier.templ;
        tm.template_sha256 = earlier.template_sha256;
        known = true;
        break;
      }
    if (!known) {
      std::string text;
      tm.templ = read_template(t.priors, m, tm.templatefile, text);
      tm.template_sha256 = sha256_hex(text);
    }
    tm.values = tm.templ;
    tm.values.entrylines.clear();
    tm.values.entrylastlines.clear();
    tm.values.propagulewritten.clear();
    tm.values.warnings.clear();
    check_template(tm.templatefile, tm.templ);
    check_against_template(t.priors, m, tm.templ);
    if (sw.studystats && tm.templ.mutationmodel == 'j')
      throw error(messages::template_refused(tm.templatefile, messages::study_needs_genotypes),
                  exit_status::usage);
    for (reader_warning& w : prior_warnings(t.priors, m)) t.prior_warnings.push_back(std::move(w));
    const output_header h = make_output_header(tm.templ, sw);
    if (t.models.empty()) {
      header_text = h.text;
      t.output_columns = split(h.text);
      t.statistics_columns = h.statistics_columns;
    } else if (h.text != header_text) {
      throw error(messages::headers_differ(t.models.front().m.name, m.name), exit_status::usage);
    }
    for (const prior& p : m.priors) add_once(t.key_columns, p.k.name);
    for (const derived_value& d : m.derived) add_once(t.derived_columns, d.name);
    t.models.push_back(std::move(tm));
  }
  for (const std::string& name : t.key_columns) t.column_keys.push_back(parse_key(name));
  check_derived_names(t.priors, t.output_columns);
  return t;
}

const given_row* table_plan::given_for(std::uint64_t id) const {
  auto at = std::lower_bound(given.begin(), given.end(), id,
                             [](const given_row& g, std::uint64_t i) { return g.id < i; });
  return at != given.end() && at->id == id ? &*at : nullptr;
}

std::string table_header(const table_plan& t) {
  std::ostringstream out;
  out << "# tarnwick-table 2\n";
  out << "# tarnwick-version " << t.version << '\n';
  out << "# priors-sha256 " << t.priors_sha256 << '\n';
  bool own = false;
  for (const table_model& m : t.models) own |= !m.m.templatefile.empty();
  for (const table_model& m : t.models) {
    out << "# template-sha256 " << (own ? m.m.name + " " : "") << m.template_sha256 << '\n';
    if (!own) break;
  }
  out << "# master-seed " << t.master << '\n';
  out << "# switches printallstats " << (t.sw.printallstats ? "on" : "off") << " printpwFST "
      << (t.sw.printpwFST ? "on" : "off");
  // Named only when chosen, so tables of the other columns keep their comment lines.
  if (t.sw.studystats) out << " statistics study";
  if (!t.missing_like_sha256.empty()) out << " missing-like-sha256 " << t.missing_like_sha256;
  out << '\n';
  out << "# bounds max-attempts " << t.bounds.max_attempts << " max-generations "
      << t.bounds.max_generations << '\n';
  if (!t.given.empty()) out << "# rows-given " << t.given_file << '\n';
  // What observed data cannot give, so the ABC tools leave these columns out
  // of the statistics; the same for every model (their headers are equal).
  out << "# simulation-only";
  for (const std::string& c : simulation_only_columns(t.models.front().templ, t.output_columns))
    out << ' ' << c;
  out << '\n';
  // The prior file line by line, so its ranges travel with the table.
  std::istringstream priors(t.priors.text);
  for (std::string line; std::getline(priors, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out << "# prior" << (line.empty() ? "" : " ") << line << '\n';
  }
  out << "sim_id\tseed";
  if (t.priors.named_models) out << "\tmodel";
  for (const std::string& k : t.key_columns) out << '\t' << k;
  for (const std::string& d : t.derived_columns) out << '\t' << d;
  for (const std::string& c : t.output_columns) out << '\t' << c;
  out << "\tstatus\n";
  return out.str();
}

}  // namespace tarnwick::reftable
