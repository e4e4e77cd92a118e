// Every message text of the forward demography: the one-line stops of a run
// whose distribution parameters leave their domains, and the internal errors
// of a metapopulation built against its contract.
#pragma once

#include <charconv>
#include <string>
#include <system_error>

namespace tarnwick::demography_messages {

// Shortest text that reads back as the same double ("1.25", "1e+09", "nan").
inline std::string number(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (result.ec != std::errc()) return "?";
  return std::string(buffer, result.ptr);
}

// The complete line of a stopped run, as the generation cycle reports it.
inline std::string stopped(int generation, int deme, const std::string& detail) {
  return "stopped in generation " + std::to_string(generation) + ", deme " + std::to_string(deme) +
         ": " + detail;
}

// The same stop seen from one deme, which does not know the generation.
inline std::string stopped_in_deme(int deme, const std::string& detail) {
  return "stopped in deme " + std::to_string(deme) + ": " + detail;
}

// Rules a parameter can break; they complete "<parameter> = <value> ... ".
inline const std::string negative = "is negative or not a finite number";
inline const std::string not_finite = "is not a finite number";
inline const std::string outside_unit = "is outside [0, 1]";
inline const std::string outside_half_open_unit = "is not in (0, 1]";
inline std::string above_one(int trials) {
  return "exceeds 1 (mean offspring per breeding unit above " + std::to_string(trials) + ")";
}
inline std::string above_limit(double limit) {
  return "exceeds " + number(limit) + ", the largest this program simulates";
}
inline std::string below_limit(double limit) {
  return "is below " + number(limit) +
         " (mean offspring per breeding unit too large for a family size)";
}

// A parameter of an offspring model out of its domain, with the deme state
// it was computed from.
inline std::string offspring_parameter(const std::string& parameter, double value, char model,
                                       const std::string& rule, double n, double k, double lambda) {
  return parameter + " = " + number(value) + " of offspring model '" + std::string(1, model) +
         "' " + rule + " at N = " + number(n) + ", K = " + number(k) +
         ", lambda = " + number(lambda);
}

// A new deme size that no longer fits the int records.
inline std::string size_too_large(double total, char model) {
  return "new size " + number(total) + " of offspring model '" + std::string(1, model) +
         "' exceeds the largest deme size 2147483647";
}

// A deme's size with the migrants arriving in it that no longer fits the records.
inline std::string arrivals_too_large(double total) {
  return "size " + number(total) +
         " with the migrants arriving exceeds the largest deme size 2147483647";
}

// The binomial probability of a proportion-sized propagule out of [0, 1].
inline std::string propagule_probability(double propagule, double n) {
  return "binomial probability propagule = " + number(propagule) +
         " of a proportion-sized propagule " + outside_unit + " at N = " + number(n);
}

// Internal errors: a metapopulation built with lists that do not match D.
inline const std::string no_demes = "metapopulation built with fewer than one deme";
inline std::string short_list(const std::string& list, int numberofdemes) {
  return "metapopulation built with fewer " + list + " than its " + std::to_string(numberofdemes) +
         " demes";
}

inline const std::string id_outside_row =
    "deme::next_gen: deme id outside its row of migration probabilities";

}  // namespace tarnwick::demography_messages
