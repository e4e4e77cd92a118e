/*
 * Reads a parameter file and reports what a run would do, without starting one.
 * check_parameter_file reads and tests the file, and a failure there puts a message on err and
 * returns its status before anything is described. Otherwise it writes the description, as text or
 * JSON, and then tests whether the lock and the result files could be created. For the text, small
 * functions phrase one setting each, entry_values collects the phrases by entry name, and
 * describe_parameters looks them up while walking the reader's entry list. The file listings,
 * could_create and the exit status share one test, why_not_creatable.
 */
#include "check/check_mode.h"

#include <unistd.h>

#include <cerrno>
#include <exception>
#include <filesystem>
#include <map>
#include <new>
#include <ostream>
#include <sstream>
#include <vector>

#include "check/check_json.h"
#include "core/error.h"
#include "core/file_calls.h"
#include "core/messages.h"
#include "files/messages.h"
#include "files/result_files.h"
#include "parameters/feasibility.h"
#include "parameters/memory_estimate.h"
#include "parameters/messages.h"
#include "parameters/parameter_reader.h"
#include "parameters/result_names.h"
#include "parameters/switches.h"

namespace tarnwick {

namespace {

namespace entry = messages::entry;

// Numbers as the result files write them.
template <class T>
std::string text(const T& value) {
  // Default stream formatting keeps six significant digits: 0.1234567 becomes 0.123457, and a
  // double of 2.0 becomes 2.
  std::ostringstream out;
  out << value;
  return out.str();
}

// The separator depends on whether s is still empty, so there is no leading blank: 10 and 20 give
// "10 20", and an empty list gives an empty string.
template <class T>
std::string spaced(const std::vector<T>& values) {
  std::string s;
  for (const T& v : values) s += (s.empty() ? "" : " ") + text(v);
  return s;
}

// Values 0.9 and 0.1 give "(0.9, 0.1)"; an empty list gives "()".
std::string tuple(const std::vector<double>& values) {
  std::string s = "(";
  for (std::size_t i = 0; i < values.size(); ++i) s += (i ? ", " : "") + text(values[i]);
  return s + ")";
}

std::string rows(const table& matrix) {
  std::string s;
  for (const auto& row : matrix) s += (s.empty() ? "" : " ") + tuple(row);
  return s;
}

std::string yes_no(bool value) { return value ? "1 (yes)" : "0 (no)"; }

std::string seed_text(const parameters& p) {
  // p.seed already holds the number in use; modes t and f add where it came from, and other modes
  // show it bare.
  switch (p.seedmode) {
    case 't':
      return text(p.seed) + " (mode t: the clock when the file was read; a run reads it again)";
    case 'f':
      return text(p.seed) + " (mode f: the first number of the seed file)";
    default:
      return text(p.seed);
  }
}

std::string allee_text(const parameters& p) {
  std::string s;
  // The braces build the vector<double> that tuple takes from a pair of iterators. Iterators do
  // not convert to double, so the range constructor is chosen, not the one for a list of two
  // values.
  for (const auto& set : p.alleesets) s += (s.empty() ? "" : " ") + tuple({set.begin(), set.end()});
  return s;
}

// The limit is strict: 0.25 reads as a proportion of the sending deme, while 1 already counts as a
// number of migrants.
std::string propagule_meaning(double v) {
  return v < 1 ? "proportion " + text(v) + " of the sending deme" : text(v) + " migrants";
}

// Which value each replicate uses: the list entry, the last one for all later
// replicates.
std::string propagule_text(const parameters& p) {
  const std::size_t n = p.propagules.size();
  std::string s = spaced(p.propagules) + " (";
  if (n == 1) return s + "every replicate: " + propagule_meaning(p.propagules[0]) + ")";
  for (std::size_t i = 0; i < n; ++i) {
    if (i) s += "; ";
    // Only the last entry gets the open-ended wording. Three values give "replicate 1", "replicate
    // 2" and "replicates 3 and later".
    s += i + 1 < n ? "replicate " + text(i + 1) : "replicates " + text(n) + " and later";
    s += ": " + propagule_meaning(p.propagules[i]);
  }
  // With 2 replicates and 3 values the third is never reached, and the text says that only the
  // first 2 are used.
  if (static_cast<std::size_t>(p.replicates) < n)
    s += "; only the first " + text(p.replicates) + " used";
  return s + ")";
}

// The same conditions as the "to_target" case of forward_run_kind in the JSON form; the two must
// change together or the two reports will disagree.
bool runs_to_target(const parameters& p) {
  return p.targetstate >= 1 && !p.multiplemigrations && !p.conditioned;
}

std::string generations_text(const parameters& p) {
  if (p.conditioned) return text(p.generations) + " (not used by the conditioned chain)";
  if (runs_to_target(p)) return text(p.generations) + " (not used: runs go to the target state)";
  return text(p.generations);
}

// Both early returns come before the rates are indexed, so a chromosome with fewer than 2 loci
// needs no row in recombinationrates.
std::string recombination_text(const parameters& p, int c) {
  if (p.lociperchromosome[c] == 1) return "none (one locus)";
  if (p.lociperchromosome[c] < 1) return "none (no locus)";
  return spaced(p.recombinationrates[c]);
}

std::string mutation_model_text(char model) {
  const std::string letter(1, model);
  switch (model) {
    case 's':
      return letter + " (stepwise, geometric multi-step sizes)";
    case 'k':
      return letter + " (K-allele matrix model)";
    case 'j':
      return letter + " (expected joint site frequency spectrum, no mutations drawn)";
    default:
      return letter + " (stepwise with step probability 0.5)";
  }
}

// Here k is the position in the last row of mutationparams, which must exist; entry_values calls
// this only for a table that is not empty. Model 'k' is tested first, so it marks all three values
// as unused. For other models except 's' only element 2, the step probability, is marked.
std::string mutation_parameter_text(const parameters& p, std::size_t k) {
  const std::string value = text(p.mutationparams.back()[k]);
  if (p.mutationmodel == 'k') return value + " (not used by model 'k')";
  if (k == 2 && p.mutationmodel != 's')
    return value + " (not used: model '" + std::string(1, p.mutationmodel) + "' steps with 0.5)";
  return value;
}

// An unknown letter is not refused here: it falls to the default, which says that the deme sizes
// never change.
std::string offspring_text(char model) {
  const std::string letter(1, model);
  switch (model) {
    case 'x':
      return letter + " (size floor(lambda N) or one more, no families recorded)";
    case 'p':
      return letter + " (Poisson size with mean lambda N, no families recorded)";
    case 'g':
      return letter + " (Poisson number of pairs, geometric offspring per pair)";
    case 'q':
      return letter + " (Poisson number of pairs, Poisson offspring per pair)";
    case 't':
      return letter + " (Poisson number of pairs, two offspring each)";
    case 'e':
      return letter + " (Poisson encounters at rate c, Poisson offspring each)";
    case 'i':
      return letter + " (Poisson number of units, Poisson offspring per unit)";
    case 'f':
      return letter + " (floor(N/2) pairs, near-equal families)";
    case 'b':
      return letter + " (floor(N/2) pairs, binomial offspring of 4 trials)";
    case 'c':
      return letter + " (2 floor(N/4) units, binomial offspring of 4 trials)";
    case 'd':
      return letter + " (floor(N/4) units, binomial offspring of 8 trials)";
    case 'h':
      return letter + " (floor(N/4) units, Poisson offspring)";
    case 'n':
      return letter + " (floor(N/4) units, negative binomial offspring)";
    case 'm':
      return letter + " (2 floor(N/4) units, geometric offspring)";
    default:
      return letter + " (not a model: deme sizes never change)";
  }
}

// The comparison is strict, so retry 0 asks for at least one deme with a full sample and retry 1
// for at least two.
std::string retry_text(const parameters& p) {
  return text(p.retry) + " (an attempt is accepted when more than " + text(p.retry) +
         (p.retry == 1 ? " deme" : " demes") + " can supply the full sample)";
}

std::string target_text(const parameters& p) {
  if (p.targetstate == 0) return "0 (no target)";
  if (p.conditionfile.empty()) return text(p.targetstate) + ", no condition file";
  return text(p.targetstate) + ", condition file '" + p.conditionfile + "'";
}

// The value shown for each entry name the reader records.
std::map<std::string, std::string> entry_values(const parameters& p) {
  // The map is filled whether or not the file has the entry, and describe_parameters later picks
  // the names that were recorded. Each expression here must therefore work for settings that the
  // file leaves out.
  std::map<std::string, std::string> v;
  v[entry::seed] = seed_text(p);
  v[entry::basename] = p.basename;
  v[entry::replicates] = text(p.replicates) + " per Allee set";
  v[entry::demes] = text(p.numberofdemes);
  v[entry::capacities] = spaced(p.capacities);
  v[entry::growthrate] = text(p.growthrate);
  v[entry::alleesets] = allee_text(p);
  v[entry::extinction] = text(p.extinctionprob);
  v[entry::migration] = rows(p.migrationprobs) + " (row i: from deme i to each deme)";
  v[entry::propagules] = propagule_text(p);
  v[entry::multiplemigrations] = yes_no(p.multiplemigrations);
  v[entry::generations] = generations_text(p);
  v[entry::samplesizes] = spaced(p.samplesizes);
  v[entry::chromosomes] = text(p.numberofchromosomes);
  v[entry::loci] = spaced(p.lociperchromosome);
  for (int c = 0; c < p.numberofchromosomes; ++c)
    v[entry::recombination(c)] = recombination_text(p, c);
  v[entry::mutationmodel] = mutation_model_text(p.mutationmodel);
  v[entry::alleles] = text(p.numberofalleles);
  v[entry::mutationmatrix] = rows(p.mutationmatrix) + " (diagonal computed)";
  // Model 'j' reads its one value from the first row, which must exist. For the other models an
  // empty table just leaves the three names out of the map.
  if (p.mutationmodel == 'j') {
    v[entry::jsfsvalue] = text(p.mutationparams[0][0]);
  } else if (!p.mutationparams.empty()) {
    v[entry::mutationrate] = mutation_parameter_text(p, 0);
    v[entry::multistep] = mutation_parameter_text(p, 1);
    v[entry::stepprobability] = mutation_parameter_text(p, 2);
  }
  v[entry::offspringmodel] = offspring_text(p.offspringmodel);
  v[entry::retry] = retry_text(p);
  v[entry::target] = target_text(p);
  return v;
}

// Loci 1 and 1 give false, 1 and 5 give true: a chromosome needs at least 2 loci to have a
// recombination line.
bool any_recombination_line(const parameters& p) {
  for (int loci : p.lociperchromosome)
    if (loci >= 2) return true;
  return false;
}

// Why a run with a target state is not conditioned, in the order the
// conditions are listed.
std::string conditioned_text(const parameters& p) {
  // The first condition that fails is the one named: a target state and a condition file with 3
  // demes give the message about 2 demes. The last return is reached by elimination and tests
  // nothing, so a new condition for p.conditioned needs its own line before it.
  if (p.conditioned) return "1";
  if (p.targetstate == 0) return "0 (target state 0)";
  if (p.conditionfile.empty()) return "0 (no condition file)";
  if (p.numberofdemes != 2) return "0 (a conditioned run needs exactly 2 demes)";
  if (p.multiplemigrations) return "0 (multiple migrations are allowed)";
  return "0 (the sample size of deme 1 exceeds the target state)";
}

std::string forward_run_text(const parameters& p) {
  const std::string target = text(p.targetstate);
  if (p.conditioned)
    return "conditioned chain: deme 1 is founded once and grows to " + target +
           " along the transition matrix of '" + p.conditionfile + "', read once at the start";
  // The repeat clause depends on the target alone, so it also follows a fixed-length run. Target
  // 50, multiple migrations and 100 generations give "fixed length, 100 generations per attempt;
  // an attempt is run again while deme 1 ends below 50".
  const std::string repeat =
      p.targetstate >= 1 ? "; an attempt is run again while deme 1 ends below " + target : "";
  if (runs_to_target(p))
    return "every attempt runs until deme 1 reaches " + target + " or is empty" + repeat;
  return "fixed length, " + text(p.generations) + " generations per attempt" + repeat;
}

// Why opening the file for writing would fail (an errno value), or 0; without
// creating it.
int why_not_creatable(const std::string& name) {
  namespace fs = std::filesystem;
  // Passing an error_code keeps the filesystem calls from throwing. Its value is not read, because
  // the reasons returned come from errno or are named directly.
  std::error_code ignored;
  const fs::path path(name);
  if (fs::exists(path, ignored)) {
    // An existing directory cannot be opened as a file for writing, whatever its permissions, so
    // it is ruled out before access is asked.
    if (fs::is_directory(path, ignored)) return EISDIR;
    // A file that exists needs write permission on itself only; its folder is not examined. Here
    // errno is read directly after the failed call, before another call can change it.
    return access(name.c_str(), W_OK) == 0 ? 0 : errno;
  }
  // A new file needs write and search permission on its folder. A bare name such as "a_run.txt"
  // has an empty parent path, which stands for the current folder and becomes ".".
  fs::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  if (access(folder.c_str(), W_OK | X_OK) != 0) return errno;
  // An ordinary file with write and execute permission also passes the access test, hence this
  // last look at whether the parent is a folder at all.
  return fs::is_directory(folder, ignored) ? 0 : ENOTDIR;
}

std::string result_files_text(const parameters& p, const switches& sw) {
  std::vector<std::string> names = result_names(p.basename);
  // Relies on result_names returning at least four names with these two at positions 2 and 3. The
  // swap touches a local copy, so the order of the checks in check_parameter_file stays as it is.
  std::swap(names[2], names[3]);  // shown in the order of the manual
  std::string s;
  for (const std::string& name : names) {
    s += "  " + name;
    const bool genotypes = name == p.basename + "_Gfile.txt";
    const bool demography = name == p.basename + "_Dfile.txt";
    if ((genotypes && !sw.printgenotypes) || (demography && !sw.printdemography))
      s += std::string(" (stays empty: ") + (genotypes ? "printgenotypes" : "printdemography") +
           " off)";
    // The reason for a failure takes precedence over the note that the file exists, so a
    // write-protected old file is shown as one that cannot be created.
    if (const int e = why_not_creatable(name))
      s += " (cannot be created: " + system_reason(e) + ")";
    else if (std::filesystem::exists(name))
      s += " (exists; a run replaces it)";
    s += "\n";
  }
  return s;
}

// Names separated by blanks, wrapped into indented lines.
std::string wrapped(const std::string& names) {
  constexpr std::size_t width = 100;
  std::istringstream in(names);
  std::string out, line, word;
  while (in >> word) {
    // The width includes the indent, which is part of line. At 95 characters a word of 4 still
    // fits (95 + 1 + 4 = 100), while one of 5 starts a new line. A word longer than the width is
    // kept whole on a line of its own.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      out += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "  " : " ") + word;
  }
  if (!line.empty()) out += line + "\n";
  return out;
}

std::string memory_text(const memory_estimate& e, double machine) {
  std::string s = "Memory: about " + bytes_text(e.total()) +
                  " at the peak of one replicate (records of " + text(e.generations) +
                  " generations " + bytes_text(e.records);
  // A negative chromosome number means there is no genealogy to count, and that part is left out.
  if (e.chromosome >= 0)
    s += ", genealogy of chromosome " + text(e.chromosome) + " " + bytes_text(e.genealogy);
  s += ", output header and row " + bytes_text(e.output) + ")";
  if (machine > 0) s += "; this machine has " + bytes_text(machine);
  s += "\n";
  // The cost of one more generation is the record memory divided by the generations counted:
  // 1,000,000 bytes over 1000 generations is 1000 bytes each. The count must not be 0 here.
  if (e.open_length)
    s += "  (the run has no fixed length: counted at " + text(estimated_open_generations) +
         " generations; each generation more adds " +
         bytes_text(e.records / static_cast<double>(e.generations)) + ")\n";
  return s;
}

}  // namespace

bool could_create(const std::string& name) { return why_not_creatable(name) == 0; }

std::string describe_parameters(const parameters& p, const switches& sw,
                                const std::string& filename) {
  std::ostringstream out;
  out << filename << " reads without errors";
  if (!p.warnings.empty())
    out << ", with " << p.warnings.size() << (p.warnings.size() == 1 ? " warning" : " warnings");
  out << "; nothing was run and no file was written.\n\n";
  const std::map<std::string, std::string> values = entry_values(p);
  // Entries appear in the order the reader recorded them. A name missing from the map is still
  // printed with its line, just without a value.
  for (const auto& [name, line] : p.entrylines) {
    out << "line " << line << "  " << name;
    const auto found = values.find(name);
    if (found != values.end()) out << ": " << found->second;
    out << '\n';
    // Warnings are matched by entry name and printed below that entry. One whose name matches no
    // recorded entry shows only in the count at the top.
    for (const reader_warning& w : p.warnings)
      if (w.entry == name) out << "  " << w.message << '\n';
    if (name == entry::loci && !any_recombination_line(p))
      out << "no line  recombination rates: none (no chromosome has 2 or more loci, so the file "
             "has no recombination lines)\n";
  }
  out << "derived  conditioned: " << conditioned_text(p) << '\n';
  out << "derived  forward run: " << forward_run_text(p) << '\n';

  const int sets = static_cast<int>(p.alleesets.size());
  // The cast comes before the product, so 3 sets of 1,000,000,000 replicates give 3,000,000,000,
  // more than a 32-bit int holds.
  const long long total = static_cast<long long>(sets) * p.replicates;
  out << "\nReplicates: " << total;
  if (sets != 1) out << " (" << p.replicates << " for each of the " << sets << " Allee sets)";
  out << ", one output row each\n";
  const output_header header = make_output_header(p, sw);
  std::istringstream names(header.text);
  int columns = 0;
  // Splits at white space as wrapped does, so the count equals the number of names listed below
  // it.
  for (std::string name; names >> name;) ++columns;
  out << "Output columns: " << columns << ", of which " << header.statistics_columns
      << " statistics columns\n"
      << wrapped(header.text);
  out << memory_text(estimate_memory(p, sw), machine_memory());
  out << "Result files:\n" << result_files_text(p, sw);
  out << "Switches in force: " << switches_text(sw) << '\n';
  return out.str();
}

int check_parameter_file(const std::string& filename, const switches& sw, std::ostream& out,
                         std::ostream& err, bool json, bool strict, bool memory_check,
                         bool demography_all) {
  // Declared outside the try block because the description and the file tests after it still need
  // the parameters.
  parameters p;
  std::vector<std::string> extra_names;  // the files of --demography-all
  try {
    p = read_parameter_file(filename, nullptr);
    if (demography_all) {
      extra_names = demography_all_names(p.basename);
      check_result_names(p, filename, extra_names);
    }
    // Warnings are reported before the two refusals, so they reach err even when a refusal then
    // ends the check.
    report_warnings(p, strict, err);
    refuse_impossible(p, sw, filename);
    refuse_beyond_memory(p, sw, memory_check ? machine_memory() : 0, filename);
  } catch (const error& e) {
    // Handlers are tried in order, so the specific ones must stay ahead of std::exception.
    // std::bad_alloc derives from it and would otherwise be reported as an internal error.
    err << e.what() << '\n';
    return e.status();
  } catch (const std::bad_alloc&) {
    err << core_messages::out_of_memory(core_messages::run_start,
                                             core_messages::reading_grew)
        << '\n';
    return exit_status::stopped;
  } catch (const std::exception& e) {
    // As main reports it for a run.
    const error internal = internal_error(e.what());
    err << internal.what() << '\n';
    return internal.status();
  }
  // The description is written for every file that reads: it says which
  // result files could be created, and a script splitting the run renames them.
  if (json) {
    // The JSON form does not list the extra files of --demography-all; one that cannot be created
    // shows only in the message and status at the end.
    out << describe_parameters_json(p, sw, filename);
  } else {
    out << describe_parameters(p, sw, filename);
    if (demography_all) {
      out << "With --demography-all also:\n";
      for (const std::string& name : extra_names) {
        out << "  " << name;
        if (const int e = why_not_creatable(name))
          out << " (cannot be created: " << system_reason(e) << ")";
        else if (std::filesystem::exists(name))
          out << " (exists; a run replaces it)";
        out << '\n';
      }
    }
  }
  // Pushes the description out before a message goes to err, which keeps the two in order when
  // both streams reach the same terminal.
  out.flush();
  // Then the message a run would stop with when it cannot create its lock or
  // a result file (the listing marks every file that cannot be created).
  if (const int e = why_not_creatable(lock_name(p.basename))) {
    err << file_messages::cannot_lock(lock_name(p.basename), system_reason(e)) << '\n';
    return exit_status::write_failed;
  }
  std::vector<std::string> names = result_names(p.basename);
  // The extra names come last, and the loop stops at the first failure, so one message is written
  // even when several files cannot be created.
  names.insert(names.end(), extra_names.begin(), extra_names.end());
  for (const std::string& name : names) {
    if (const int e = why_not_creatable(name)) {
      err << file_messages::cannot_create(name, system_reason(e)) << '\n';
      return exit_status::write_failed;
    }
  }
  // The tests describe the disk at this moment and reserve nothing, so a later run can still find
  // a file or folder changed.
  return 0;
}

}  // namespace tarnwick
