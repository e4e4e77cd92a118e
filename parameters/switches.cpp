/*
 * Collects switch words from the command line as optional values, lays them over the built-in
 * switches and writes either form back as text. Both setters return whether they recognised the
 * word, so a caller can try one after the other. When an option is repeated, the last one wins.
 */
#include "parameters/switches.h"

#include "parameters/messages.h"

namespace tarnwick {

namespace {

const char* on_off(bool value) { return value ? "on" : "off"; }

// Option word and switch name of each run-time switch, in the order shown.
struct switch_option {
  const char* word;  // --word and --no-word
  const char* name;
  std::optional<bool> switch_options::*field;
};
// The row order fixes the order in text(). A new row is parsed and written back without further
// code, but over() and switches_text() name their fields singly and need their own line.
const switch_option switch_table[] = {
    {"verbose", "verbose", &switch_options::verbose},
    {"demography", "printdemography", &switch_options::printdemography},
    {"allstats", "printallstats", &switch_options::printallstats},
    {"pwfst", "printpwFST", &switch_options::printpwFST},
    {"genotypes", "printgenotypes", &switch_options::printgenotypes},
};

}  // namespace

bool set_switch_option(const std::string& option, switch_options& set) {
  for (const switch_option& o : switch_table) {
    if (option == std::string("--") + o.word) {
      set.*o.field = true;
      return true;
    }
    if (option == std::string("--no-") + o.word) {
      set.*o.field = false;
      return true;
    }
  }
  return false;
}

// Tests whether a value was given, not what it is, so a given false still overrides a built true.
// missing_like is not applied here; the missing pointer stays as in built.
switches switch_options::over(switches built) const {
  switches s = built;
  if (verbose) s.verbose = *verbose;
  if (printdemography) s.printdemography = *printdemography;
  if (printallstats) s.printallstats = *printallstats;
  if (printpwFST) s.printpwFST = *printpwFST;
  if (printgenotypes) s.printgenotypes = *printgenotypes;
  if (studystats) s.studystats = *studystats;
  return s;
}

std::string switch_options::text() const {
  std::string s;
  for (const switch_option& o : switch_table) {
    const std::optional<bool>& value = this->*o.field;
    // Follows the table, not the command line: "--allstats --no-demography" comes back as
    // "--no-demography --allstats".
    if (value) s += (s.empty() ? "--" : " --") + std::string(*value ? "" : "no-") + o.word;
  }
  auto add = [&s](const std::string& option) { s += (s.empty() ? "" : " ") + option; };
  if (studystats) add(std::string("--statistics ") + (*studystats ? "study" : "standard"));
  if (!missing_like.empty()) add("--missing-like " + missing_like);
  return s;
}

bool set_statistics_option(const std::vector<std::string>& arguments, std::size_t& i,
                           switch_options& set, std::string& problem) {
  const std::string& a = arguments[i];
  if (a != "--statistics" && a != "--missing-like") return false;
  // Takes the next word whatever it looks like. At the end of the arguments i stays put and the
  // empty value is reported as a problem.
  const std::string value = i + 1 < arguments.size() ? arguments[++i] : std::string();
  if (a == "--missing-like") {
    if (value.empty()) problem = messages::missing_like_needs_file;
    set.missing_like = value;
  } else if (value == "study" || value == "standard") {
    set.studystats = value == "study";
  } else {
    problem = messages::bad_statistics(value);
  }
  // True even for a bad value, so the caller must look at problem as well.
  return true;
}

std::string switches_text(const switches& sw) {
  return std::string("verbose ") + on_off(sw.verbose) + ", printdemography " +
         on_off(sw.printdemography) + ", printallstats " + on_off(sw.printallstats) +
         ", printpwFST " + on_off(sw.printpwFST) + ", printgenotypes " + on_off(sw.printgenotypes);
}

}  // namespace tarnwick
