// Times the random stream alone: how long the generator takes to deliver a
// given number of 32-bit outputs. No implementation of a single-stream
// simulation can consume that many outputs faster.
#include <chrono>
#include <ctime>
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
  const std::clock_t cpu_start = std::clock();
  for (std::uint64_t i = 0; i < n; ++i) sink ^= rng();
  const std::clock_t cpu_stop = std::clock();
  const auto stop = std::chrono::steady_clock::now();
  const double seconds = std::chrono::duration<double>(stop - start).count();
  const double cpu_seconds = static_cast<double>(cpu_stop - cpu_start) / CLOCKS_PER_SEC;
  // Wall clock and processor time; printing the sink keeps the loop from
  // being optimised away.
  std::cout << seconds << " " << cpu_seconds << " " << (sink & 1u) << "\n";
  return 0;
}
