#include "reftable/seeds.h"

namespace tarnwick::reftable {
namespace {

// An invertible 32-bit mixer: xor-shifts and odd multipliers are each
// bijections of the 32-bit numbers.
std::uint32_t mix(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// A bijection of x for every (master, stream).
std::uint32_t keyed(std::uint32_t master, std::uint32_t stream, std::uint32_t x) {
  const std::uint32_t k1 = mix(master ^ mix(stream));
  const std::uint32_t k2 = mix(k1 + 0x9e3779b9U);
  return mix(mix(x ^ k1) + k2);
}

}  // namespace

std::uint32_t drawing_seed(std::uint32_t master, std::uint64_t i) {
  return keyed(master, 0x64726177U, static_cast<std::uint32_t>(i));
}

std::uint32_t run_seed(std::uint32_t master, std::uint64_t i) {
  return keyed(master, 0x72756e73U, static_cast<std::uint32_t>(i));
}

}  // namespace tarnwick::reftable
