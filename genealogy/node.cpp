// One node of the tree of one locus: construction, descendant counts and the
// one-line text form used by genealogy::print.
#include "genealogy/node.h"

#include <cstddef>
#include <ostream>

namespace tarnwick {

node::node(int number_, std::int64_t time_, int deme_, const std::vector<int>& children_,
           const std::vector<int>& descendants_)
    : number(number_), deme(deme_), time(time_), children(children_),
      descendants(descendants_), pending(descendants_) {}

namespace {

// Only the first entries of a longer list count.
void add_into(std::vector<int>& into, const std::vector<int>& other) {
  const std::size_t n = into.size() < other.size() ? into.size() : other.size();
  for (std::size_t i = 0; i < n; ++i) into[i] += other[i];
}

}  // namespace

void node::add_descendants(const std::vector<int>& other) { add_into(descendants, other); }

void node::add_pending(const std::vector<int>& other) { add_into(pending, other); }

std::ostream& operator<<(std::ostream& out, const node& n) {
  out << "Node " << n.number << " in deme " << n.deme << " at time " << n.time
      << " with branchlength " << n.branchlength << " with children ";
  for (int c : n.children) out << c << " ";
  out << ", with descendants ";
  for (int d : n.descendants) out << d << " ";
  return out;
}

}  // namespace tarnwick
