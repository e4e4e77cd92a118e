// One node of the tree of one locus: construction, descendant counts and the
// one-line text form used by genealogy::print.
#include "genealogy/node.h"

#include <cstddef>
#include <numeric>
#include <ostream>
#include <utility>

namespace tarnwick {

node::node(int number_, std::int64_t time_, int deme_, child_list children_,
           count_list descendants_)
    : number(number_),
      deme(deme_),
      pending(std::accumulate(descendants_.begin(), descendants_.end(), 0)),
      time(time_),
      children(std::move(children_)),
      descendants(std::move(descendants_)) {}

std::ostream& operator<<(std::ostream& out, const node& n) {
  out << "Node " << n.number << " in deme " << n.deme << " at time " << n.time
      << " with branchlength " << n.branchlength << " with children ";
  for (int c : n.children) out << c << " ";
  out << ", with descendants ";
  for (int d : n.descendants) out << d << " ";
  return out;
}

}  // namespace tarnwick
