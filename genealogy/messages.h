// Every message of the backward pass, in one place, so the README catalogue
// and the tests cannot drift from the code. Each builds the whole one-line
// text that main prints on standard error.
#pragma once

#include <cstddef>
#include <string>

namespace tarnwick::genealogy_messages {

// Each builder here turns the values of one failed check into a finished line of text and hands it
// back as a string. None of them prints, throws or keeps state, so choosing the exit status and
// writing the line are left to the caller. All the texts start from this prefix, so a change to it
// changes every message at once. Numbers go in as they are passed, with no shift from counting at
// 0 to counting at 1.
inline std::string prefix() { return "genealogy: "; }

// Inputs the caller should never pass (exit_status::usage).

inline std::string negative_loci(int loci) {
  return prefix() + "a chromosome cannot have " + std::to_string(loci) + " loci";
}

inline std::string unknown_offspringmodel(char letter) {
  // The letter goes in as a string of length one, because std::to_string would promote the char
  // and print its code, 98 for 'b' in ASCII.
  return prefix() + "offspring model '" + std::string(1, letter) +
         "' is not one of b c d e f g h i m n p q t x, so parents cannot be chosen";
}

inline std::string rates_length(std::size_t rates, int loci) {
  // Rates belong to the gaps between neighbouring loci: 5 loci need 4, a single locus needs 0. The
  // test keeps 0 loci from giving -1.
  const int needed = loci > 1 ? loci - 1 : 0;
  return prefix() + std::to_string(rates) + " recombination rates given for a chromosome of " +
         std::to_string(loci) + " loci, which needs " + std::to_string(needed);
}

inline std::string empty_sample() {
  return prefix() + "the sample holds no individual, so there is no tree to build";
}

inline std::string no_records() {
  return prefix() + "the records hold no generation, not even the initial state";
}

inline std::string record_sizes(std::size_t record, std::size_t entries, int demes) {
  return prefix() + "record " + std::to_string(record) + " has " + std::to_string(entries) +
         " deme sizes, but the sample has " + std::to_string(demes) + " demes";
}

inline std::string record_event(std::size_t record, std::size_t event) {
  return prefix() + "record " + std::to_string(record) + ": migration event " +
         std::to_string(event) + " is not {source, destination, migrants} between existing demes";
}

inline std::string absent_families(char letter, int deme, int generation) {
  // The advice at the end is fixed text, printed whatever the letter, so it has to follow any
  // change in which models need families.
  return prefix() + "offspring model '" + std::string(1, letter) +
         "' needs the recorded families of deme " + std::to_string(deme) + " in generation " +
         std::to_string(generation) +
         ", which the records do not hold (a conditioned run keeps none: use 'p' or 'x')";
}

// The text names the packages before the deme, the reverse of the parameters. Integers convert
// silently, so swapped arguments would still compile.
inline std::string lineages_outside_source(int deme, std::size_t packages) {
  return prefix() + "after the records " + std::to_string(packages) +
         " lineage packages sit in deme " + std::to_string(deme) +
         ", but only the source deme is occupied at the start of a forward run";
}

// Run-time states the walk cannot go on from (exit_status::stopped).

inline std::string more_packages_than_individuals(int step, int deme, std::size_t packages,
                                                  int individuals) {
  // A package stands for one whole individual, so 12 packages cannot fit in a deme of 10.
  return prefix() + "step " + std::to_string(step) + ": deme " + std::to_string(deme) +
         " holds " + std::to_string(packages) + " lineage packages but only " +
         std::to_string(individuals) +
         " individuals (sample larger than the deme, or records of another run)";
}

inline std::string no_parents(int step, int deme, std::size_t placed, int individuals) {
  return prefix() + "step " + std::to_string(step) + ": " + std::to_string(placed) +
         " lineage packages were born in deme " + std::to_string(deme) + ", which had " +
         std::to_string(individuals) + " individuals in the parent generation";
}

// The offspring are a total over families, which long long can hold beyond the range of int.
inline std::string more_lineages_than_offspring(int step, int deme, std::size_t placed,
                                                long long offspring) {
  return prefix() + "step " + std::to_string(step) + ": " + std::to_string(placed) +
         " lineage packages were born in deme " + std::to_string(deme) + ", but its families hold only " +
         std::to_string(offspring) + " offspring";
}

inline std::string no_families(int step, int deme, std::size_t placed) {
  return prefix() + "step " + std::to_string(step) + ": " + std::to_string(placed) +
         " lineage packages were born in deme " + std::to_string(deme) +
         ", which has no family to place them in";
}

// k lineages form k(k - 1)/2 pairs: 70000 give 2449965000, too many for a 32-bit int.
inline std::string coalescence_probability(int locus, long long time, long long pairs, int n0,
                                           double probability) {
  // std::to_string gives a double six decimals, so a value just below 1, such as 0.9999999, is
  // shown as 1.000000.
  return prefix() + "after the records, locus " + std::to_string(locus) + " at time " +
         std::to_string(time) + ": " + std::to_string(pairs) + " pairs of lineages in a source deme of " +
         std::to_string(n0) + " individuals give a coalescence probability of " +
         std::to_string(probability) + ", not strictly between 0 and 1";
}

}  // namespace tarnwick::genealogy_messages
