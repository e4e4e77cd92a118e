/*
 * Lays out and writes the set of result files of a run: the header, one row or line per replicate
 * in each file, and the run record. The formatting functions turn a run's history and statistics
 * into text, and result_files writes that text under the lock of the base name. Files start under
 * temporary names and are renamed together after the first whole replicate, or by finish() when
 * there was none. A failed write cuts the replicate files back together, so they keep the same
 * replicates.
 */
#include "files/result_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <sstream>

#include "core/error.h"
#include "core/file_calls.h"
#include "core/nan.h"
#include "core/stop_signal.h"
#include "files/messages.h"
#include "files/number_text.h"
#include "files/output_target.h"
#include "parameters/result_names.h"

namespace tarnwick {

namespace {

// The order here is the order of the columns. row_values() compares only the number of statistics
// with the header, so a changed order would mislabel columns without any error.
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
// The study statistics (--statistics study), in the order study_statistics
// (stats/) gives them: per deme, then per pair of demes i < j.
const char* const study_deme_stems[] = {"Ho_",     "He_",    "FIS_",     "nA_", "Varsize_", "Pa_",
                                        "Mratio_", "Range_", "Hexcess_", "r2_", "r2adj_"};
const char* const study_pair_stems[] = {"FST_", "dmu2_", "DNei_", "DAS_", "lnRV_", "lnRH_"};

// Appends the header names; stat() also counts them towards N.
class header_writer {
 public:
  template <typename... Parts>
  void name(const Parts&... parts) {
    (text_ << ... << parts) << ' ';
    // A header of millions of names takes seconds: a stop is honoured inside it.
    if ((++names_ & 0xFFFF) == 0) stop_if_signalled();
  }
  // Only these names are counted. The columns of the row start and of the founder values go
  // through name(), because row_values() handles them apart from the statistics.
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
  // Counts all names, statistics or not, so the stop check comes once every 65536 names.
  long long names_ = 0;
};

// Names the columns of one chromosome: first locus by locus, then the haplotype counts per deme
// and in total, then the summaries. Pairwise names have the larger deme first, so three demes give
// 1_0, 2_0 and 2_1.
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
  for (const char* stem : summary_stems) {
    // With two or more chromosomes the names need a suffix to stay distinct, such as FST_0 and
    // FST_1; a single chromosome has plain FST.
    if (p.numberofchromosomes >= 2)
      h.stat(stem, "_", c);
    else
      h.stat(stem);
  }
}

}  // namespace

// The order must match row_values(): sizes and last zeros per deme, five single values, the
// statistics, then the founder values.
output_header make_output_header(const parameters& p, const switches& sw) {
  const int D = p.numberofdemes;
  header_writer h;
  for (int d = 0; d < D; ++d) h.name("finaldemesize_", d);
  for (int d = 0; d < D; ++d) h.name("lastzero_", d);
  h.name("tau");
  for (const char* n : {"numberoftries", "finaldensity", "prop_occupied", "PIBD"}) h.name(n);
  if (p.mutationmodel == 'j') {
    // Both bounds are inclusive, and each cell has two columns. Sample sizes 2 and 3 give 5 times
    // 7 cells and so 70 statistics. The first two sample sizes must exist.
    for (int i = 0; i <= 2 * p.samplesizes[0]; ++i)
      for (int j = 0; j <= 2 * p.samplesizes[1]; ++j) {
        h.stat("m", i, j);
        h.stat("v", i, j);
      }
  } else {
    for (int c = 0; c < p.numberofchromosomes; ++c) chromosome_names(h, p, sw, c);
    if (sw.studystats) {
      for (int d = 0; d < D; ++d)
        for (const char* stem : study_deme_stems) h.stat(stem, d);
      // The smaller deme comes first here, unlike in the pairwise FST names: three demes give 0_1,
      // 0_2 and 1_2.
      for (int i = 0; i < D; ++i)
        for (int j = i + 1; j < D; ++j)
          for (const char* stem : study_pair_stems) h.stat(stem, i, "_", j);
    }
  }
  // The two names alternate deme by deme, which makes the 2 * D founder values that row_values()
  // expects.
  for (int d = 0; d < D; ++d) {
    h.name("P_samefounder_", d);
    h.name("P_samefoundevent_", d);
  }
  return h.finish();
}

// Searches back from the newest record, so sizes 0, 0, 5, 0, 7 give 3. The result is 0 both when
// the deme was empty only in record 0 and when it was never empty.
long long lastzero(const history_t& history, int d) {
  // The test comes before the decrement, so the unsigned index stops at 0 instead of wrapping
  // round, and an empty history skips the loop.
  for (std::size_t t = history.size(); t-- > 0;)
    if (history[t][0][d] == 0) return static_cast<long long>(t);
  return 0;
}

long long tau(const history_t& history) { return static_cast<long long>(history.size()); }

// Gathers the leading values that an analysed row and a missing one have in common. The history
// must hold at least one record, since the final sizes are read from its last one.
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

// Every value of a row in order: the start's, then an analysed replicate's
// statistics and founder values (statistics given) or a quiet NaN for each
// of them (statistics null). Throws when the values do not fit the header.
template <typename Put>
void row_values(const row_start& s, const std::vector<double>* statistics,
                const std::vector<double>* founder, int statistics_columns, int numberofdemes,
                const char* who, Put put) {
  // Checked before the first put(), so a mismatch leaves the caller's text untouched. The founder
  // values must be two per deme.
  if (statistics && (static_cast<int>(statistics->size()) != statistics_columns || !founder ||
                     founder->size() != 2 * s.finaldemesize.size()))
    throw internal_error(std::string(who) + ": the row's values do not match the header");
  for (int v : s.finaldemesize) put(v);
  for (long long v : s.lastzero) put(v);
  put(s.tau);
  put(s.numberoftries);
  for (double v : {s.finaldensity, s.prop_occupied, s.PIBD}) put(v);
  if (!statistics) {
    // With 70 statistics and 3 demes this fills 76 columns. numberofdemes is used only here, which
    // is why analysed_row() can pass 0 for it.
    const int missing = statistics_columns + 2 * numberofdemes;
    for (int i = 0; i < missing; ++i) put(quiet_nan());
    return;
  }
  for (double v : *statistics) put(v);
  for (double v : *founder) put(v);
}

}  // namespace

std::string analysed_row(const row_start& start, const std::vector<double>& statistics,
                         const std::vector<double>& founder, int statistics_columns) {
  std::string out;
  // At most 13 characters and a blank per value.
  out.reserve(14 * (statistics.size() + founder.size() + 2 * start.finaldemesize.size() + 5) + 1);
  // Each value is followed by a blank, so the row ends with a blank before its newline, as the
  // header does.
  row_values(start, &statistics, &founder, statistics_columns, 0, "analysed_row",
             [&](auto v) { put_value(out, v); });
  out += '\n';
  return out;
}

std::string missing_row(const row_start& start, int statistics_columns, int numberofdemes) {
  std::string out;
  row_values(start, nullptr, nullptr, statistics_columns, numberofdemes, "missing_row",
             [&](auto v) { put_value(out, v); });
  // No blank after the last of the missing values.
  if (statistics_columns + 2 * numberofdemes > 0) out.pop_back();
  out += '\n';
  return out;
}

// Puts a tab before each value, so the cells can follow others already on the line, and adds no
// newline. The number of values appended is returned.
std::size_t append_row_cells(std::string& out, const row_start& start,
                             const std::vector<double>* statistics,
                             const std::vector<double>* founder, int statistics_columns,
                             int numberofdemes) {
  std::size_t values = 0;
  row_values(start, statistics, founder, statistics_columns, numberofdemes, "append_row_cells",
             [&](auto v) {
               out += '\t';
               append_number(out, v);
               ++values;
             });
  return values;
}

// A run with a founder value writes that alone; otherwise the founder sizes follow one another,
// each with a blank after it.
std::string founder_line(const forward_run& run) {
  std::ostringstream out;
  if (run.founder) {
    out << *run.founder;
  } else {
    for (int f : run.foundersizes) out << f << ' ';
  }
  out << '\n';
  return out.str();
}

// Writes one value per record, the size at index 1 only; demography_all_line() covers the rest.
std::string demography_line(const history_t& history) {
  std::string out;
  for (const generation_record& record : history) put_value(out, record[0][1]);
  out += '\n';
  return out;
}

// Goes record by record and, within each, deme by deme from index 1. Three records with four sizes
// each give nine values.
std::string demography_all_line(const history_t& history) {
  std::string out;
  for (const generation_record& record : history)
    for (std::size_t d = 1; d < record[0].size(); ++d) put_value(out, record[0][d]);
  out += '\n';
  return out;
}

// Gives the arrivals per deme for each record after the first, in the deme order of
// demography_all_line(). A run with a founder value gets the same line as in the founder file.
std::string founder_all_line(const forward_run& run) {
  if (run.founder) return founder_line(run);
  std::string out;
  // Record 0 is the initial state; record t's events are generation t's migrations.
  for (std::size_t t = 1; t < run.history.size(); ++t) {
    const generation_record& record = run.history[t];
    std::vector<long long> arrived(record[0].size(), 0);
    // Entries after the first are events, with the receiving deme at index 1 and the number at
    // index 2. Several events into one deme add up: 3 and 1 arriving in deme 2 give 4.
    for (std::size_t e = 1; e < record.size(); ++e) arrived[record[e][1]] += record[e][2];
    for (std::size_t d = 1; d < arrived.size(); ++d) put_value(out, arrived[d]);
  }
  out += '\n';
  return out;
}

std::string genotype_line(const std::vector<allele_state>& states) {
  std::string out;
  // The cast selects the integer overload of append_number, so states are written as plain
  // decimals.
  for (allele_state a : states) put_value(out, static_cast<long long>(a));
  out += '\n';
  return out;
}

// The lock is taken before any file is opened, because open() unlinks leftover temporary files and
// must not do so while another run is writing them.
result_files::result_files(const std::string& basename, bool demography_all)
    : lock_(std::make_unique<base_lock>(basename)) {
  const std::vector<std::string> names = result_names(basename);
  try {
    open(output_, names[0]);
    open(founder_, names[1]);
    open(genotypes_, names[2]);
    open(demography_, names[3]);
    if (demography_all) {
      const std::vector<std::string> all = demography_all_names(basename);
      open(demography_all_, all[0]);
      open(founder_all_, all[1]);
    }
    open(record_, names[4]);
  } catch (...) {
    // The destructor does not run when a constructor throws, so the files opened so far must be
    // removed here.
    remove_temporaries();
    throw;
  }
}

result_files::~result_files() { remove_temporaries(); }

namespace {

[[noreturn]] void cannot_create(const std::string& name, int e) {
  throw error(file_messages::cannot_create(name, system_reason(e)), exit_status::write_failed);
}

}  // namespace

// Opens one file for writing under its temporary name, or directly for a device or FIFO. A direct
// file keeps an empty temporary name, and that is how the rename and the clean-up know to pass
// over it.
void result_files::open(file& f, const std::string& name) {
  f.name = name;
  const output_target where = resolve_output(name);
  if (where.refused) cannot_create(name, where.refused);
  f.target = where.target;
  if (where.direct) {
    f.fd = open_file(name, O_WRONLY);
    if (f.fd < 0) cannot_create(name, errno);
    return;
  }
  const std::string temporary = temporary_name(f.target);
  // Left by a killed run of this base name: the lock says none runs now.
  unlink(temporary.c_str());
  // O_EXCL makes this fail if something has appeared at the name since the unlink.
  f.fd = open_file(temporary, O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (f.fd < 0) cannot_create(name, errno);
  // Set only after the file has been created, so the clean-up cannot unlink something this run did
  // not make.
  f.temporary = temporary;
}

void result_files::put(file& f, const std::string& text) {
  // The two files of --demography-all are not opened without that option; their lines must then be
  // empty, and this return keeps them from being written to.
  if (text.empty()) return;
  if (!write_all(f.fd, text.data(), text.size())) {
    // Saved before cut_back(), whose own calls may change errno and hide the reason for the
    // failure.
    const int e = errno;
    cut_back();
    std::string message = file_messages::write_failed(f.name, system_reason(e));
    if (in_place_) message += file_messages::cut_back;
    throw error(message, exit_status::write_failed);
  }
  f.size += static_cast<off_t>(text.size());
}

// Takes every replicate file back to where the current replicate began, not just the one that
// failed. The run record is left out because write_record() replaces it whole.
void result_files::cut_back() {
  for (file* f :
       {&output_, &founder_, &genotypes_, &demography_, &demography_all_, &founder_all_}) {
    if (f->fd < 0) continue;  // a file of --demography-all not asked for
    // A device or FIFO cannot be cut back; nothing is kept in one anyway.
    if (truncate_to(f->fd, f->replicate_start)) f->size = f->replicate_start;
  }
}

void result_files::write_header(const std::string& header) { put(output_, header); }

void result_files::write_record(const std::string& text) {
  // A regular file is rewritten from its start; a device just gets the text.
  struct stat info {};
  const bool regular = fstat(record_.fd, &info) == 0 && S_ISREG(info.st_mode);
  // Emptying the file first matters when the new text is shorter than the last: the end of the old
  // record would otherwise remain after it.
  const bool written =
      regular ? truncate_to(record_.fd, 0) && write_all_at(record_.fd, text.data(), text.size(), 0)
              : write_all(record_.fd, text.data(), text.size());
  if (!written)
    throw error(file_messages::write_failed(record_.name, system_reason(errno)),
                exit_status::write_failed);
}

void result_files::write_replicate(const replicate_lines& lines) {
  // All starts are marked before the first put(). If the founder line is written and the row then
  // fails, the founder file is cut back as well.
  for (file* f : {&output_, &founder_, &genotypes_, &demography_, &demography_all_, &founder_all_})
    f->replicate_start = f->size;
  put(founder_, lines.founder);
  put(output_, lines.row);
  put(demography_, lines.demography);
  put(genotypes_, lines.genotypes);
  put(demography_all_, lines.demography_all);
  put(founder_all_, lines.founder_all);
  // Reached only when every file has taken its line, so a replicate that failed partway is not
  // counted.
  ++written_;
  if (!in_place_) put_in_place();
}

void result_files::finish() {
  // Covers a run that ends without a single replicate, whose files would otherwise be removed as
  // temporary ones. After a replicate this does nothing.
  if (!in_place_) put_in_place();
}

// Renames the set once; later writes go on through the same descriptors, which stay valid across a
// rename.
void result_files::put_in_place() {
  file* const all[] = {&output_,         &founder_,     &genotypes_, &demography_,
                       &demography_all_, &founder_all_, &record_};
  // All five (or seven) are checked before any is renamed: a folder that appeared in
  // the way since the start stops the run with the earlier files intact.
  for (const file* f : all) {
    struct stat info {};
    if (!f->temporary.empty() && stat(f->target.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
      throw error(file_messages::cannot_replace(f->name, system_reason(EISDIR)),
                  exit_status::write_failed);
  }
  for (file* f : all) {
    if (f->temporary.empty()) continue;
    if (std::rename(f->temporary.c_str(), f->target.c_str()) != 0)
      throw error(file_messages::cannot_replace(f->name, system_reason(errno)),
                  exit_status::write_failed);
    // Cleared file by file, so if a later rename fails the clean-up removes only the files still
    // under their temporary names.
    f->temporary.clear();
  }
  in_place_ = true;
}

// Serves both the destructor and a constructor that fails partway. Files already renamed have no
// temporary name left, so they are closed but stay in place.
void result_files::remove_temporaries() {
  for (file* f : {&output_, &founder_, &genotypes_, &demography_, &demography_all_, &founder_all_,
                  &record_}) {
    if (!f->temporary.empty()) unlink(f->temporary.c_str());
    f->temporary.clear();
    close_file(f->fd);
    f->fd = -1;
  }
}

}  // namespace tarnwick
