// Reads the per-node lines of the mutation trace back into their cycles, so
// tests can check what happened on every branch.
#pragma once

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace tarnwick::test {

struct mutation_cycle {
  long long time = 0;  // generations from the top of the branch
  long long from = 0;
  bool applied = false;  // the mutation fell on the branch
  long long to = 0;
  int direction = 0;  // stepwise models only
  bool multistep = false;
};

struct node_line {
  int node = 0;
  long long start = 0;
  std::vector<mutation_cycle> cycles;
  // The allele at the bottom of the branch.
  long long end() const {
    long long a = start;
    for (const mutation_cycle& c : cycles)
      if (c.applied) a = c.to;
    return a;
  }
};

inline std::vector<node_line> parse_node_lines(const std::string& trace) {
  static const std::regex head(R"(^node (\d+) starts with allele (-?\d+)(.*)$)");
  static const std::regex cycle(
      R"( and mutates after time (\d+) from allele (-?\d+)(?: direction: (-?1))?( multi-step mutation!)?(?: to allele (-?\d+))?)");
  std::vector<node_line> lines;
  std::istringstream in(trace);
  std::string text;
  while (std::getline(in, text)) {
    std::smatch m;
    if (!std::regex_match(text, m, head)) continue;
    node_line line;
    line.node = std::stoi(m[1]);
    line.start = std::stoll(m[2]);
    const std::string rest = m[3];
    for (std::sregex_iterator it(rest.begin(), rest.end(), cycle), end; it != end; ++it) {
      const std::smatch& c = *it;
      mutation_cycle mc;
      mc.time = std::stoll(c[1]);
      mc.from = std::stoll(c[2]);
      if (c[3].matched) mc.direction = std::stoi(c[3]);
      mc.multistep = c[4].matched;
      mc.applied = c[5].matched;
      if (mc.applied) mc.to = std::stoll(c[5]);
      line.cycles.push_back(mc);
    }
    lines.push_back(line);
  }
  return lines;
}

// The ancestral alleles of the trace, one per locus in order.
inline std::vector<int> parse_ancestral(const std::string& trace) {
  static const std::regex line(R"(^ancestral allele: (-?\d+)$)");
  std::vector<int> alleles;
  std::istringstream in(trace);
  std::string text;
  while (std::getline(in, text)) {
    std::smatch m;
    if (std::regex_match(text, m, line)) alleles.push_back(std::stoi(m[1]));
  }
  return alleles;
}

}  // namespace tarnwick::test
