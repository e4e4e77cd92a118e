// What the table readers must do with any bytes: the prior file and Genepop
// readers accept them or refuse them with one line (status 1); an accepted
// prior file is checked against a fixed template, an accepted Genepop file
// analysed against one, again accepting or refusing cleanly. A parameter set
// the reader accepted, written by the parameter writer, must read back into
// the same file. Shared by the fuzz target and the regression test.
#pragma once

#include <sstream>
#include <string>

#include "core/error.h"
#include "parameters/parameter_reader.h"
#include "reftable/genepop.h"
#include "reftable/observed.h"
#include "reftable/parameter_writer.h"
#include "reftable/prior_check.h"
#include "reftable/prior_file.h"

namespace tarnwick::fuzzing {

// "" when a refusal is one line with status 1 (or 2 for a file to open).
inline std::string refusal_fault(const error& e) {
  const std::string message = e.what();
  if (message.empty() || message.find('\n') != std::string::npos)
    return "message not one line: " + message;
  if (e.status() != 1 && e.status() != 2)
    return "unexpected exit status " + std::to_string(e.status());
  return "";
}

// Two demes sampling 3 + 3, one chromosome of two loci, stepwise mutations.
inline parameters table_template() {
  parameters p;
  p.seed = 1;
  p.basename = "fuzz";
  p.replicates = 1;
  p.numberofdemes = 2;
  p.capacities = {100, 20};
  p.growthrate = 1.5;
  p.alleesets = {{0.1, 0.5, 0}};
  p.migrationprobs = {{0, 0.05}, {0, 0}};
  p.propagules = {0.1};
  p.generations = 5;
  p.samplesizes = {3, 3};
  p.numberofchromosomes = 1;
  p.lociperchromosome = {2};
  p.recombinationrates = {{0.01}};
  p.mutationmodel = 's';
  p.mutationparams = {{0.001, 0.1, 0.5}};
  p.offspringmodel = 'p';
  return p;
}

inline std::string writer_fault(const parameters& p) {
  const std::string first = reftable::parameter_file_text(p, "written");
  try {
    std::istringstream in(first);
    const parameters back = read_parameters(in, nullptr, "written");
    if (reftable::parameter_file_text(back, "written") != first)
      return "the written parameter file reads back into another one";
  } catch (const error& e) {
    return std::string("the written parameter file is refused: ") + e.what();
  }
  return "";
}

inline std::string prior_file_fault(const std::string& text) {
  try {
    const reftable::prior_file f = reftable::parse_prior_file(text, "fuzz");
    const parameters templ = table_template();
    for (const reftable::model& m : f.models) {
      try {
        reftable::check_against_template(f, m, templ);
      } catch (const error& e) {
        const std::string fault = refusal_fault(e);
        if (!fault.empty()) return "prior check: " + fault;
      }
    }
  } catch (const error& e) {
    const std::string fault = refusal_fault(e);
    if (!fault.empty()) return "prior file: " + fault;
  }
  return "";
}

inline std::string genepop_fault(const std::string& text) {
  try {
    const reftable::genepop_data g = reftable::parse_genepop(text, "fuzz");
    try {
      reftable::observed_statistics(table_template(), g, "fuzz", (text.size() & 2) ? 2 : 0,
                                    switches{});
    } catch (const error& e) {
      const std::string fault = refusal_fault(e);
      if (!fault.empty()) return "observed: " + fault;
    }
  } catch (const error& e) {
    const std::string fault = refusal_fault(e);
    if (!fault.empty()) return "Genepop file: " + fault;
  }
  return "";
}

}  // namespace tarnwick::fuzzing
