// The four result files and their byte formats: the output header (with its
// count of statistics columns), the rows, the founder, demography and genotype
// lines. A replicate's lines are assembled in memory and written together, and
// cut back together when a write fails, so the files only ever hold whole
// replicates.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "core/types.h"
#include "demography/forward_run.h"
#include "files/base_lock.h"
#include "parameters/parameters.h"
#include "parameters/switches.h"

namespace tarnwick {

struct output_header {
  std::string text;            // the whole line, newline included
  int statistics_columns = 0;  // N: the columns between PIBD and the founder probabilities
};

// Names and counts the columns in one pass, so the count cannot disagree with
// the names.
output_header make_output_header(const parameters& p, const switches& sw);

// Largest record index at which deme d is empty; 0 when it never is.
long long lastzero(const history_t& history, int d);
// Number of records.
// Record counts are one more than the generations, so they can pass the int range.
long long tau(const history_t& history);

// The columns every row starts with.
struct row_start {
  std::vector<int> finaldemesize;
  std::vector<long long> lastzero;
  long long tau = 0;
  int numberoftries = 0;
  double finaldensity = 0;
  double prop_occupied = 0;
  double PIBD = 0;
};

// lastzero and tau from the records; the two densities are computed by the caller.
row_start make_row_start(const forward_run& run, double finaldensity, double prop_occupied);

// Row of an analysed replicate: the start, the N statistics values, the 2 D
// founder probabilities, each followed by a blank, then the line end.
std::string analysed_row(const row_start& start, const std::vector<double>& statistics,
                         const std::vector<double>& founder, int statistics_columns);
// Row of a replicate without samples: N + 2 D quiet NaN values, so the row has
// as many values as the header names; the last one has no blank after it.
std::string missing_row(const row_start& start, int statistics_columns, int numberofdemes);
// The values of either row, each after a tab, appended to out as a table row
// holds them (no line end): an analysed row's when statistics is given, a
// missing row's when it is null. Returns the number of values.
std::size_t append_row_cells(std::string& out, const row_start& start,
                             const std::vector<double>* statistics,
                             const std::vector<double>* founder, int statistics_columns,
                             int numberofdemes);

std::string founder_line(const forward_run& run);
// Deme 1's size in every record.
std::string demography_line(const history_t& history);
// --demography-all: record after record, the sizes of demes 1 .. D-1.
std::string demography_all_line(const history_t& history);
// --demography-all: generation after generation, the migrants that arrived in
// each of demes 1 .. D-1, summed from the records' migration events (a
// conditioned run: its founder size, as in the founder file).
std::string founder_all_line(const forward_run& run);
std::string genotype_line(const std::vector<allele_state>& states);

// One replicate's lines; an empty string writes nothing to its file.
struct replicate_lines {
  std::string founder;
  std::string row;
  std::string demography;
  std::string genotypes;
  std::string demography_all{};  // --demography-all only (initialised: brace lists name four)
  std::string founder_all{};
};

// The five result files of a run (the four above and the run record), and the
// two of --demography-all when asked for, kept
// so that a run never leaves a file half replaced or a replicate half written:
//
// - It takes the base name's lock, then writes each file under its temporary
//   name beside it (<name>.tarnwick-partial) and renames all five into place
//   together once the first replicate is complete (or at the end of a run of
//   no replicates), after checking that none of the five names is a folder.
//   A run that stops before leaves the earlier files of the base name exactly
//   as they were and removes its temporary files.
// - A result file that is a symbolic link is replaced at its target; one that
//   is not a regular file (/dev/null, a FIFO) is written directly.
// - Every replicate starts at a remembered offset of each file; when a write
//   fails (full disk, file-size limit, I/O error), every file is cut back to
//   it before the error is thrown, so the files hold whole replicates only.
class result_files {
 public:
  // Takes the lock and creates the temporary files; throws (write_failed)
  // naming the file, or the holder of the lock, before touching any result file.
  // With demography_all, also the two files of --demography-all, under the same rules.
  explicit result_files(const std::string& basename, bool demography_all = false);
  // Removes the temporary files of a run that never put them in place.
  ~result_files();
  result_files(const result_files&) = delete;
  result_files& operator=(const result_files&) = delete;

  void write_header(const std::string& header);
  // Replaces the whole text of the run record.
  void write_record(const std::string& text);
  // Writes the lines in file order founder, output, demography, genotype;
  // after the first replicate, puts the files in place.
  void write_replicate(const replicate_lines& lines);
  // Puts the files in place if no replicate did (a run of 0 replicates).
  void finish();

  long long replicates_written() const { return written_; }
  // Whether the files are in place under their own names.
  bool in_place() const { return in_place_; }

 private:
  struct file {
    std::string name;       // as the user sees it: <base>_output.txt
    std::string target;     // where it ends up: name, or the target of a symbolic link
    std::string temporary;  // empty when written directly
    int fd = -1;
    off_t size = 0;  // bytes written so far
    off_t replicate_start = 0;
  };
  void open(file& f, const std::string& name);
  void put(file& f, const std::string& text);
  void cut_back();
  void put_in_place();
  void remove_temporaries();

  std::unique_ptr<base_lock> lock_;
  file output_;
  file founder_;
  file genotypes_;
  file demography_;
  file demography_all_;  // not opened (fd -1, no name) without --demography-all
  file founder_all_;
  file record_;
  long long written_ = 0;
  bool in_place_ = false;
};

}  // namespace tarnwick
