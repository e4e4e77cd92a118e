// The catalogue of messages on standard error, one row per entry: each is
// provoked through the program itself (or, for those no parameter file can
// reach, through run control), and the whole standard error and the exit
// status are checked. The README's catalogue lists the same entries.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "core/error.h"
#include "files/base_lock.h"
#include "files/messages.h"
#include "parameters/messages.h"
#include "parameters/parameter_reader.h"
#include "run/messages.h"
#include "run/run.h"
#include "tests/run/binary_support.h"

namespace tarnwick {
namespace {

using testing::read_file;

// A run of a few milliseconds; line n is lines[n - 1]. Its own small file
// rather than an example: the messages below name its line numbers.
const std::vector<std::string> base_lines = {
    "small run for the message catalogue",
    "n 5 seed",
    "cat file base",
    "2 replicates",
    "2 demes",
    "100 20 carrying capacities",
    "1.5 growth rate",
    "0.1 |0.5 |0 Allee set",
    "0 extinction probability",
    "- 0.1 / 0 - / migration",
    "0.1 x propagules",
    "0 multiple migrations",
    "5 generations",
    "2 2 sample sizes",
    "1 chromosome",
    "1 locus",
    "s mutation model",
    "0.001 mutation rate",
    "0.1 multi-step probability",
    "0.5 step probability",
    "p offspring distribution",
    "0 retry",
    "0 # target state",
};

using edit = testing::line_edit;

// Joins base_lines with a line end after each, so the n-th string is line n, then applies the
// edits. Edit numbers count lines of the base file even when another edit adds or drops some: the
// 'row too wide' case puts two lines at 17 and drops 18 to 20, yet still names the retry line as
// 22. Calling it with {} gives the plain base file.
std::string file_with(const std::vector<edit>& edits) {
  std::string text;
  for (const auto& l : base_lines) text += l + "\n";
  return testing::edited(text, edits);
}

// A stop in the first replicate: no result file was put in place.
const std::string stopped0 = replicate_messages::stopped_before_first;
// Builds the expected text for an error at an entry of p.txt from the program's own message
// functions. Cases using it check that the right message, with the right values, is given at the
// right line and entry, but a change of wording passes unnoticed. The cases that spell their text
// out in full are the ones that pin the wording.
std::string at(int line, const std::string& entry, const std::string& detail) {
  return messages::at_entry("p.txt", line, entry, detail);
}

// One row of the catalogue: what to put in the folder, how to call the program and what must come
// back. The table fills the fields by position, so a field added or moved here means changing
// every row; text, arguments and message are all strings, and the compiler would not notice two of
// them swapped.
struct entry_case {
  std::string name;
  std::string text;  // the parameter file p.txt ("" = none written)
  // Called with the case's folder after p.txt is written and before the program starts. Rows that
  // need nothing extra give {}, which makes an empty function; calling that would throw, so the
  // loop tests it first.
  std::function<void(const std::filesystem::path&)> setup;  // extra files, may be empty
  // The whole command line in one string, options included, as in "--strict p.txt". File names in
  // it are relative to the case's folder, which is why the expected messages show them without a
  // path.
  std::string arguments;
  std::string message;  // the whole of standard error, without its line end
  // In this table 1 goes with refused input or a wrong command line, 2 with an input file that
  // cannot be opened, 3 with a run stopped on its way, and 4 with a lock or result file that
  // cannot be made or written. The one case that only warns expects 0, since its run completes.
  int status;
};

std::vector<entry_case> program_cases() {
  namespace e = messages::entry;
  const std::string cond = "2 cond.txt target state";
  auto condition_file = [](const std::filesystem::path& folder) {
    // A complete matrix: from size 1 the chain stays or moves to 2 with probability 0.5 each, and
    // size 2 is kept. Because the file itself is in order, the cases that use it must fail for
    // their other edit, the offspring model or the tiny propagule value.
    std::ofstream(folder / "cond.txt") << "0.5 0.5\n0 1\n";
  };
  // The same matrix without its last value. It holds three numbers where 2 x 2 = 4 are needed, so
  // the message has to name number 4 as the missing one.
  auto short_condition_file = [](const std::filesystem::path& folder) {
    std::ofstream(folder / "cond.txt") << "0.5 0.5\n0\n";
  };
  std::string cr_only = file_with({});
  // Goes by reference, so the characters change in place. Each of the 23 line ends becomes a bare
  // CR and no '\n' is left, which makes the file a single line to a reader that splits at '\n'.
  for (char& c : cr_only)
    if (c == '\n') c = '\r';
  std::string truncated = file_with({});
  truncated.resize(truncated.find("5 generations"));

  // Some expected numbers are derived from the edits. In 'row too wide' samples of 2000 and 2000
  // give 2 x 4001 x 4001 = 32016002 spectrum columns, and 13 other columns bring the row to
  // 32016015. In 'too many loci' the -1 repeats 100000 for all 20 chromosomes, which makes
  // 2000000. The messages that end in stopped0 are those of runs that had started but had not
  // completed a replicate; 'attempt bound' stops in replicate 2 and so reports 1 complete.
  return {
      // The command line and the parameter file itself.
      {"usage", "", {}, "", "Use: ./Tarnwick filename", 1},
      {"cannot open",
       "",
       {},
       "missing.txt",
       "An error occurred when opening the file missing.txt: No such file or directory",
       2},
      {"a folder named as the parameter file", "",
       [](const std::filesystem::path& folder) {
         // The path exists but is no file, so the reason must be "Is a directory" and not the "No
         // such file or directory" of the case before. The row's text is empty, hence no p.txt is
         // written.
         std::filesystem::create_directories(folder / "params");
       },
       "params", "An error occurred when opening the file params: Is a directory", 2},
      {"CR line ends", cr_only, {}, "p.txt", "p.txt: " + messages::cr_line_ends, 1},
      // Values that cannot be read.
      {"expected a value",
       file_with({{5, "two demes"}}),
       {},
       "p.txt",
       "p.txt, line 5 (number of demes): expected a whole number, found 'two'",
       1},
      {"expected, end of file",
       truncated,
       {},
       "p.txt",
       "p.txt, line 13 (number of generations): expected a whole number, found the end of the file",
       1},
      {"number out of range",
       file_with({{5, "99999999999 demes"}}),
       {},
       "p.txt",
       "p.txt, line 5 (number of demes): the number '99999999999' is out of range (from 2 to "
       "10000)",
       1},
      {"real out of range",
       file_with({{7, "1e400 growth rate"}}),
       {},
       "p.txt",
       "p.txt, line 7 (growth rate): the number '1e400' is out of range (beyond what a double can "
       "hold)",
       1},
      // Values glued to a character that would make them another number.
      {"glued whole number",
       file_with({{13, "40.5 generations"}}),
       {},
       "p.txt",
       "p.txt, line 13 (number of generations): expected a whole number, found '40.5'; only its "
       "leading digits would be read: write a whole number, followed by a blank or the line end",
       1},
      {"decimal comma",
       file_with({{18, "0,0005 mutation rate"}}),
       {},
       "p.txt",
       "p.txt, line 18 (mutation rate): found '0,0005': a decimal comma would end the number at "
       "the comma; write the decimal point ('.')",
       1},
      {"glued number",
       file_with({{4, "2O0 replicates"}}),
       {},
       "p.txt",
       "p.txt, line 4 (number of replicates): found '2O0': a number ends at a blank or the line "
       "end, so only '2' would be read; put a blank after the number (a comment starts after a "
       "blank)",
       1},
      {"glued list value",
       file_with({{8, "0.1|0.5|0 Allee set"}}),
       {},
       "p.txt",
       "p.txt, line 8 (Allee effect parameters): found '0.1|0.5|0': exactly one character after "
       "each list value is skipped, here the '|', so the list would end early; put a blank before "
       "'|' (for example '0.1 |0.5')",
       1},
      // Extra numbers: a warning before the run, an error under --strict.
      {"extra number warned of",
       file_with({{4, "2 10 replicates"}}),
       {},
       "p.txt",
       "p.txt, line 4 (number of replicates): warning: the number '10' after the value of this "
       "entry is not read (the rest of the line is a comment); remove it, or check the values "
       "before it",
       0},
      {"extra number under --strict",
       file_with({{14, "2 2 2 sample sizes"}}),
       {},
       "--strict p.txt",
       "p.txt, line 14 (sample sizes): the number '2' after the 2 values of this entry is not "
       "read (the rest of the line is a comment); remove it, or check the values before it "
       "(refused under --strict)",
       1},
      // Settings no run could ever finish.
      {"chromosome without loci",
       file_with({{15, "2 chromosomes"}, {16, "1 0 loci"}}),
       {},
       "p.txt",
       "p.txt, line 16 (numbers of loci): a chromosome must hold at least 1 locus when a sample "
       "is taken, found 0; leave the chromosome out (fewer chromosomes) instead",
       1},
      {"no attempt could be accepted",
       file_with({{10, "- 0 / 0 - / migration"}, {22, "1 retry"}}),
       {},
       "p.txt",
       "p.txt, line 22 (retry): an attempt is accepted only when more than 1 deme can supply the "
       "full sample, but at most 1 ever can: deme 1 (sample 2) is reached from deme 0 by no chain "
       "of positive migration probabilities; no attempt could ever be accepted (lower retry, or "
       "change the settings named)",
       1},
      {"target never reached",
       file_with({{11, "0 x propagules"}, {14, "2 0 samples"}, {23, "5 # target"}}),
       {},
       "p.txt",
       "p.txt, line 23 (target state): deme 1 must reach 5 individuals, but it is never founded "
       "in replicate 1: its propagule value is 0, so no migrant ever leaves a deme; no attempt "
       "could ever be accepted",
       1},
      {"row too wide",
       file_with({{14, "2000 2000 samples"},
                  {6, "5000 20 capacities"},
                  {17, "j mutation model\n0.001 JSFS value"},
                  {18, "", true},
                  {19, "", true},
                  {20, "", true},
                  {22, "1 retry"}}),
       {},
       "p.txt",
       "p.txt: the output row would have 32016015 columns (model 'j' has 2 (2 n0 + 1) (2 n1 + 1) "
       "spectrum columns for the samples n0, n1), but at most 10000000 (the largest this program "
       "accepts) are allowed",
       1},
      // Probabilities.
      {"not a probability",
       file_with({{9, "1.5 extinction probability"}}),
       {},
       "p.txt",
       "p.txt, line 9 (extinction probability): the extinction probability must lie from 0 to 1 "
       "(a probability), found 1.5",
       1},
      {"migration entry not a probability",
       file_with({{10, "- 5 / 0 - / migration"}}),
       {},
       "p.txt",
       "p.txt, line 10 (migration probabilities): entry (1, 2) of the migration matrix must lie "
       "from 0 to 1 (a probability), found 5",
       1},
      {"step probability too small",
       file_with({{20, "1e-300 step probability"}}),
       {},
       "p.txt",
       "p.txt, line 20 (step probability): the step probability of model 's' is so small that 1 "
       "minus it rounds to 1 (no step size could be drawn), found 1e-300",
       1},
      // Values out of range, and the program's bounds.
      {"not negative",
       file_with({{13, "-3 generations"}}),
       {},
       "p.txt",
       "p.txt, line 13 (number of generations): the number of generations must not be negative, "
       "found -3",
       1},
      {"at least",
       file_with({{6, "100 0 capacities"}}),
       {},
       "p.txt",
       "p.txt, line 6 (carrying capacities): every carrying capacity must be at least 1, found 0",
       1},
      {"at most",
       file_with({{14, "2 100001 sample sizes"}}),
       {},
       "p.txt",
       "p.txt, line 14 (sample sizes): a sample size must be at most 100000 (the largest this "
       "program accepts), found 100001",
       1},
      {"too many loci",
       file_with({{15, "20 chromosomes"}, {16, "100000 -1 loci"}}),
       {},
       "p.txt",
       "p.txt, line 16 (numbers of loci): the chromosomes hold 2000000 loci in all, but at most "
       "1000000 (the largest this program accepts) are allowed",
       1},
      // The seed.
      {"seed mode",
       file_with({{2, "x 5 seed"}}),
       {},
       "p.txt",
       at(2, e::seed, messages::bad_seedmode('x')),
       1},
      {"seed file missing",
       file_with({{2, "f noseed.txt seed"}}),
       {},
       "p.txt",
       "p.txt, line 2 (seed): cannot open the seed file 'noseed.txt': No such file or directory",
       2},
      {"seed file without seed", file_with({{2, "f seed.txt seed"}}),
       [](const std::filesystem::path& folder) { std::ofstream(folder / "seed.txt") << "none\n"; },
       "p.txt",
       "p.txt, line 2 (seed): the seed file 'seed.txt' does not begin with a whole number from 0 "
       "to "
       "4294967295",
       1},
      // Lists, matrices and lines that end too early.
      {"list ends early",
       file_with({{11, "0.1"}}),
       {},
       "p.txt",
       at(11, e::propagules, messages::list_ends_early),
       1},
      {"list breaks its line",
       file_with({{8, "0.1 |0.5 |0 &"}}),
       {},
       "p.txt",
       at(8, e::alleesets, messages::list_breaks_line('&')),
       1},
      {"matrix ends early",
       file_with({{10, "- 0.1 / 0"}}),
       {},
       "p.txt",
       at(10, e::migration, messages::matrix_ends_early(2, 2)),
       1},
      {"matrix needs a comment",
       file_with({{10, "- 0.1 / 0 - /"}}),
       {},
       "p.txt",
       at(10, e::migration, messages::matrix_needs_comment),
       1},
      {"recombination line short",
       file_with({{16, "3 loci\n0.01"}}),
       {},
       "p.txt",
       "p.txt, line 17 (recombination rates on chromosome 0): this chromosome needs 2 "
       "recombination rates (or a first rate followed by -1) on its line, found 1",
       1},
      {"Allee set too long",
       file_with({{8, "0.1 |0.5 |0 |0.3 x"}}),
       {},
       "p.txt",
       at(8, e::alleesets, messages::allee_set_too_long),
       1},
      {"-1 first",
       file_with({{16, "-1 loci"}}),
       {},
       "p.txt",
       at(16, e::loci, messages::minus_one_first),
       1},
      {"negative rate",
       file_with({{16, "2 loci\n-0.5 x"}}),
       {},
       "p.txt",
       at(17, e::recombination(0), messages::negative_rate("-0.5")),
       1},
      // Settings the run could never carry out.
      {"retry",
       file_with({{22, "2 retry"}}),
       {},
       "p.txt",
       "p.txt, line 22 (retry): retry must be less than the number of demes (2), found 2; no "
       "attempt could ever be accepted",
       1},
      {"offspring model",
       file_with({{21, "z offspring"}}),
       {},
       "p.txt",
       at(21, e::offspringmodel, messages::unknown_offspring_model('z')),
       1},
      {"encounter rate",
       file_with({{21, "e offspring"}}),
       {},
       "p.txt",
       at(21, e::offspringmodel, messages::encounter_rate_not_positive(1, 8, "0")),
       1},
      {"conditioned needs p or x", file_with({{21, "g offspring"}, {23, cond}}), condition_file,
       "p.txt", at(23, e::target, messages::conditioned_needs_p_or_x('g')), 1},
      {"target line",
       file_with({{23, "10"}}),
       {},
       "p.txt",
       at(23, e::target, messages::target_line_needs_word),
       1},
      {"mutation rate",
       file_with({{18, "1 mutation rate"}}),
       {},
       "p.txt",
       "p.txt, line 18 (mutation rate): the mutation rate must be at least 0 and below 1, found 1",
       1},
      {"step probability",
       file_with({{20, "0 step"}}),
       {},
       "p.txt",
       "p.txt, line 20 (step probability): the step probability of model 's' must lie strictly "
       "between 0 and 1, found 0",
       1},
      {"matrix entry negative",
       file_with({{17, "k model\n2 alleles\n-  -0.1 / 0.2 - / x"}}),
       {},
       "p.txt",
       "p.txt, line 19 (mutation matrix): entry (1, 2) of the mutation matrix must not be "
       "negative, "
       "found -0.1",
       1},
      {"matrix row sum",
       file_with({{17, "k model\n2 alleles\n-  1 / 0.2 - / x"}}),
       {},
       "p.txt",
       "p.txt, line 19 (mutation matrix): the entries off the diagonal of row 1 of the mutation "
       "matrix must sum to less than 1, found 1",
       1},
      {"JSFS demes",
       file_with({{5, "3 demes"},
                  {6, "100 20 20 capacities"},
                  {10, "- 0.1 0.1 / 0 - 0 / 0 0 - / x"},
                  {14, "2 2 2 samples"},
                  {17, "j model"}}),
       {},
       "p.txt",
       "The mutation model 'j' (JSFS) works only for 2 demes!",
       1},
      {"JSFS retry",
       file_with({{17, "j model"}, {18, "0.01 JSFS value"}, {19, "", true}, {20, "", true}}),
       {},
       "p.txt",
       "The mutation model 'j' (JSFS) works only if retry is 1!",
       1},
      // The condition file, checked at start-up.
      {"condition file missing",
       file_with({{23, "2 nocond.txt target"}}),
       {},
       "p.txt",
       at(23, e::target,
          messages::cannot_open_condition_file("nocond.txt", "No such file or directory")),
       2},
      {"condition file '#'",
       file_with({{23, "2  # target"}}),
       {},
       "p.txt",
       at(23, e::target, messages::cannot_open_condition_file("#", "No such file or directory")),
       2},
      {"condition file short", file_with({{23, cond}}), short_condition_file, "p.txt",
       "p.txt, line 23 (target state): the condition file 'cond.txt' must hold 2 x 2 numbers (the "
       "transition matrix up to the target state), but its number 4 is missing or not a number",
       1},
      // Input read from devices, and base names the run cannot use.
      {"not a parameter file",
       "",
       {},
       "/dev/zero",
       messages::not_a_parameter_file("/dev/zero", "64 MiB"),
       1},
      {"not a seed file",
       file_with({{2, "f /dev/zero seed"}}),
       {},
       "p.txt",
       at(2, e::seed, messages::not_a_seed_file("/dev/zero", "64 MiB")),
       1},
      {"not a condition file",
       file_with({{23, "2 /dev/zero target state"}}),
       {},
       "p.txt",
       at(23, e::target, messages::not_a_condition_file("/dev/zero", "64 MiB")),
       1},
      {"control character in the base name",
       file_with({{3, "a\x01 base"}}),
       {},
       "p.txt",
       at(3, e::basename, messages::control_character_in_basename(1, 2)),
       1},
      {"base name not UTF-8",
       file_with({{3, "caf\xe9 base"}}),
       {},
       "p.txt",
       at(3, e::basename, messages::basename_not_utf8(0xe9, 4)),
       1},
      {"result file is an input", file_with({{3, "p base"}}),
       [](const std::filesystem::path& folder) {
         // A relative link target is resolved from the folder that holds the link, so p_Gfile.txt
         // leads to the p.txt beside it. The two names differ, and only a check that follows links
         // can tell that this result file is the parameter file.
         std::filesystem::create_symlink("p.txt", folder / "p_Gfile.txt");
       },
       "p.txt",
       at(3, e::basename, messages::result_is_input("p_Gfile.txt", "parameter file", "p.txt")), 1},
      {"cannot create the lock",
       file_with({{3, "nofolder/cat base"}}),
       {},
       "p.txt",
       "Cannot create the lock file nofolder/cat.tarnwick-lock: No such file or directory",
       4},
      {"cannot create a result file", file_with({}),
       [](const std::filesystem::path& folder) {
         std::filesystem::create_directories(folder / "cat_Dfile.txt");
       },
       "p.txt", "Cannot create the result file cat_Dfile.txt: Is a directory", 4},
      // During the run, after the lock was taken and the temporary files created.
      {"write failed", file_with({{3, "full base"}}),
       [](const std::filesystem::path& folder) {
         // On Linux /dev/full can be opened but every write to it fails with "No space left on
         // device". The link therefore lets the run get past creating its files and fail only when
         // output is written, which is why stopped0 follows the message.
         std::filesystem::create_symlink("/dev/full", folder / "full_output.txt");
       },
       "p.txt",
       "Writing the result file full_output.txt failed: No space left on device" + stopped0, 4},
      {"attempt bound",
       file_with({{11, "10 & 0.0000001 x propagules"}, {22, "1 retry"}}),
       {},
       "--max-attempts 20 p.txt",
       "Allee set 1, replicate 2: no attempt was accepted in 20 attempts (the bound): deme 1 was "
       "founded in 0 of 20 attempts; at most 1 deme could supply the full sample, more than 1 are "
       "needed; raise the bound with --max-attempts N, or change the settings (run stopped; 1 "
       "replicates are complete in the result files)",
       3},
      {"generation bound",
       file_with({{23, "500 # target state"}}),
       {},
       "--max-generations 40 p.txt",
       "Allee set 1, replicate 1, attempt 1: deme 1 neither reached the target state 500 nor "
       "died out in 40 generations (the bound); its size is 12; raise the bound with "
       "--max-generations N" +
           stopped0,
       3},
      {"bad bound option",
       file_with({}),
       {},
       "--max-attempts 0 p.txt",
       "--max-attempts needs a whole number from 1 to 2147483647, found '0'",
       1},
      {"chain bound", file_with({{11, "1 x propagules"}, {23, cond}}),
       [](const std::filesystem::path& folder) {
         // Row 1 gives size 1 the probability 1, so the chain can never get to the target 2 and
         // only the bound of 50 steps ends it. The file has its full four numbers and passes the
         // check at start-up.
         std::ofstream(folder / "cond.txt") << "1 0\n0 1\n";  // size 1 stays 1
       },
       "--max-generations 50 p.txt",
       "conditioned run, replicate 1: the chain did not reach the target state 2 in 50 steps (the "
       "bound); its size is 1; raise the bound with --max-generations N, or check the condition "
       "file" +
           stopped0,
       3},
      {"conditioned without founder", file_with({{11, "0.0001 x"}, {23, cond}}), condition_file,
       "p.txt",
       "conditioned run, replicate 1: the founder size of deme 1 is 0, so its growth chain cannot "
       "start; use a larger propagule value" +
           stopped0,
       3},
      {"forward run stopped",
       file_with({{7, "1e9 growth rate"}}),
       {},
       "p.txt",
       "stopped in generation 2, deme 1: growth factor lambda = inf of offspring model 'p' is not "
       "a "
       "finite number at N = 13, K = 20, lambda = inf" +
           stopped0,
       3},
  };
}

// Runs the real program once per row, each in a folder of its own. The checks are EXPECT and carry
// the row's name, so one wrong message does not hide the rows after it.
TEST(MessageCatalogue, EveryEntryAParameterFileCanReachGivesItsLineAndStatus) {
  const testing::scratch scratch;
  int n = 0;
  for (const auto& c : program_cases()) {
    // Numbered folders stay distinct even if two rows had the same name. Most rows share the base
    // name cat, so in a common folder the lock, the results or the extra files of one case could
    // change the outcome of the next.
    const auto folder = scratch / std::to_string(n++);
    std::filesystem::create_directories(folder);
    // The stream is a temporary that is closed at the end of the statement, so the text is on disk
    // before the program starts. Keeping it in a named variable without closing it could let the
    // program read an incomplete file.
    if (!c.text.empty()) std::ofstream(folder / "p.txt") << c.text;
    if (c.setup) c.setup(folder);
    const run_result r = tarnwick_in(folder, c.arguments);
    EXPECT_EQ(r.status, c.status) << c.name;
    // Compares the whole of standard error, so a second message or a progress line fails the case
    // as much as a wrong word. Rows leave out the final line end, which is added here once for all
    // of them.
    EXPECT_EQ(r.err, c.message + "\n") << c.name;
    // Holds for the rows that run to the end as well: messages and warnings belong on standard
    // error, and a plain run prints nothing on standard output.
    EXPECT_EQ(r.out, "") << c.name;
  }
}

// Entries no parameter file the reader accepts can reach, provoked through
// run control with a parameter set built in code.
TEST(MessageCatalogue, EntriesBehindTheReaderComeThroughRunControl) {
  const testing::scratch scratch;
  // Like entry_case, but the input is a change to a valid parameter set in memory instead of a
  // file. No reader is involved, so these messages name no file and no line.
  struct row {
    std::string name;
    std::function<void(parameters&)> change;
    std::string message;
    int status;
  };
  // Clearing the list leaves propagule() with no value to return. The error arises inside the
  // first replicate, so the expected text carries stopped0 after the internal error, and the
  // status 70 sets it apart from refused input and ordinary stops.
  const std::vector<row> rows = {
      {"internal error", [](parameters& p) { p.propagules.clear(); },
       "internal error: parameters::propagule: no propagule value" + stopped0, 70},
  };
  for (const auto& r : rows) {
    // A fresh set for each row keeps one row's change from reaching the next. The base name is a
    // path inside the scratch folder because run() works in the test's own process, whose current
    // folder is not the scratch folder.
    parameters p = testing::small_parameters((scratch / "base").string());
    r.change(p);
    engine rng(p.seed);
    // run() is handed its streams, so the messages can be collected in memory; nothing has to be
    // captured from the test process itself.
    std::ostringstream out, err;
    run_setup setup;
    setup.version = "test";
    // The failure has to come back as a status. An exception that escaped from run() would end
    // this test before the message could be compared.
    EXPECT_EQ(run(p, switches{}, rng, setup, out, err), r.status) << r.name;
    EXPECT_EQ(err.str(), r.message + "\n") << r.name;
  }
}

// A base name another run holds, here this very process through its own lock.
TEST(MessageCatalogue, ABaseNameInUseNamesItsHolder) {
  const testing::scratch scratch;
  const parameters p = testing::small_parameters((scratch / "base").string());
  // Must be taken before run() and last until after it, so it needs a name: an unnamed temporary
  // would be gone at the end of its statement. It uses the same p.basename as the run. Since both
  // sides are one process, the test also requires a lock that conflicts within a process, which
  // POSIX record locks taken with fcntl do not.
  const base_lock held(p.basename);
  engine rng(p.seed);
  std::ostringstream out, err;
  run_setup setup;
  setup.version = "test";
  EXPECT_EQ(run(p, switches{}, rng, setup, out, err), exit_status::write_failed);
  // The holder is this test's own process, as run() is called directly and not through the
  // program, so getpid() gives the expected number. No stopped0 follows, because the refusal comes
  // before any replicate.
  EXPECT_EQ(err.str(), file_messages::base_in_use(
                           p.basename, file_messages::holder_process(getpid())) +
                           "\n");
  EXPECT_EQ(std::filesystem::directory_iterator(scratch.path())->path().filename(),
            "base.tarnwick-lock");  // nothing else was made
}

}  // namespace
}  // namespace tarnwick
