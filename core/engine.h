// The program's single random stream: a 32-bit Mersenne Twister that also
// counts how many outputs it has delivered, so tests can pin the number of
// draws a step takes and benchmarks can report the stream's consumption.
#pragma once

#include <boost/random/mersenne_twister.hpp>
#include <cstdint>

namespace tarnwick {

class engine {
 public:
  using result_type = boost::random::mt19937::result_type;

  explicit engine(std::uint32_t seed = 5489u) : mt_(seed) {}

  static constexpr result_type min() { return 0u; }
  static constexpr result_type max() { return 0xffffffffu; }

  result_type operator()() {
    ++outputs_;
    return mt_();
  }

  // Number of 32-bit outputs drawn since construction.
  std::uint64_t outputs() const { return outputs_; }

 private:
  boost::random::mt19937 mt_;
  std::uint64_t outputs_ = 0;
};

}  // namespace tarnwick
