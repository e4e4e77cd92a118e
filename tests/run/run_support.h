// Helpers of the run control tests: a small parameter set built in code, a
// scratch folder per test, and reading result files back.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "parameters/parameters.h"

namespace tarnwick::testing {

// Two demes, one Allee set, a fixed-length run of the stepwise model that any
// attempt passes (retry 0); small enough to run in milliseconds.
inline parameters small_parameters(const std::string& basename) {
  parameters p;
  p.seedmode = 'n';
  p.seed = 2024;
  p.basename = basename;
  p.replicates = 2;
  p.numberofdemes = 2;
  p.capacities = {200, 30};
  p.growthrate = 1.5;
  p.alleesets = {{0.1, 0.5, 0}};
  p.extinctionprob = 0;
  p.migrationprobs = {{0, 0.05}, {0, 0}};
  p.propagules = {0.1};
  p.multiplemigrations = false;
  p.generations = 15;
  p.samplesizes = {3, 3};
  p.numberofchromosomes = 1;
  p.lociperchromosome = {2};
  p.recombinationrates = {{0.01}};
  p.mutationmodel = 's';
  p.mutationparams = {{0.005, 0.1, 0.5}};
  p.offspringmodel = 'p';
  p.retry = 0;
  p.targetstate = 0;
  return p;
}

// A fresh, empty folder named after the running test, removed with its
// contents when the test ends.
class scratch {
 public:
  scratch() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& ch : name)
      if (ch == '/') ch = '_';
    root_ = std::filesystem::temp_directory_path() / ("tarnwick_run_" + std::to_string(getpid()));
    path_ = root_ / name;
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    std::filesystem::remove(root_, ignored);  // only once it is empty
  }
  scratch(const scratch&) = delete;
  scratch& operator=(const scratch&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path root_;
  std::filesystem::path path_;
};

inline std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The first n lines of text, each with its newline.
inline std::string first_lines(const std::string& text, std::size_t n) {
  std::string out;
  for (const auto& line : lines_of(text)) {
    if (n-- == 0) break;
    out += line + "\n";
  }
  return out;
}

// Blank-separated fields of a line.
inline std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string f; in >> f;) out.push_back(f);
  return out;
}

// The text of a file under examples/.
inline std::string example_text(const std::string& name) {
  return read_file(std::string(TARNWICK_SOURCE_DIR) + "/examples/" + name);
}

// One edit of a parameter file: its line `line` (counted from 1 in the
// unedited text) becomes `text`, which may hold several lines, or is removed.
struct line_edit {
  int line;
  std::string text;
  bool remove = false;
};

// The text with the edits made; lines are named by their number before any
// edit, so the order of the edits does not matter.
inline std::string edited(const std::string& text, const std::vector<line_edit>& edits) {
  const std::vector<std::string> lines = lines_of(text);
  std::string out;
  for (int n = 1; n <= static_cast<int>(lines.size()); ++n) {
    const line_edit* change = nullptr;
    for (const line_edit& e : edits)
      if (e.line == n) change = &e;  // the last edit of a line counts
    if (!change)
      out += lines[static_cast<std::size_t>(n - 1)] + "\n";
    else if (!change->remove)
      out += change->text + "\n";
  }
  return out;
}

inline const char* const result_suffixes[] = {"_output.txt", "_founder.txt", "_Dfile.txt",
                                              "_Gfile.txt"};

}  // namespace tarnwick::testing
