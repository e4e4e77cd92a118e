/*
 * Reads a tab-separated file of simulation rows into ids, models and key values. The first line
 * that is neither blank nor a comment is the header, and key_at links each of its columns to a key
 * column of the plan; columns with other names are ignored apart from model and sim_id. Rows keep
 * the order of the file and their ids strictly increase, which the last check relies on. The first
 * bad cell stops the reading with an error that names the line.
 */
#include "reftable/given_rows.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/error.h"
#include "reftable/key.h"
#include "reftable/messages.h"
#include "reftable/seeds.h"

namespace tarnwick::reftable {
namespace {

std::vector<std::string> cells_of(const std::string& line) {
  std::vector<std::string> cells;
  std::string cell;
  std::istringstream in(line);
  while (std::getline(in, cell, '\t')) cells.push_back(cell);
  // getline yields no cell after a final tab, so the empty last one is added here: 'a', tab, 'b',
  // tab is three cells, not two.
  if (!line.empty() && line.back() == '\t') cells.push_back("");
  return cells;
}

[[noreturn]] void refuse(const std::string& path, int line, const std::string& detail) {
  throw error(messages::at_line(path, line, detail), exit_status::usage);
}

}  // namespace

std::vector<given_row> read_given_rows(const std::string& path, const table_plan& t,
                                       std::uint64_t first) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw error(messages::cannot_open("rows file", path), exit_status::usage);
  std::vector<std::string> header;
  std::vector<int> key_at;  // per column: index into t.key_columns, or -1
  int model_at = -1, id_at = -1;
  std::vector<given_row> rows;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    // The file is opened in binary mode, so a line ending of \r\n leaves its \r here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> cells = cells_of(line);
    if (header.empty()) {
      header = cells;
      for (std::size_t c = 0; c < header.size(); ++c) {
        int k = -1;
        for (std::size_t i = 0; i < t.key_columns.size(); ++i)
          if (t.key_columns[i] == header[c]) k = static_cast<int>(i);
        key_at.push_back(k);
        if (header[c] == "model") model_at = static_cast<int>(c);
        if (header[c] == "sim_id") id_at = static_cast<int>(c);
      }
      bool any = false;
      for (int k : key_at) any |= k >= 0;
      if (!any) refuse(path, number, "no column is named as a key of the prior file");
      continue;
    }
    if (cells.size() != header.size())
      refuse(path, number,
             std::to_string(cells.size()) + " cells, the header " + std::to_string(header.size()));
    given_row g;
    // Rows count from first: with first = 5 and no sim_id column the ids are 5, 6, 7.
    g.id = first + rows.size();
    if (id_at >= 0) {
      const std::string& s = cells[id_at];
      char* end = nullptr;
      // strtoull reports overflow through errno and never clears it. It also accepts a minus sign
      // and wraps the value, hence the test of s[0] below.
      errno = 0;
      const unsigned long long v = std::strtoull(s.c_str(), &end, 10);
      if (s.empty() || *end != '\0' || s[0] == '-' || errno != 0 || v < 1 || v > max_simulation_id)
        refuse(path, number, "sim_id '" + s + "' is not a simulation id");
      g.id = v;
    }
    if (!rows.empty() && g.id <= rows.back().id)
      refuse(path, number,
             "sim_id " + std::to_string(g.id) + " does not follow " +
                 std::to_string(rows.back().id) + " (ids increase)");
    if (model_at >= 0 && t.priors.named_models) {
      for (std::size_t m = 0; m < t.models.size(); ++m)
        if (t.models[m].m.name == cells[model_at]) g.model = static_cast<int>(m);
      if (g.model < 0) refuse(path, number, "no model named '" + cells[model_at] + "'");
    }
    for (std::size_t c = 0; c < cells.size(); ++c) {
      if (key_at[c] < 0) continue;
      const std::string& name = t.key_columns[key_at[c]];
      const std::string& s = cells[c];
      const key_kind kind = parse_key(name).kind();
      double v = 0;
      if (kind == key_kind::letter) {
        if (s.size() != 1) refuse(path, number, name + " '" + s + "' is not one letter");
        // Stored as a character code, the form in which draw returns a letter.
        v = static_cast<unsigned char>(s[0]);
      } else {
        // An empty cell, inf and nan are refused, while 3.0 and 1e3 pass as whole numbers.
        char* end = nullptr;
        v = std::strtod(s.c_str(), &end);
        if (s.empty() || *end != '\0' || !std::isfinite(v))
          refuse(path, number, name + " '" + s + "' is not a number");
        if (kind == key_kind::whole && std::floor(v) != v)
          refuse(path, number, name + " '" + s + "' is not a whole number");
      }
      g.values[name] = v;
    }
    rows.push_back(std::move(g));
  }
  if (header.empty()) throw error(path + ": no header line", exit_status::usage);
  if (rows.empty()) throw error(path + ": no row under the header", exit_status::usage);
  // Ids counted from first are not compared with the limit row by row; as ids increase, testing
  // the last covers them all.
  if (rows.back().id > max_simulation_id)
    throw error(path + ": ids beyond " + std::to_string(max_simulation_id), exit_status::usage);
  return rows;
}

}  // namespace tarnwick::reftable
