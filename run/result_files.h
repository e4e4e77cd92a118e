// The four result files and their byte formats: the output header (with its
// count of statistics columns), the rows, the founder, demography and genotype
// lines. A replicate's lines are assembled in memory and written together, so
// the files only ever hold whole replicates.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "core/types.h"
#include "run/forward_run.h"
#include "run/parameters.h"
#include "run/switches.h"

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

std::string founder_line(const forward_run& run);
// Deme 1's size in every record.
std::string demography_line(const history_t& history);
std::string genotype_line(const std::vector<allele_state>& states);

// One replicate's lines; an empty string writes nothing to its file.
struct replicate_lines {
  std::string founder;
  std::string row;
  std::string demography;
  std::string genotypes;
};

class result_files {
 public:
  // Creates (truncates) the four files named from basename.
  explicit result_files(const std::string& basename);

  void write_header(const std::string& header);
  // Writes the lines in file order founder, output, demography, genotype,
  // flushes and checks each stream.
  void write_replicate(const replicate_lines& lines);

  long long replicates_written() const { return written_; }

 private:
  struct file {
    std::string name;
    std::ofstream stream;
  };
  static void open(file& f, const std::string& name);
  static void put(file& f, const std::string& text);

  file output_;
  file founder_;
  file demography_;
  file genotypes_;
  long long written_ = 0;
};

}  // namespace tarnwick
