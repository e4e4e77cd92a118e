// Prints the growth factor of deme 1 over a range of densities for every Allee
// set of a parameter file, through the program's own reader and growth-factor
// code, for the figure of docs/model.md (docs/make_figures.py).
//   growth_curve file.txt   ->   set a b c N/K N lambda, one line per point
#include <cstdio>
#include <exception>
#include <iostream>

#include "demography/deme.h"
#include "parameters/parameter_reader.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "Use: growth_curve parameterfile\n";
    return 1;
  }
  try {
    const tarnwick::parameters p = tarnwick::read_parameter_file(argv[1], nullptr);
    const double k = p.capacities.at(1);
    for (std::size_t s = 0; s < p.alleesets.size(); ++s) {
      const auto& set = p.alleesets[s];
      for (int i = 1; i <= 300; ++i) {
        const double n = k * i / 200.0;
        std::printf("%zu %.17g %.17g %.17g %.17g %.17g %.17g\n", s + 1, set[0], set[1], set[2],
                    n / k, n, tarnwick::growth_factor(n, k, p.growthrate, set[0], set[1]));
      }
    }
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
  return 0;
}
