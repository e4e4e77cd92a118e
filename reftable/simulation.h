// One table simulation: its model, its drawn and derived values, the
// parameter file they make with the template, and its row. A simulation runs
// in process from the parameter set its written file reads back as, so a row
// and the run of that file alone cannot differ.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reftable/prior_file.h"
#include "run/bounds.h"
#include "run/parameters.h"
#include "run/switches.h"

namespace tarnwick::reftable {

struct table_model {
  model m;
  std::string templatefile;
  parameters templ;
};

// Everything fixed for the whole table, read and checked before any row.
struct table_spec {
  prior_file priors;
  std::vector<table_model> models;
  switches sw;
  std::uint32_t master = 0;
  std::string version;
  std::vector<std::string> key_columns;      // every model's keys, first appearance first
  std::vector<std::string> derived_columns;  // likewise
  std::vector<std::string> output_columns;   // the output file's header names
  int statistics_columns = 0;
  std::string priors_sha256;         // of the prior file's bytes
  run_bounds bounds;                 // of every simulation's attempts and generations
  double memory_per_simulation = 0;  // bytes one simulation may take (0: not checked)
};

// Reads the prior file and the templates (a model's own, or `templatefile`)
// and checks them together; throws tarnwick::error.
table_spec prepare_table(const std::string& priorfile, const std::string& templatefile,
                         const switches& sw, std::uint32_t master, const std::string& version);

// The table's comment lines and its header line.
std::string table_header(const table_spec& t);

// Draws simulation id's values and makes its parameter file text.
struct drawn_simulation {
  std::uint64_t id = 0;
  std::uint32_t seed = 0;
  int model = 0;
  std::vector<std::string> cells;  // model (when named), keys, derived values
  std::string refusal;             // a drawn value no parameter file can hold
  std::string parameterfile;       // the text
};
drawn_simulation draw_simulation(const table_spec& t, std::uint64_t id);

// Simulation id's whole row, newline included. A refusal (by the reader, as
// impossible, or beyond the memory of one simulation), a stop or a reached
// bound is a status of the row; other errors (and a stop by a signal) are
// thrown.
std::string table_row(const table_spec& t, std::uint64_t id);

// Draws before a [conditions] section gives up.
constexpr int max_condition_draws = 10000;

}  // namespace tarnwick::reftable
