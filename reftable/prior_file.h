// The prior file: one prior a line ("key distribution arguments"), '#'
// comments, and the sections [conditions], [derived] and [model NAME].
// Reading is strict: every line is understood or refused with its number;
// nothing is skipped. The README has the grammar.
#pragma once

#include <string>
#include <vector>

#include "reftable/distribution.h"
#include "reftable/expression.h"
#include "reftable/key.h"

namespace tarnwick::reftable {

struct prior {
  key k;
  distribution d;
  int line = 0;
};

struct condition {
  expression left;
  std::string op;  // < <= > >= == !=
  expression right;
  std::string text;
  int line = 0;
};

struct derived_value {
  std::string name;
  expression value;
  int line = 0;
};

struct model {
  std::string name;          // empty without [model NAME] sections
  std::string templatefile;  // empty: the template of the command line
  int templateline = 0;      // the line naming templatefile
  double probability = -1;   // -1: not given (models are then drawn in turn)
  int line = 0;
  std::vector<prior> priors;
  std::vector<condition> conditions;
  std::vector<derived_value> derived;
};

struct prior_file {
  std::string source;  // the file's name, for messages
  std::string text;    // its bytes, for the checksum
  bool named_models = false;
  std::vector<model> models;  // one when there are no [model NAME] sections
};

// Parses the text (a UTF-8 byte order mark before it is skipped, CR LF line
// ends read as LF); throws tarnwick::error "source, line n: ..." (status 1).
prior_file parse_prior_file(std::string text, const std::string& source);
// Reads the file once (reftable/input_file.h) and parses it; a file that
// cannot be opened or is a folder is status 2.
prior_file read_prior_file(const std::string& filename);

// The conditions' comparison.
bool holds(const condition& c, double left, double right);

}  // namespace tarnwick::reftable
