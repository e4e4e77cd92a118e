// Helpers of the table tests: a small template, a scratch folder, running the
// program in it and reading tables back.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "reftable/parameter_writer.h"
#include "tests/run/binary_support.h"
#include "tests/run/run_support.h"

namespace tarnwick::testing {

// A template a table simulation runs in milliseconds.
inline std::string small_template() {
  parameters p = small_parameters("tt");
  p.replicates = 1;
  return reftable::parameter_file_text(p, "small table template");
}

inline void write_text(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

inline std::vector<std::string> split_on(const std::string& line, char sep) {
  std::vector<std::string> cells;
  std::string cell;
  std::istringstream in(line);
  while (std::getline(in, cell, sep)) cells.push_back(cell);
  if (!line.empty() && line.back() == sep) cells.push_back("");
  return cells;
}

// A table's header cells and rows (comment lines and the end line apart).
struct table_text {
  std::vector<std::string> comments;
  std::string end;  // the last line, `# end: ...`, or empty
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  int column(const std::string& name) const {
    for (std::size_t i = 0; i < header.size(); ++i)
      if (header[i] == name) return static_cast<int>(i);
    return -1;
  }
};

inline table_text parse_table(const std::string& text) {
  table_text t;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("# end: ", 0) == 0)
      t.end = line;
    else if (line.rfind("# ", 0) == 0)
      t.comments.push_back(line);
    else if (t.header.empty())
      t.header = split_on(line, '\t');
    else
      t.rows.push_back(split_on(line, '\t'));
  }
  return t;
}

// The number of lines before a table's first row: its comment lines and header.
inline std::size_t header_lines(const std::string& table) {
  std::size_t lines = 0;
  std::istringstream in(table);
  for (std::string line; std::getline(in, line);) {
    ++lines;
    if (line.rfind("sim_id\t", 0) == 0) return lines;
  }
  return lines;
}

// The table's text without its end line: what a stopped table and a whole
// one share.
inline std::string without_end_line(const std::string& text) {
  const std::size_t end = text.rfind("# end: ");
  return end == std::string::npos ? text : text.substr(0, end);
}

}  // namespace tarnwick::testing
