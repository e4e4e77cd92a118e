/*
 * Writes a parsed parameter set as one JSON object. describe_parameters_json passes a single
 * json_writer through five parts in turn: settings, warnings, derived values, result files and
 * build switches. The helpers get the same writer by reference and append at its current position,
 * so the order of calls is the order of the output, and each begin needs its matching end.
 * Settings follow the entry list the reader recorded, while their values come from the typed
 * fields of the parameters.
 */
#include "check/check_json.h"

#include <filesystem>
#include <numeric>

#include "files/json_writer.h"
#include "files/result_files.h"
#include "parameters/memory_estimate.h"
#include "parameters/messages.h"

namespace tarnwick {

namespace {

namespace entry = messages::entry;

// Expects the writer to stand just after a key. Each row becomes an inner array, and a table
// without rows gives an empty array.
void matrix_value(json_writer& j, const table& rows) {
  j.begin_array();
  for (const auto& row : rows) j.array(row);
  j.end_array();
}

// The stable key and the typed value of each entry the reader records.
struct setting_writer {
  const parameters& p;
  json_writer& j;

  // False for a name this writer does not know (none today).
  bool write(const std::string& name) {
    // The chain compares with the entry constants, but the key handed to put is a separate
    // literal. Rewording an entry name therefore leaves the JSON key as it was.
    if (name == entry::seed) {
      put("seed");
      j.begin_object();
      j.key("mode").value(std::string(1, p.seedmode));
      j.key("seed").value(static_cast<long long>(p.seed));
      j.end_object();
    } else if (name == entry::basename) {
      put("basename").value(p.basename);
    } else if (name == entry::replicates) {
      put("replicates").value(p.replicates);
    } else if (name == entry::demes) {
      put("demes").value(p.numberofdemes);
    } else if (name == entry::capacities) {
      put("capacities").array(p.capacities);
    } else if (name == entry::growthrate) {
      put("growth_rate").value(p.growthrate);
    } else if (name == entry::alleesets) {
      put("allee_sets").begin_array();
      for (const auto& set : p.alleesets) j.array(std::vector<double>(set.begin(), set.end()));
      j.end_array();
    } else if (name == entry::extinction) {
      put("extinction_probability").value(p.extinctionprob);
    } else if (name == entry::migration) {
      matrix_value(put("migration_matrix"), p.migrationprobs);
    } else if (name == entry::propagules) {
      put("propagules").array(p.propagules);
      // This member sits beside "value", because put leaves the writer inside the object of the
      // entry.
      j.key("written").array(p.propagulewritten);
    } else if (name == entry::multiplemigrations) {
      put("multiple_migrations").value(p.multiplemigrations);
    } else if (name == entry::generations) {
      put("generations").value(p.generations);
    } else if (name == entry::samplesizes) {
      put("sample_sizes").array(p.samplesizes);
    } else if (name == entry::chromosomes) {
      put("chromosomes").value(p.numberofchromosomes);
    } else if (name == entry::loci) {
      put("loci").array(p.lociperchromosome);
    } else if (name == entry::mutationmodel) {
      put("mutation_model").value(std::string(1, p.mutationmodel));
    } else if (name == entry::alleles) {
      put("alleles").value(p.numberofalleles);
    } else if (name == entry::mutationmatrix) {
      matrix_value(put("mutation_matrix"), p.mutationmatrix);
    } else if (name == entry::jsfsvalue) {
      put("jsfs_mutation_rate").value(p.mutationparams.at(0).at(0));
    } else if (name == entry::mutationrate) {
      // This branch and the next two read the last row of mutationparams: element 0 is the rate, 1
      // the multi-step probability, 2 the step probability. The at call checks the element, but
      // back() needs at least one row.
      put("mutation_rate").value(p.mutationparams.back().at(0));
    } else if (name == entry::multistep) {
      put("multistep_probability").value(p.mutationparams.back().at(1));
    } else if (name == entry::stepprobability) {
      put("step_probability").value(p.mutationparams.back().at(2));
    } else if (name == entry::offspringmodel) {
      put("offspring_model").value(std::string(1, p.offspringmodel));
    } else if (name == entry::retry) {
      put("retry").value(p.retry);
    } else if (name == entry::target) {
      put("target_state").value(p.targetstate);
      j.key("condition_file");
      // Without a condition file the member is still present, as null, so a script can tell that
      // case from a file name.
      if (p.conditionfile.empty())
        j.null();
      else
        j.value(p.conditionfile);
    } else {
      // Recombination entries carry the chromosome in their name, so no single constant can match
      // them and each index is tried. The name for c = 1 gives the key recombination_rates_1 and
      // "chromosome" 1, counted from 0.
      for (int c = 0; c < p.numberofchromosomes; ++c)
        if (name == entry::recombination(c)) {
          put("recombination_rates_" + std::to_string(c)).array(p.recombinationrates[c]);
          j.key("chromosome").value(c);
          return true;
        }
      // Nothing has been written at this point, which lets the caller write the "key" member
      // itself.
      return false;
    }
    return true;
  }

  // Returns the writer just after the key "value", so the caller must write exactly one value
  // next: put("loci").array(...) completes the pair. It needs an open object.
  json_writer& put(const std::string& key) {
    j.key("key").value(key);
    return j.key("value");
  }
};

// The conditioned case is tested first, so it wins over a target state. A target alone is not
// enough for "to_target": target state 50 with multiple migrations allowed gives "fixed_length".
const char* forward_run_kind(const parameters& p) {
  if (p.conditioned) return "conditioned";
  if (p.targetstate >= 1 && !p.multiplemigrations) return "to_target";
  return "fixed_length";
}

// Adds four members to the object the caller has opened. The flag written is passed in because it
// depends on the switches, while the last two members describe the disk at this moment. The
// error_code overload makes a failed lookup read as false instead of throwing.
void file_state(json_writer& j, const std::string& name, bool written) {
  std::error_code ignored;
  j.key("name").value(name);
  j.key("written").value(written);
  j.key("exists").value(std::filesystem::exists(name, ignored));
  j.key("creatable").value(could_create(name));
}

void output_file(json_writer& j, const parameters& p, const switches& sw) {
  const output_header header = make_output_header(p, sw);
  std::vector<std::string> columns;
  std::string name;
  // A name is stored when a blank or newline ends it, so repeated separators add no empty columns,
  // and the header text must end in a separator for its last name to count.
  for (char c : header.text) {
    if (c == ' ' || c == '\n') {
      if (!name.empty()) columns.push_back(name);
      name.clear();
    } else {
      name += c;
    }
  }
  const int D = p.numberofdemes;
  j.key("output").begin_object();
  file_state(j, p.basename + "_output.txt", true);
  j.key("lines").value("a header line, then one row per replicate");
  j.key("columns").array(columns);
  j.key("statistics_columns").value(header.statistics_columns);
  // These positions are computed, not looked up in columns, so a change of the header layout must
  // be repeated here. With 2 demes and 10 statistics columns they are 2 * 2 + 5 = 9 and 9 + 10 =
  // 19.
  j.key("first_statistics_column").value(2 * D + 5);
  j.key("first_founder_column").value(2 * D + 5 + header.statistics_columns);
  j.end_object();
}

}  // namespace

std::string describe_parameters_json(const parameters& p, const switches& sw,
                                     const std::string& filename) {
  json_writer j;
  j.begin_object();
  j.key("format").value(check_json_format);
  j.key("parameter_file").value(filename);

  j.key("settings").begin_array();
  setting_writer settings{p, j};
  for (std::size_t i = 0; i < p.entrylines.size(); ++i) {
    const auto& [name, line] = p.entrylines[i];
    j.begin_object();
    // For an unknown name the entry name serves as the key, and the object has no "value".
    if (!settings.write(name)) j.key("key").value(name);
    j.key("entry").value(name);
    j.key("line").value(line);
    // The two lists run in parallel by index. Where the list of last lines is shorter, the entry
    // counts as ending on the line where it starts.
    j.key("last_line").value(i < p.entrylastlines.size() ? p.entrylastlines[i] : line);
    j.end_object();
  }
  j.end_array();
  j.key("warnings").begin_array();
  for (const reader_warning& w : p.warnings) {
    j.begin_object();
    j.key("line").value(w.line);
    j.key("entry").value(w.entry);
    j.key("word").value(w.word);
    j.key("message").value(w.message);
    j.end_object();
  }
  j.end_array();

  const long long sets = static_cast<long long>(p.alleesets.size());
  std::vector<int> copies;
  // Two gene copies per sampled individual: sample sizes 10 and 15 give 20 and 30.
  for (int n : p.samplesizes) copies.push_back(2 * n);
  const long long loci =
      std::accumulate(p.lociperchromosome.begin(), p.lociperchromosome.end(), 0LL);
  // The conversion to std::string is needed, since comparing two const char pointers would compare
  // addresses instead of letters.
  const bool fixed = std::string(forward_run_kind(p)) == "fixed_length";

  j.key("derived").begin_object();
  j.key("seed").value(static_cast<long long>(p.seed));
  j.key("conditioned").value(p.conditioned);
  j.key("forward_run").value(forward_run_kind(p));
  j.key("allee_sets").value(sets);
  j.key("replicates_per_set").value(p.replicates);
  j.key("replicates_total").value(sets * p.replicates);
  j.key("sampled_copies").array(copies);
  j.key("loci_total").value(loci);
  const memory_estimate memory = estimate_memory(p, sw);
  j.key("memory_estimate").begin_object();
  j.key("records").value(memory.records);
  j.key("genealogy").value(memory.genealogy);
  j.key("output").value(memory.output);
  j.key("total").value(memory.total());
  j.key("generations_counted").value(memory.generations);
  j.key("open_length").value(memory.open_length);
  // Written as returned, whereas the text form shows this figure only when it is above 0.
  j.key("machine").value(machine_memory());
  j.end_object();
  j.end_object();

  j.key("files").begin_object();
  output_file(j, p, sw);
  j.key("founder").begin_object();
  file_state(j, p.basename + "_founder.txt", true);
  j.key("lines").value("one per replicate");
  j.key("values").value(p.conditioned ? "the founder size of deme 1"
                                      : "immigrants into deme 1 in each generation");
  // Null marks a length that the parameters do not settle, as when a run ends on reaching the
  // target state.
  j.key("values_per_line");
  if (p.conditioned)
    j.value(1);
  else if (fixed)
    j.value(p.generations);
  else
    j.null();
  j.end_object();
  j.key("demography").begin_object();
  file_state(j, p.basename + "_Dfile.txt", sw.printdemography);
  j.key("lines").value("one per replicate");
  j.key("values").value("the size of deme 1 in every record, from the initial state");
  j.key("values_per_line");
  // The initial state adds one value, so 100 generations give 101. The cast comes before the
  // addition, which is then done in 64 bits.
  if (fixed && !p.conditioned)
    j.value(static_cast<long long>(p.generations) + 1);
  else
    j.null();
  j.end_object();
  j.key("genotypes").begin_object();
  file_state(j, p.basename + "_Gfile.txt", sw.printgenotypes);
  j.key("lines").value("one per replicate with a sample");
  j.key("values").value(
      "allele states: by chromosome, locus, deme, gene copy; a deme that could not supply its "
      "sample in that replicate has no copies");
  // With "loci" and "copies_per_deme" this fixes the place of each value. One chromosome of 2 loci
  // and copies 20 and 30 give 2 * (20 + 30) = 100 values when both demes supply their sample.
  j.key("order").array(std::vector<std::string>{"chromosome", "locus", "deme", "copy"});
  j.key("loci").array(p.lociperchromosome);
  j.key("copies_per_deme").array(copies);
  j.end_object();
  j.key("run_record").begin_object();
  file_state(j, p.basename + "_run.txt", true);
  j.end_object();
  j.end_object();

  j.key("build_switches").begin_object();
  j.key("verbose").value(sw.verbose);
  j.key("printdemography").value(sw.printdemography);
  j.key("printallstats").value(sw.printallstats);
  j.key("printpwFST").value(sw.printpwFST);
  j.key("printgenotypes").value(sw.printgenotypes);
  j.end_object();
  j.end_object();
  return j.text() + "\n";
}

}  // namespace tarnwick
