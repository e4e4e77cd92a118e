// Every message text of the mutation step and the expected spectrum, in one
// place so the README catalogue and the tests cannot drift from the code.
#pragma once

#include <cstddef>
#include <sstream>
#include <string>

namespace tarnwick::mutation_messages {

// Written to standard error when the matrix model's column search finds no
// column for its draw; the simulation goes on.
inline const char* boundary() { return "error: uniform distribution hit the boundary!"; }

// The messages below are handed to internal_error: the parameter reader
// rejects such settings before the first replicate, so reaching them is a bug.

inline std::string matrix_shape(int rows, int alleles) {
  std::ostringstream s;
  s << "simulate_mutations: the mutation matrix needs " << alleles << " rows of " << alleles
    << " values, got " << rows << " rows or a shorter row";
  return s.str();
}

inline std::string no_alleles() {
  return "simulate_mutations: the mutation matrix has no alleles (row 0 is empty)";
}

inline std::string negative_rate(int allele, int to, double value) {
  std::ostringstream s;
  s << "simulate_mutations: mutation probability from allele " << allele << " to allele " << to
    << " is negative (" << value << ")";
  return s.str();
}

inline std::string matrix_rate(int allele, double m) {
  std::ostringstream s;
  s << "simulate_mutations: mutation probability " << m << " of allele " << allele
    << " is outside [0, 1)";
  return s.str();
}

inline std::string stepwise_row(std::size_t values, std::size_t needed) {
  std::ostringstream s;
  s << "simulate_mutations: the stepwise models need a parameter row of " << needed
    << " values, got " << values;
  return s.str();
}

inline std::string mutation_rate(double mu) {
  std::ostringstream s;
  s << "simulate_mutations: mutation rate " << mu << " is outside [0, 1)";
  return s.str();
}

inline std::string step_probability(double p) {
  std::ostringstream s;
  s << "simulate_mutations: step probability " << p << " is outside (0, 1)";
  return s.str();
}

inline std::string bad_child(int locus, int node, int child) {
  std::ostringstream s;
  s << "simulate_mutations: node " << node << " of locus " << locus << " lists child " << child
    << ", which is not a node below it";
  return s.str();
}

inline std::string bad_deme(int locus, int node, int deme, int demes) {
  std::ostringstream s;
  s << "simulate_mutations: sampled copy " << node << " of locus " << locus << " is in deme "
    << deme << ", outside the " << demes << " demes";
  return s.str();
}

inline std::string jsfs_demes(std::size_t samplesizes, int demes) {
  std::ostringstream s;
  s << "expectedJSFS: needs a sample from exactly two demes, got " << samplesizes
    << " sample sizes for " << demes << " demes";
  return s.str();
}

inline std::string jsfs_samplesize(int deme, int size) {
  std::ostringstream s;
  s << "expectedJSFS: sample size " << size << " of deme " << deme << " is negative";
  return s.str();
}

inline std::string jsfs_descendants(int locus, int node) {
  std::ostringstream s;
  s << "expectedJSFS: node " << node << " of locus " << locus
    << " has descendant counts outside the sample sizes";
  return s.str();
}

}  // namespace tarnwick::mutation_messages
