// The storage of an attempt's records, kept for the next attempt of the same
// replicate: slot t of a deme's family lists, record t of the history. Only
// storage passes from one attempt to the next, never values: every list is
// written whole before it is read.
#pragma once

#include <cstddef>
#include <vector>

#include "core/types.h"

namespace tarnwick {

// The storage of slot i: a list emptied; a record whose lists keep their old
// entries for the writer to overwrite (metapopulation::next_gen writes each
// whole); nothing when the slot has no storage.
inline std::vector<int> take_list(std::vector<std::vector<int>>& spare, std::size_t i) {
  if (i >= spare.size()) return {};
  std::vector<int> list;
  list.swap(spare[i]);
  list.clear();
  return list;
}
inline generation_record take_record(history_t& spare, std::size_t i) {
  if (i >= spare.size()) return {};
  generation_record record;
  record.swap(spare[i]);
  return record;
}

// v as n zeros, in its own storage when it has room (assign(n, 0), a call
// and three cases, costs more than the few entries of a deme's list).
template <class T>
void set_zeros(std::vector<T>& v, std::size_t n) {
  v.resize(n);
  for (T& x : v) x = T();
}

}  // namespace tarnwick
