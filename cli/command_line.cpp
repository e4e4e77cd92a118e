/*
 * Turns the program's arguments into one command value for main to act on, and holds the texts for
 * help and version. The arguments are walked once from left to right: switches and bounds go
 * straight into the command, mode words only into local flags, and file names into a list. After
 * the walk the flags and the number of names decide the action, which starts as usage and stays so
 * when a problem is set.
 */
#include "cli/command_line.h"

#include <cctype>

#include "cli/messages.h"

namespace tarnwick {

namespace {

// A lone "-" and an empty argument are not options, so parse_command_line counts both as file
// names.
bool is_option(const std::string& argument) { return argument.size() > 1 && argument[0] == '-'; }

// A bound given as "--option N" or "--option=N"; false when `a` is not that option.
bool bound_option(const std::string& option, int most, const std::vector<std::string>& arguments,
                  std::size_t& i, int& bound, std::string& problem) {
  const std::string& a = arguments[i];
  std::string value;
  if (a == option) {
    // The next argument is taken whatever it looks like, so "--max-attempts --check" is refused
    // with '--check' as the value found. With nothing after the option, value stays empty and is
    // refused below. Moving i keeps the caller from reading the value as a file name.
    if (i + 1 < arguments.size()) value = arguments[++i];
  } else if (a.rfind(option + "=", 0) == 0) {
    // For "--max-attempts=50" the name has 14 characters, so the value starts at index 15: "50".
    value = a.substr(option.size() + 1);
  } else {
    // i and bound are untouched here, so the caller can try another option on the same argument.
    return false;
  }
  long long v = 0;
  std::size_t k = 0;
  // Twelve digits at most keep v far inside long long. A longer number stops with k at 12, short
  // of value.size(), and is refused by the test below; so is "10x", which stops at k = 2.
  while (k < value.size() && k < 12 && std::isdigit(static_cast<unsigned char>(value[k]))) {
    v = 10 * v + (value[k] - '0');
    ++k;
  }
  // most is an int, so a v that passes also fits the cast. On refusal bound keeps its earlier
  // value.
  if (value.empty() || k != value.size() || v < 1 || v > most)
    problem = command_line_messages::bad_bound(option, value, most);
  else
    bound = static_cast<int>(v);
  // True means the option was recognised, not that its value was good; the caller tells the two
  // apart by problem.
  return true;
}

}  // namespace

command parse_command_line(const std::vector<std::string>& arguments) {
  command c;
  bool check = false, json = false, strict = false, help = false, version = false,
       options_end = false;
  std::vector<std::string> files;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    // After "--" each argument is a file name, so "-- --check" names a file called --check, and a
    // second "--" is a name too.
    if (options_end || !is_option(a)) {
      files.push_back(a);
    } else if (a == "--") {
      options_end = true;
    } else if (a == "--check") {
      check = true;
    } else if (a == "--json") {
      json = true;
    } else if (a == "--strict") {
      strict = true;
    } else if (a == "--no-memory-check") {
      c.memory_check = false;
    } else if (a == "--demography-all") {
      c.demography_all = true;
    } else if (bound_option("--max-attempts", most_attempts, arguments, i, c.bounds.max_attempts,
                            c.problem) ||
               bound_option("--max-generations", most_generations, arguments, i,
                            c.bounds.max_generations, c.problem)) {
      // The early return leaves what at usage, so "--help --max-attempts 0" reports the bad bound
      // and prints no help.
      if (!c.problem.empty()) return c;
    } else if (a == "--help" || a == "-h") {
      help = true;
    } else if (a == "--version") {
      version = true;
    } else if (set_switch_option(a, c.switches_set)) {
      // a later option on the same switch wins
    } else if (set_statistics_option(arguments, i, c.switches_set, c.problem)) {
      if (!c.problem.empty()) return c;
    } else {
      c.problem = command_line_messages::unknown_option(a);
      return c;
    }
  }
  // The order of these tests sets the precedence: help beats version, and both beat a missing or
  // surplus file name, so "--help --version a b" prints the help.
  if (help) {
    c.what = command::action::help;
  } else if (version) {
    c.what = command::action::version;
  } else if (json && !check) {
    // Tested before the file count, so "--json" without a file gets this message rather than the
    // plain usage line.
    c.problem = command_line_messages::json_needs_check;
  } else if (files.size() != 1) {
    // No name and two or more names both end here. The switch options are reset, while bounds,
    // memory_check and demography_all keep what was parsed.
    c.switches_set = {};
    c.problem = check ? command_line_messages::check_usage : command_line_messages::usage;
  } else {
    c.what = check ? command::action::check : command::action::run;
    c.filename = files[0];
    c.json = json;
    c.strict = strict;
  }
  return c;
}

// The default bounds and exit statuses are typed out here, not built from run_bounds or
// exit_status, so a change there has to be repeated in this text. 130 and 143 are 128 plus the
// signal numbers 2 and 15. Table commands are not parsed above: main hands them to reftable before
// it calls parse_command_line.
std::string help_text() {
  return "Tarnwick simulates the colonisation of empty demes from a source deme forward in\n"
         "time, traces the genealogy of a sample back through the recorded families and\n"
         "migrations, and writes summary statistics, one row per replicate.\n"
         "\n"
         "Use:\n"
         "  ./Tarnwick filename          run the parameter file\n"
         "  ./Tarnwick --check filename  read and check the file as a run would, show every\n"
         "                               setting with its line, the output columns and the\n"
         "                               number of replicates; run nothing, write no file\n"
         "  ./Tarnwick --check --json filename\n"
         "                               the same as one JSON object, for scripts: every\n"
         "                               setting with its lines, derived values, the layout\n"
         "                               of every result file\n"
         "  ./Tarnwick --table PRIORS TEMPLATE --simulations N --seed S [--first I]\n"
         "             [--threads T] [--output FILE [--resume]]\n"
         "                               a reference table: N simulations with parameters\n"
         "                               drawn from the prior file, one tab-separated row each;\n"
         "                               --resume goes on with a stopped FILE\n"
         "  ./Tarnwick --table-rows FILE PRIORS TEMPLATE --seed S [--first I]\n"
         "                               the table's rows for the parameter values of FILE\n"
         "                               (a table, posterior draws) instead of drawn ones\n"
         "  ./Tarnwick --table-row I PRIORS TEMPLATE --seed S\n"
         "                               the parameter file of simulation I of that table\n"
         "  ./Tarnwick --observed TEMPLATE FILE.gen [--repeat-unit k] [--output FILE]\n"
         "                               the output header and row of a Genepop file's genotypes\n"
         "                               (the mode word may also stand after switches\n"
         "                               and options)\n"
         "  ./Tarnwick --help            this text\n"
         "  ./Tarnwick --version         the version and the build switches\n"
         "Switches, before or after the file name, for a run or a check (each also as\n"
         "--no-...; a switch not given keeps its built value, see --version):\n"
         "  --verbose      trace and parameter echo on standard output\n"
         "  --demography   write the demography file\n"
         "  --allstats     per-locus and haplotype columns in the output file\n"
         "  --pwfst        pairwise fixation indices per locus in the output rows\n"
         "  --genotypes    write the genotype file\n"
         "A parameter file whose name begins with '-' is given as ./-name or after '--'.\n"
         "\n"
         "Options of a run (and of --check):\n"
         "  --strict                     every warning about the parameter file (a number\n"
         "                               after an entry's values) is an error\n"
         "  --max-attempts N             stop (status 3) when a replicate has had N attempts\n"
         "                               without an accepted one (default 10000000)\n"
         "  --max-generations N          stop (status 3) when an attempt of a run to a target\n"
         "                               state, or a conditioned chain, passes N generations\n"
         "                               (default 1000000)\n"
         "  --no-memory-check            run even when --check estimates more memory for one\n"
         "                               replicate than the machine has\n"
         "  --demography-all             also write base_Dfile_all.txt and base_founder_all.txt:\n"
         "                               the sizes of, and arrivals in, every colonised deme\n"
         "  --statistics study           the study statistics after the other statistics\n"
         "                               columns (also for --table and --observed)\n"
         "  --missing-like FILE.gen      the genotypes missing in the Genepop file are missing\n"
         "                               in every sample (also for --table)\n"
         "\n"
         "The result files are named from the base name on line 3 of the parameter file:\n"
         "base_output.txt (a header line and one row per replicate), base_founder.txt\n"
         "(founder sizes of deme 1), base_Dfile.txt (deme 1's size per generation),\n"
         "base_Gfile.txt (allele states, with --genotypes) and base_run.txt (the run record).\n"
         "\n"
         "Exit status: 0 done; 1 wrong use or a parameter file that cannot be run; 2 a file\n"
         "cannot be opened; 3 the simulation stopped (or reached a bound, or ran out of\n"
         "memory); 4 a result file cannot be written;\n"
         "70 internal error; 130 or 143 interrupted by SIGINT or SIGTERM.\n"
         "\n"
         "The manual page (man Tarnwick, or man ./Tarnwick.1 in the source folder) describes\n"
         "the parameter file entry by entry.\n";
}

// main passes the built switches, not those changed by options, so "--version --verbose" still
// shows the built value of verbose.
std::string version_text(const std::string& version, const switches& sw) {
  return "Tarnwick " + version + "\nbuild switches: " + switches_text(sw) + "\n";
}

}  // namespace tarnwick
