#include "reftable/genepop.h"

#include <cctype>
#include <sstream>

#include "core/error.h"
#include "reftable/messages.h"

namespace tarnwick::reftable {
namespace {

std::string trimmed(const std::string& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// "Pop", in any case, alone or followed by blanks and a name; never a line
// with a comma (an individual).
bool is_pop_line(const std::string& line) {
  if (line.size() < 3 || line.find(',') != std::string::npos) return false;
  std::string head = line.substr(0, 3);
  for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return head == "pop" && (line.size() == 3 || std::isspace(static_cast<unsigned char>(line[3])));
}

}  // namespace

genepop_data parse_genepop(const std::string& text, const std::string& source) {
  genepop_data g;
  std::istringstream in(text);
  std::string raw;
  int line = 0;
  auto fail = [&](const std::string& detail) -> void {
    throw error(messages::at_line(source, line, detail), exit_status::usage);
  };
  bool title = true;
  while (std::getline(in, raw)) {
    ++line;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    if (title) {
      title = false;
      continue;
    }
    const std::string content = trimmed(raw);
    if (content.empty()) continue;
    if (is_pop_line(content)) {
      if (g.loci.empty()) fail("a Pop line before any locus name");
      g.populations.emplace_back();
      g.labels.emplace_back();
      g.poplines.push_back(line);
      continue;
    }
    if (g.populations.empty()) {
      // Locus names: one a line, or several separated by commas.
      std::istringstream names(content);
      for (std::string name; std::getline(names, name, ',');) {
        name = trimmed(name);
        if (name.empty()) fail("an empty locus name");
        g.loci.push_back(name);
      }
      continue;
    }
    const std::size_t comma = content.find(',');
    if (comma == std::string::npos)
      fail("an individual is written 'label , genotypes', found no comma in '" + content + "'");
    std::istringstream genotypes(content.substr(comma + 1));
    std::vector<std::pair<int, int>> individual;
    for (std::string word; genotypes >> word;) {
      for (char c : word)
        if (!std::isdigit(static_cast<unsigned char>(c)))
          fail("a genotype is written with digits only, found '" + word + "'");
      if (word.size() == 2 || word.size() == 3)
        fail("the genotype '" + word +
             "' has one allele; diploid genotypes (4 or 6 digits) are needed");
      if (word.size() != 4 && word.size() != 6)
        fail("a genotype has 4 digits (2-digit alleles) or 6 (3-digit alleles), found '" + word +
             "'");
      const int digits = static_cast<int>(word.size() / 2);
      if (g.digits == 0) g.digits = digits;
      if (digits != g.digits)
        fail("the genotype '" + word + "' has " + std::to_string(digits) +
             "-digit alleles, but the file's first genotype " + std::to_string(g.digits) +
             "-digit ones");
      const int a = std::stoi(word.substr(0, digits));
      const int b = std::stoi(word.substr(digits));
      if ((a == 0) != (b == 0))
        fail("the genotype '" + word +
             "' has one allele missing; only whole genotypes may be missing");
      individual.emplace_back(a, b);
    }
    if (individual.size() != g.loci.size())
      fail("the individual '" + trimmed(content.substr(0, comma)) + "' has " +
           std::to_string(individual.size()) + " genotypes for " + std::to_string(g.loci.size()) +
           " loci");
    g.populations.back().push_back(std::move(individual));
    g.labels.back().push_back(trimmed(content.substr(0, comma)));
  }
  if (g.populations.empty()) {
    line = line == 0 ? 1 : line;
    fail("no Pop line: the file holds no population");
  }
  return g;
}

}  // namespace tarnwick::reftable
