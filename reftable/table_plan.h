// What is fixed for a whole table: the prior file, each model with its
// template, the switches, bounds and master seed, and the columns; read and
// checked before any row, then shared read-only by every thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "parameters/bounds.h"
#include "parameters/parameters.h"
#include "parameters/switches.h"
#include "reftable/key.h"
#include "reftable/prior_file.h"

namespace tarnwick::reftable {

struct table_model {
  model m;
  std::string templatefile;
  parameters templ;
  // templ without what its reading recorded (lines, warnings, the propagules
  // as written): the set a simulation's draws start from, copied per draw.
  parameters values;
  std::string template_sha256;  // of the bytes the template was read from
};

// A simulation whose parameter values are given (--table-rows) instead of
// drawn: its id (which seeds it as a table's row of that id is seeded), its
// model (-1: chosen as for a drawn row) and the given values by key.
struct given_row {
  std::uint64_t id = 0;
  int model = -1;
  std::map<std::string, double> values;
};

// A table's default bound on attempts per simulation, far below a run's: a
// draw that can hardly ever be accepted becomes a `bound:` row in seconds,
// not hours.
constexpr int table_max_attempts = 100000;

// Everything fixed for the whole table, read and checked before any row.
struct table_plan {
  prior_file priors;
  std::vector<table_model> models;
  switches sw;
  std::uint32_t master = 0;
  std::string version;
  std::vector<std::string> key_columns;      // every model's keys, first appearance first
  std::vector<key> column_keys;              // key_columns parsed, parsed once
  std::vector<std::string> derived_columns;  // likewise
  std::vector<std::string> output_columns;   // the output file's header names
  int statistics_columns = 0;
  std::string priors_sha256;         // of the prior file's bytes
  std::string missing_like_sha256;   // of the --missing-like file's bytes; empty without one
  std::shared_ptr<const missing_pattern> missing;  // what sw.missing points to
  run_bounds bounds;                 // of every simulation's attempts and generations
  double memory_per_simulation = 0;  // bytes one simulation may take (0: not checked)
  std::vector<reader_warning> prior_warnings;  // of every model, in file order
  std::vector<given_row> given;      // --table-rows: the rows, in id order (else empty)
  std::string given_file;            // and the file they came from

  // The id of the table's k-th simulation (from 0) of a range starting at first.
  std::uint64_t id_at(std::uint64_t first, std::uint64_t k) const {
    return given.empty() ? first + k : given[k].id;
  }
  const given_row* given_for(std::uint64_t id) const;
};

// Reads the prior file and the templates (a model's own, or `templatefile`)
// and checks them together; throws tarnwick::error.
table_plan prepare_table(const std::string& priorfile, const std::string& templatefile,
                         const switches& sw, std::uint32_t master, const std::string& version);

// The table's comment lines and its header line.
std::string table_header(const table_plan& t);

}  // namespace tarnwick::reftable
