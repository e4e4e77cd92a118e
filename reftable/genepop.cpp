/*
 * Reads a Genepop text line by line into loci, populations and labels. What a line means depends
 * on what came before it: the first is the title, lines up to the first Pop give locus names, and
 * later ones are individuals of the population opened last. populations, labels and poplines grow
 * together, so one index serves all three. The first line that does not fit ends the reading with
 * an error.
 */
#include "reftable/genepop.h"

#include <cctype>

#include "core/error.h"
#include "reftable/input_file.h"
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
  // The character after the three letters decides: 'Pop north' is a Pop line, 'Poplar' is not.
  if (line.size() < 3 || line.find(',') != std::string::npos) return false;
  std::string head = line.substr(0, 3);
  for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return head == "pop" && (line.size() == 3 || std::isspace(static_cast<unsigned char>(line[3])));
}

bool is_genotype(const std::string& word) {
  if (word.size() != 4 && word.size() != 6) return false;
  for (char c : word)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// What stands after an individual's comma: one genotype or more.
bool are_genotypes(const std::string& text) {
  const std::vector<std::string> words = pieces_of(text);
  for (const std::string& word : words)
    if (!is_genotype(word)) return false;
  return !words.empty();
}

// "Pop, north": the word Pop before a comma, with no genotypes after it.
bool is_pop_with_comma(const std::string& line, std::size_t comma) {
  std::string label = trimmed(line.substr(0, comma));
  for (char& c : label) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // With genotypes after the comma the line is an individual that happens to be labelled pop, and
  // it is not refused here.
  return label == "pop" && !are_genotypes(line.substr(comma + 1));
}

}  // namespace

genepop_data parse_genepop(const std::string& text, const std::string& source) {
  genepop_data g;
  input_lines lines(text, source);
  std::string raw;
  int line = 0;
  // line is captured by reference, so a message carries the number of the line being read.
  auto fail = [&](const std::string& detail) -> void {
    throw error(messages::at_line(source, line, detail), exit_status::usage);
  };
  bool title = true;
  while (lines.next(raw)) {
    ++line;
    if (title) {
      // Taken before the blank test, so an empty first line still counts as the title.
      title = false;
      continue;
    }
    const std::string content = trimmed(raw);
    if (content.empty()) continue;
    const std::size_t first_comma = content.find(',');
    if (first_comma != std::string::npos && is_pop_with_comma(content, first_comma))
      fail(messages::pop_line_with_comma(content));
    // Without this, an individual ahead of any Pop would be read as locus names. Locus names are
    // refused by it too when all that follows the first comma is words of 4 or 6 digits.
    if (g.populations.empty() && first_comma != std::string::npos &&
        are_genotypes(content.substr(first_comma + 1)))
      fail(messages::individual_before_pop(content));
    if (is_pop_line(content)) {
      // Requiring a locus also means that an individual with no genotypes cannot match the count
      // below.
      if (g.loci.empty()) fail("a Pop line before any locus name");
      g.populations.emplace_back();
      g.labels.emplace_back();
      g.poplines.push_back(line);
      continue;
    }
    if (g.populations.empty()) {
      // Locus names: one a line, or several separated by commas.
      std::vector<std::string> names = pieces_of(content, ',');
      if (names.size() > 1 && names.back().empty()) names.pop_back();  // "a, b," names two
      for (std::string& name : names) {
        name = trimmed(name);
        if (name.empty()) fail("an empty locus name");
        g.loci.push_back(name);
      }
      continue;
    }
    const std::size_t comma = content.find(',');
    if (comma == std::string::npos)
      fail("an individual is written 'label , genotypes', found no comma in '" +
           messages::shown(content) + "'");
    std::vector<std::pair<int, int>> individual;
    for (const std::string& word : pieces_of(content.substr(comma + 1))) {
      for (char c : word)
        if (!std::isdigit(static_cast<unsigned char>(c)))
          fail("a genotype is written with digits only, found '" + messages::shown(word) + "'");
      if (word.size() == 2 || word.size() == 3)
        fail("the genotype '" + messages::shown(word) +
             "' has one allele; diploid genotypes (4 or 6 digits) are needed");
      if (word.size() != 4 && word.size() != 6)
        fail("a genotype has 4 digits (2-digit alleles) or 6 (3-digit alleles), found '" +
             messages::shown(word) + "'");
      const int digits = static_cast<int>(word.size() / 2);
      // The first genotype of the file fixes the allele width; 0 means none has been seen.
      if (g.digits == 0) g.digits = digits;
      if (digits != g.digits)
        fail("the genotype '" + messages::shown(word) + "' has " + std::to_string(digits) +
             "-digit alleles, but the file's first genotype " + std::to_string(g.digits) +
             "-digit ones");
      // With width 2, 0102 gives 1 and 2; with width 3, 120124 gives 120 and 124. At most three
      // digits reach stoi, so it cannot overflow.
      const int a = std::stoi(word.substr(0, digits));
      const int b = std::stoi(word.substr(digits));
      // 0000 is a missing genotype and is kept as {0, 0}; 0001 is refused.
      if ((a == 0) != (b == 0))
        fail("the genotype '" + messages::shown(word) +
             "' has one allele missing; only whole genotypes may be missing");
      individual.emplace_back(a, b);
    }
    // Genotypes are matched to loci by position alone, so the counts must agree.
    if (individual.size() != g.loci.size())
      fail("the individual '" + messages::shown(trimmed(content.substr(0, comma))) + "' has " +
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
