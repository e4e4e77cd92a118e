// Checks the table samplers of demography/variate_tables.h against the Boost
// classes they stand in for, over every one of the 2^32 generator outputs: for
// each output x the table's variate must equal the Boost variate drawn from an
// engine that delivers x. One line per parameter with the number of
// mismatches; exit status 1 when any parameter has one.
//
// Use: sampler_check [-j THREADS] [geometric:P | poisson:MEAN] ...
// Without parameters it checks those the program builds tables for with fixed
// parameters: geometric 1 - 2/(2 + 1) (offspring model 'g'), geometric 1/3 (the
// source families), Poisson 2 ('q' and the source families), Poisson 4 (the
// source families of 'h'), and Poisson 0.25 (a mean of the drawn-parameter
// models). A parameter is read by strtod, so hexadecimal floats are exact.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "demography/variate_tables.h"

namespace {

using tarnwick::geometric_table;
using tarnwick::poisson_table;
using tarnwick::replayed_output;

struct parameter {
  std::string kind;  // "geometric" or "poisson"
  double value;
};

struct tally {
  std::uint64_t mismatches = 0;
  std::uint64_t first = 0;  // the smallest output that differs, when any
};

// Outputs [begin, end) of one thread.
template <class Table, class Boost>
tally check_range(const Table& table, Boost boost, std::uint64_t begin, std::uint64_t end) {
  tally t;
  for (std::uint64_t x = begin; x < end; ++x) {
    replayed_output replay{static_cast<std::uint32_t>(x)};
    if (table.at(static_cast<std::uint32_t>(x)) != boost(replay)) {
      if (t.mismatches == 0) t.first = x;
      ++t.mismatches;
    }
  }
  return t;
}

template <class Table, class Boost>
tally check_all(const Table& table, const Boost& boost, unsigned threads) {
  const std::uint64_t total = std::uint64_t{1} << 32;
  std::vector<tally> parts(threads);
  std::vector<std::thread> workers;
  for (unsigned i = 0; i < threads; ++i) {
    const std::uint64_t begin = total / threads * i;
    const std::uint64_t end = i + 1 == threads ? total : total / threads * (i + 1);
    workers.emplace_back([&, i, begin, end] { parts[i] = check_range(table, boost, begin, end); });
  }
  for (std::thread& w : workers) w.join();
  tally all;
  for (const tally& t : parts) {
    if (t.mismatches > 0 && all.mismatches == 0) all.first = t.first;
    all.mismatches += t.mismatches;
  }
  return all;
}

bool read_parameter(const std::string& text, parameter& p) {
  const auto colon = text.find(':');
  if (colon == std::string::npos) return false;
  p.kind = text.substr(0, colon);
  const std::string number = text.substr(colon + 1);
  char* end = nullptr;
  p.value = std::strtod(number.c_str(), &end);
  return !number.empty() && *end == '\0' && (p.kind == "geometric" || p.kind == "poisson");
}

}  // namespace

int main(int argc, char** argv) {
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::vector<parameter> parameters;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-j" && i + 1 < argc) {
      threads = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
      continue;
    }
    parameter p;
    if (!read_parameter(arg, p)) {
      std::cerr << "Use: sampler_check [-j THREADS] [geometric:P | poisson:MEAN] ...\n";
      return 2;
    }
    parameters.push_back(p);
  }
  if (parameters.empty())
    parameters = {{"geometric", 1.0 - 2.0 / (2.0 + 1.0)},
                  {"geometric", 1.0 / 3.0},
                  {"poisson", 2.0},
                  {"poisson", 4.0},
                  {"poisson", 0.25}};

  bool all_agree = true;
  for (const parameter& p : parameters) {
    const auto start = std::chrono::steady_clock::now();
    tally t;
    if (p.kind == "geometric") {
      if (!geometric_table::covers(p.value)) {
        std::cerr << "no geometric table for p = " << p.value << "\n";
        return 2;
      }
      t = check_all(geometric_table(p.value),
                    boost::random::geometric_distribution<int, double>(p.value), threads);
    } else {
      if (!poisson_table::covers(p.value)) {
        std::cerr << "no Poisson table for mean " << p.value << "\n";
        return 2;
      }
      t = check_all(poisson_table(p.value),
                    boost::random::poisson_distribution<int, double>(p.value), threads);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << std::setprecision(std::numeric_limits<double>::max_digits10) << p.kind << " "
              << p.value << std::setprecision(3) << ": 4294967296 outputs, " << t.mismatches
              << " mismatches";
    if (t.mismatches > 0) std::cout << " (first at output " << t.first << ")";
    std::cout << ", " << seconds << " s on " << threads << " threads" << std::endl;
    all_agree = all_agree && t.mismatches == 0;
  }
  return all_agree ? 0 : 1;
}
