// Times the random stream alone: how long the generator takes to deliver a
// given number of 32-bit outputs. No implementation of a single-stream
// simulation can consume that many outputs faster.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>

#include "core/engine.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "Use: engine_floor outputs\n";
    return 1;
  }
  const std::uint64_t n = std::strtoull(argv[1], nullptr, 10);
  tarnwick::engine rng(12345u);
  std::uint32_t sink = 0;
  const auto start = std::chrono::steady_clock::now();
  for (std::uint64_t i = 0; i < n; ++i) sink ^= rng();
  const auto stop = std::chrono::steady_clock::now();
  const double seconds = std::chrono::duration<double>(stop - start).count();
  // Printing the sink keeps the loop from being optimised away.
  std::cout << seconds << " " << (sink & 1u) << "\n";
  return 0;
}
