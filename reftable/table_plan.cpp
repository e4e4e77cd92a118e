#include "reftable/table_plan.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/error.h"
#include "files/result_files.h"
#include "parameters/parameter_reader.h"
#include "reftable/messages.h"
#include "reftable/observed.h"
#include "reftable/prior_check.h"
#include "reftable/sha256.h"

namespace tarnwick::reftable {
namespace {

std::string file_bytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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
    tm.templ = read_parameter_file(tm.templatefile, nullptr);
    check_template(tm.templatefile, tm.templ);
    check_against_template(t.priors, m, tm.templ);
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
    out << "# template-sha256 " << (own ? m.m.name + " " : "")
        << sha256_hex(file_bytes(m.templatefile)) << '\n';
    if (!own) break;
  }
  out << "# master-seed " << t.master << '\n';
  out << "# switches printallstats " << (t.sw.printallstats ? "on" : "off") << " printpwFST "
      << (t.sw.printpwFST ? "on" : "off") << '\n';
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
