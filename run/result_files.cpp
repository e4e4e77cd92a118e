/*
 * Builds the text of the result files and writes it. The header and the rows come from separate
 * functions that must agree on column order: the start columns, then the statistics, then two
 * founder columns per deme. The header counts the statistics columns, and both row builders take
 * such a count, one to check its values and the other to know how many to fill in. The file object
 * opens its files at construction, then takes the header and whole replicates.
 */
#include "run/result_files.h"

#include <sstream>

#include "core/error.h"
#include "core/nan.h"
#include "run/number_text.h"
#include "run/replicate_messages.h"
#include "run/stop_signal.h"

namespace tarnwick {

namespace {

// The order matters: the statistics reach the row as bare numbers, so they must be computed in the
// order in which the names are written.
const char* const summary_stems[] = {"FST",
                                     "Vartotal",
                                     "skewtotal",
                                     "kurttotal",
                                     "num_alleles",
                                     "num_alleles_vardeme",
                                     "num_alleles_varloci",
                                     "num_alleles_skew",
                                     "Het",
                                     "Het_vardeme",
                                     "Het_varloci",
                                     "Het_skew",
                                     "Var",
                                     "skew",
                                     "kurt",
                                     "numhap"};

const char* const deme_stems[] = {"_num_alleles_", "_H_", "_Var_", "_skew_", "_kurt_"};
const char* const locus_stems[] = {"_FST", "_Vartotal", "_skewtotal", "_kurttotal"};

// Appends the header names; stat() also counts them towards N.
class header_writer {
 public:
  template <typename... Parts>
  void name(const Parts&... parts) {
    (text_ << ... << parts) << ' ';
    // A header of millions of names takes seconds: a stop is honoured inside it.
    if ((++names_ & 0xFFFF) == 0) stop_if_signalled();
  }
  template <typename... Parts>
  void stat(const Parts&... parts) {
    name(parts...);
    ++count_;
  }
  output_header finish() {
    text_ << '\n';
    return {text_.str(), count_};
  }

 private:
  std::ostringstream text_;
  int count_ = 0;
  long long names_ = 0;
};

// Names go locus by locus, then chromosome totals, then summaries. Pairs run over j < i, so three
// demes give 1_0, 2_0 and 2_1.
void chromosome_names(header_writer& h, const parameters& p, const switches& sw, int c) {
  const int D = p.numberofdemes;
  const std::string chr = "chr" + std::to_string(c);
  for (int l = 0; l < p.lociperchromosome[c]; ++l) {
    const std::string loc = chr + "_loc" + std::to_string(l);
    if (sw.printallstats)
      for (const char* stem : locus_stems) h.stat(loc, stem);
    // Named also without printallstats: the row holds them either way.
    if (sw.printpwFST)
      for (int i = 1; i < D; ++i)
        for (int j = 0; j < i; ++j) h.stat(loc, "_pairwiseFST", i, "_", j);
    if (sw.printallstats)
      for (int d = 0; d < D; ++d)
        for (const char* stem : deme_stems) h.stat(loc, stem, d);
  }
  if (sw.printallstats) {
    for (int d = 0; d < D; ++d) h.stat(chr, "_numhap_", d);
    h.stat(chr, "_numhaptotal");
  }
  // The chromosome number keeps the names distinct when several chromosomes repeat the stems.
  for (const char* stem : summary_stems) {
    if (p.numberofchromosomes >= 2)
      h.stat(stem, "_", c);
    else
      h.stat(stem);
  }
}

}  // namespace

output_header make_output_header(const parameters& p, const switches& sw) {
  const int D = p.numberofdemes;
  header_writer h;
  // Uses name and not stat, because put_start writes these columns and they are not part of the
  // statistics count.
  for (int d = 0; d < D; ++d) h.name("finaldemesize_", d);
  for (int d = 0; d < D; ++d) h.name("lastzero_", d);
  h.name("tau");
  for (const char* n : {"numberoftries", "finaldensity", "prop_occupied", "PIBD"}) h.name(n);
  // Two columns for each pair i, j, with each index running from 0 to twice the sample size.
  // Samples of 2 and 1 give 5 x 3 = 15 pairs and 30 statistics.
  if (p.mutationmodel == 'j') {
    for (int i = 0; i <= 2 * p.samplesizes[0]; ++i)
      for (int j = 0; j <= 2 * p.samplesizes[1]; ++j) {
        h.stat("m", i, j);
        h.stat("v", i, j);
      }
  } else {
    for (int c = 0; c < p.numberofchromosomes; ++c) chromosome_names(h, p, sw, c);
  }
  // Not counted either; the row builders allow for two values per deme themselves.
  for (int d = 0; d < D; ++d) {
    h.name("P_samefounder_", d);
    h.name("P_samefoundevent_", d);
  }
  return h.finish();
}

// Searches backwards for the last record in which deme d has size 0. Sizes 0, 4, 0, 3 give 2; a
// deme that was never empty gives 0, the same as one empty only in record 0.
long long lastzero(const history_t& history, int d) {
  for (std::size_t t = history.size(); t-- > 0;)
    if (history[t][0][d] == 0) return static_cast<long long>(t);
  return 0;
}

long long tau(const history_t& history) { return static_cast<long long>(history.size()); }

// The history must hold at least one record, because back() is taken without a test.
row_start make_row_start(const forward_run& run, double finaldensity, double prop_occupied) {
  row_start s;
  s.finaldemesize = run.history.back()[0];
  for (std::size_t d = 0; d < s.finaldemesize.size(); ++d)
    s.lastzero.push_back(lastzero(run.history, static_cast<int>(d)));
  s.tau = tau(run.history);
  s.numberoftries = run.numberoftries;
  s.finaldensity = finaldensity;
  s.prop_occupied = prop_occupied;
  s.PIBD = run.PIBD;
  return s;
}

namespace {

// Rows are long (a spectrum row holds thousands of values), so they are
// put together as strings rather than through a stream.
template <typename Number>
void put_value(std::string& out, Number v) {
  append_number(out, v);
  out += ' ';
}

void put_start(std::string& out, const row_start& s) {
  for (int v : s.finaldemesize) put_value(out, v);
  for (long long v : s.lastzero) put_value(out, v);
  put_value(out, s.tau);
  put_value(out, s.numberoftries);
  for (double v : {s.finaldensity, s.prop_occupied, s.PIBD}) put_value(out, v);
}

}  // namespace

std::string analysed_row(const row_start& start, const std::vector<double>& statistics,
                         const std::vector<double>& founder, int statistics_columns) {
  // A wrong number of values would put numbers under the wrong names, so the row is refused before
  // any text is built. Two demes need 4 founder values.
  if (static_cast<int>(statistics.size()) != statistics_columns ||
      founder.size() != 2 * start.finaldemesize.size())
    throw internal_error("analysed_row: the row's values do not match the header");
  std::string out;
  // At most 13 characters and a blank per value.
  out.reserve(14 * (statistics.size() + founder.size() + 2 * start.finaldemesize.size() + 5) + 1);
  put_start(out, start);
  for (double v : statistics) put_value(out, v);
  for (double v : founder) put_value(out, v);
  out += '\n';
  return out;
}

std::string missing_row(const row_start& start, int statistics_columns, int numberofdemes) {
  std::string out;
  put_start(out, start);
  // With 10 statistics and 2 demes, 14 values are missing. The last one gets no blank after it,
  // unlike in analysed_row.
  const int values = statistics_columns + 2 * numberofdemes;
  for (int i = 0; i < values; ++i) {
    append_number(out, quiet_nan());
    if (i + 1 < values) out += ' ';
  }
  out += '\n';
  return out;
}

std::string founder_line(const forward_run& run) {
  std::ostringstream out;
  // A run that holds a single founder value prints just that; otherwise the line lists the entries
  // of foundersizes.
  if (run.founder) {
    out << *run.founder;
  } else {
    for (int f : run.foundersizes) out << f << ' ';
  }
  out << '\n';
  return out.str();
}

std::string demography_line(const history_t& history) {
  std::string out;
  for (const generation_record& record : history) put_value(out, record[0][1]);
  out += '\n';
  return out;
}

std::string genotype_line(const std::vector<allele_state>& states) {
  std::string out;
  for (allele_state a : states) put_value(out, static_cast<long long>(a));
  out += '\n';
  return out;
}

// Opening truncates, so existing files of these names lose their content here, before any
// replicate is written.
result_files::result_files(const std::string& basename) {
  open(output_, basename + "_output.txt");
  open(founder_, basename + "_founder.txt");
  open(genotypes_, basename + "_Gfile.txt");
  open(demography_, basename + "_Dfile.txt");
}

void result_files::open(file& f, const std::string& name) {
  f.name = name;
  f.stream.open(name, std::ios::out | std::ios::trunc);
  if (!f.stream.is_open())
    throw error(replicate_messages::cannot_create(name), exit_status::write_failed);
}

void result_files::put(file& f, const std::string& text) {
  // A switch that is off leaves its line empty, and its file then gets nothing, not even a line
  // end.
  if (text.empty()) return;
  f.stream << text;
  // Flushing before the test lets a failed write show up at this text and not at some later one.
  f.stream.flush();
  if (!f.stream) throw error(replicate_messages::write_failed(f.name), exit_status::write_failed);
}

void result_files::write_header(const std::string& header) { put(output_, header); }

void result_files::write_replicate(const replicate_lines& lines) {
  put(founder_, lines.founder);
  put(output_, lines.row);
  put(demography_, lines.demography);
  put(genotypes_, lines.genotypes);
  // Reached only when none of the writes threw, so the count covers whole replicates.
  ++written_;
}

}  // namespace tarnwick
