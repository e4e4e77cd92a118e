// Every message of the parameter reader and of the checks on the parameter
// set, in one place, so the README's catalogue, the tests and the code share
// one text.
//
// A reader message is one line: "<file>, line <n> (<entry>): <detail>", where
// the entry is named in the user's words (the names below) and the detail says
// what was expected and what was found.
#pragma once

#include <cstddef>
#include <string>

namespace tarnwick::messages {

// reason: the system's words (no such file, permission denied, is a folder).
inline std::string cannot_open_parameter_file(const std::string& filename,
                                              const std::string& reason) {
  // Carries no line or entry, as nothing has been read yet; read_parameter_file throws it with the
  // cannot_open status.
  return "An error occurred when opening the file " + filename + ": " + reason;
}
// Input read from a pipe, a FIFO or a device that gives more than `limit`.
inline std::string not_a_parameter_file(const std::string& filename, const std::string& limit) {
  return filename + ": not a parameter file (more than " + limit +
         " from a pipe or device); a parameter file is short text";
}
// Thrown by read_mutation as it stands, without at_entry, so the user sees neither file nor line.
inline const std::string jsfs_needs_two_demes =
    "The mutation model 'j' (JSFS) works only for 2 demes!";
// Thrown for a retry of 0. A retry of 2 or more is caught by retry_not_below_demes instead,
// because model 'j' has already forced 2 demes, which leaves 1 as the one value accepted.
inline const std::string jsfs_needs_retry =
    "The mutation model 'j' (JSFS) works only if retry is 1!";

// Entries of the parameter file in the user's words.
namespace entry {
// These texts are also lookup keys: the reader stores each with its line in entrylines, and
// line_of returns the first entry whose text is equal. Two entries sharing a text would make a
// message point at the wrong line.
inline const std::string seed = "seed";
inline const std::string basename = "file name base";
inline const std::string replicates = "number of replicates";
inline const std::string demes = "number of demes";
inline const std::string capacities = "carrying capacities";
inline const std::string growthrate = "growth rate";
inline const std::string alleesets = "Allee effect parameters";
inline const std::string extinction = "extinction probability";
inline const std::string migration = "migration probabilities";
inline const std::string propagules = "propagule values";
inline const std::string multiplemigrations = "multiple migrations allowed";
inline const std::string generations = "number of generations";
inline const std::string samplesizes = "sample sizes";
inline const std::string chromosomes = "number of chromosomes";
inline const std::string loci = "numbers of loci";
// Chromosomes count from 0 here, since the reader passes its loop index, while list values and
// matrix rows in messages count from 1.
inline std::string recombination(int chromosome) {
  return "recombination rates on chromosome " + std::to_string(chromosome);
}
inline const std::string mutationmodel = "mutation model";
inline const std::string alleles = "number of alleles";
inline const std::string mutationmatrix = "mutation matrix";
inline const std::string jsfsvalue = "JSFS mutation value";
inline const std::string mutationrate = "mutation rate";
inline const std::string multistep = "multi-step probability";
inline const std::string stepprobability = "step probability";
inline const std::string offspringmodel = "offspring size distribution";
inline const std::string retry = "retry";
inline const std::string target = "target state";
}  // namespace entry

// A message about the whole file rather than one entry.
inline std::string in_file(const std::string& source, const std::string& detail) {
  // For faults that belong to no single line, such as the CR line ends or the memory estimate.
  return source + ": " + detail;
}
inline const std::string cr_line_ends =
    "its lines end in a carriage return alone (CR, an old Mac format); save it with Unix (LF) or "
    "Windows (CR LF) line ends";

inline std::string at_entry(const std::string& source, int line, const std::string& entryname,
                            const std::string& detail) {
  return source + ", line " + std::to_string(line) + " (" + entryname + "): " + detail;
}

// What was found where a value was expected: the token in quotes, or the end.
inline std::string quoted(const std::string& token) { return "'" + token + "'"; }
// Left without quotes, so that it cannot be mistaken for a word found in the file.
inline const std::string end_of_file = "the end of the file";

// Kinds of value, as named in "expected ...".
inline const std::string a_whole_number = "a whole number";
inline const std::string a_number = "a number";
inline const std::string zero_or_one = "0 or 1";
inline const std::string a_letter = "a letter";
inline const std::string a_word = "a word";
// The upper end is 2^32 - 1, the largest std::uint32_t. The reader tests seeds against 0xFFFFFFFF
// on its own, so the two must change together. The text also ends the sentence of no_seed_in_file.
inline const std::string a_seed = "a whole number from 0 to 4294967295";

// "value 2 of 3" for entries holding several values.
inline std::string value_of(int k, int n) {
  // k counts from 1, so callers add 1 to their index: index 1 in a list of 3 gives "value 2 of 3".
  return "value " + std::to_string(k) + " of " + std::to_string(n);
}

// `found` goes in as it comes: the caller quotes a token first, or passes end_of_file bare.
inline std::string expected(const std::string& kind, const std::string& found) {
  return "expected " + kind + ", found " + found;
}
// Taken when the place of the value is known; an empty `where` would leave "()" in the text, so
// the reader then uses the form with two arguments.
inline std::string expected(const std::string& kind, const std::string& where,
                            const std::string& found) {
  return "expected " + kind + " (" + where + "), found " + found;
}
// A whole number beyond what the entry can hold: the range it may take.
inline std::string out_of_range(const std::string& token, long long least, long long most) {
  // The range shown is the entry's, but the reader raises this only when the number does not fit
  // an int. For the number of replicates, 3000000000 gives "from 0 to 2147483647", while -5 fits
  // and is refused by not_negative.
  return "the number " + quoted(token) + " is out of range (from " + std::to_string(least) +
         " to " + std::to_string(most) + ")";
}
inline std::string real_out_of_range(const std::string& token) {
  // Reached when the token is a well-formed decimal number and yet fails to parse, as 1e400 does;
  // a token of another form gets the "expected a number" message.
  return "the number " + quoted(token) + " is out of range (beyond what a double can hold)";
}

// A value glued to a character that would make it a different number.
inline std::string glued_whole(const std::string& token) {
  // Chosen when the digits are followed by '.', ',', 'e' or 'E', which suggest a real number was
  // meant. Another character glued to them leads to glued_number.
  return "expected a whole number, found " + quoted(token) +
         "; only its leading digits would be read: write a whole number, followed by a blank "
         "or the line end";
}
inline std::string glued_number(const std::string& token, const std::string& read) {
  // `token` is the whole word and `read` the part the parser took: for "12abc" they are "12abc"
  // and "12".
  return "found " + quoted(token) + ": a number ends at a blank or the line end, so only " +
         quoted(read) +
         " would be read; put a blank after the number (a comment starts after "
         "a blank)";
}
inline std::string decimal_comma(const std::string& token) {
  return "found " + quoted(token) +
         ": a decimal comma would end the number at the comma; write the decimal point ('.')";
}
inline std::string glued_list(const std::string& token, char skipped) {
  // In "0.1|0.5" the '|' is the one character skipped after 0.1, so the '0' of 0.5 would be taken
  // as the separator and, being neither '|' nor '&', would end the list.
  const std::string c(1, skipped);
  return "found " + quoted(token) +
         ": exactly one character after each list value is skipped, "
         "here the '" +
         c + "', so the list would end early; put a blank before '" + c + "' (for example '0.1 " +
         c + "0.5')";
}

// Extra values: a number where the entry's values have ended.
inline std::string extra_number(const std::string& word, int values) {
  // The parentheses keep the three-way choice together, since + binds tighter than ?:. A count of
  // 0 occurs with seed mode 't', with no chromosomes, and with a matrix of one allele, which has
  // no entry off the diagonal.
  return "the number " + quoted(word) +
         (values == 0   ? std::string(" on this line, which takes no value here,")
          : values == 1 ? std::string(" after the value of this entry")
                        : " after the " + std::to_string(values) + " values of this entry") +
         " is not read (the rest of the line is a comment); remove it, or check "
         "the values before it";
}
inline std::string warning(const std::string& message) { return "warning: " + message; }
// Starts with a blank because it is appended directly to a finished message. Under strict the text
// thrown is the one without the word "warning: ".
inline const std::string strict_refusal = " (refused under --strict)";

inline const std::string no_loci =
    "a chromosome must hold at least 1 locus when a sample is taken, found 0; leave the "
    "chromosome out (fewer chromosomes) instead";

// Settings under which no attempt could ever be accepted.
inline std::string deme_never_supplies(int deme, int sample, const std::string& why) {
  // `why` continues the sentence, so it must begin with a verb, as in "deme 2 (sample 30) is never
  // founded: the run has 0 generations".
  return "deme " + std::to_string(deme) + " (sample " + std::to_string(sample) + ") " + why;
}
inline std::string source_below_sample(int size) {
  return "has a constant size of " + std::to_string(size) + ", below its sample";
}
inline const std::string deme_unreachable =
    "is reached from deme 0 by no chain of positive migration probabilities";
inline const std::string no_generation = "is never founded: the run has 0 generations";
inline std::string no_migrant(int replicate) {
  return "is never founded in replicate " + std::to_string(replicate) +
         ": its propagule value is 0, so no migrant ever leaves a deme";
}
inline std::string supply_impossible(int able, int retry, const std::string& reasons) {
  // "More than" is strict: with retry 1 two demes must supply their samples, so `able` of 1 is
  // already too few. Only a retry of 1 takes the singular; 0 reads "0 demes".
  return "an attempt is accepted only when more than " + std::to_string(retry) +
         (retry == 1 ? " deme" : " demes") + " can supply the full sample, but at most " +
         std::to_string(able) + " ever can: " + reasons +
         "; no attempt could ever be accepted (lower retry, or change the settings named)";
}
inline std::string target_impossible(int target, const std::string& why) {
  // `why` follows "it" and so must begin with a verb too.
  return "deme 1 must reach " + std::to_string(target) + " individuals, but it " + why +
         "; no attempt could ever be accepted";
}
inline std::string too_many_columns(long long columns, long long bound, const std::string& what) {
  return "the output row would have " + std::to_string(columns) + " columns (" + what +
         "), but at most " + std::to_string(bound) +
         " (the largest this program accepts) are allowed";
}

inline std::string memory_beyond_machine(const std::string& estimate, const std::string& machine,
                                         const std::string& largest, const std::string& its) {
  // Four strings of the same type, easily swapped: the total, the machine's memory, the name of
  // the largest part, and that part's own size. refuse_beyond_memory has already turned the sizes
  // into text with units.
  return "one replicate would need about " + estimate +
         " of memory at its peak, more than this "
         "machine has (" +
         machine + "); most of it is " + largest + " (" + its +
         "); see the estimate of --check, or run with --no-memory-check";
}

// Probabilities.
inline std::string not_a_probability(const std::string& what, const std::string& value) {
  // `what` is the subject and opens the detail, article included. `value` is a string so that the
  // reader can pass the characters as the user wrote them instead of a reprinted double.
  return what + " must lie from 0 to 1 (a probability), found " + value;
}
inline std::string migration_not_a_probability(int row, int column, const std::string& value) {
  return "entry (" + std::to_string(row) + ", " + std::to_string(column) +
         ") of the migration matrix must lie from 0 to 1 (a probability), found " + value;
}
inline std::string step_probability_too_small(const std::string& value) {
  // A value such as 1e-17 lies above 0 and so passes the range check, but 1 - 1e-17 is exactly 1
  // in a double. Its logarithm is then 0, and a geometric step size cannot be drawn from it.
  return "the step probability of model 's' is so small that 1 minus it rounds to 1 (no step "
         "size could be drawn), found " +
         value;
}

// Value checks.
inline std::string not_negative(const std::string& what, const std::string& value) {
  // count() uses this in place of at_least when the lower bound is 0.
  return what + " must not be negative, found " + value;
}
inline std::string at_least(const std::string& what, long long bound, const std::string& value) {
  return what + " must be at least " + std::to_string(bound) + ", found " + value;
}
// Bounds of the program itself, far above any real run.
inline std::string at_most(const std::string& what, long long bound, const std::string& value) {
  return what + " must be at most " + std::to_string(bound) +
         " (the largest this program accepts), found " + value;
}
inline std::string too_many_loci(long long total, long long bound) {
  // Each chromosome may keep within its own bound while the sum does not, hence a separate check
  // on a total added up as long long.
  return "the chromosomes hold " + std::to_string(total) + " loci in all, but at most " +
         std::to_string(bound) + " (the largest this program accepts) are allowed";
}

// Seed.
inline std::string bad_seedmode(char mode) {
  return "the seed mode must be 'n' (a seed follows), 't' (seed from the clock) or 'f' (a seed "
         "file follows), found " +
         quoted(std::string(1, mode));
}
inline std::string cannot_open_seed_file(const std::string& filename, const std::string& reason) {
  return "cannot open the seed file " + quoted(filename) + ": " + reason;
}
inline std::string not_a_seed_file(const std::string& filename, const std::string& limit) {
  return "the seed file " + quoted(filename) + " is not a seed file (more than " + limit +
         " from a pipe or device)";
}
inline std::string no_seed_in_file(const std::string& filename) {
  // Covers an empty file, a word, a negative number and one that is too large. Only the first
  // number counts, so a file starting with "17 abc" gives the seed 17.
  return "the seed file " + quoted(filename) + " does not begin with " + a_seed;
}

// Lines that end too early.
inline const std::string list_ends_early =
    "the line ends right after the last value, so the next line would be read as part of this "
    "entry; put a comment after the values on this line";
inline std::string list_breaks_line(char separator) {
  return "the line ends after the separator '" + std::string(1, separator) +
         "'; a list stands on one line, with a comment after its last value";
}
inline std::string matrix_ends_early(int row, int column) {
  // The widths repeat those coded in the reader's matrix(): 2 for the first migration entry, 3
  // elsewhere and after a row. When the line ends in the characters after row 1, the position
  // named is row 2, column 1, where reading would have gone on.
  return "the line ends inside the matrix (row " + std::to_string(row) + ", column " +
         std::to_string(column) +
         "); the whole matrix stands on one line, with a placeholder of 2 characters ('- ') for "
         "the first diagonal entry of the migration matrix and 3 (' - ') for every other one, "
         "and 3 characters (' / ') after each row";
}
inline const std::string matrix_needs_comment =
    "the line ends less than three characters after the last entry of the matrix, so the next "
    "line would be lost; put ' / ' and a comment after the matrix";
inline std::string recombination_line_short(int needed, int found) {
  // `needed` is the number of loci less one, so 5 loci need 4 rates; `found` counts the rates read
  // before the line ended.
  return "this chromosome needs " + std::to_string(needed) +
         " recombination rates (or a first rate followed by -1) on its line, found " +
         std::to_string(found);
}

// List and -1 forms.
inline const std::string allee_set_too_long =
    "an Allee set holds at most three values separated by '|'; start the next set with '&'";
// Shared by the loci and the recombination rates. With 4 chromosomes "3 -1" stands for 3 3 3 3; in
// first place there is no value to repeat.
inline const std::string minus_one_first =
    "-1 repeats the first value of the line, so it cannot stand in the first place";
inline std::string negative_rate(const std::string& value) {
  // The reader tests for -1 first, so this is met by other negative values such as -0.5.
  return "a recombination rate must not be negative (only -1, after a first rate, is allowed), "
         "found " +
         value;
}

// Cross-entry checks.
inline std::string retry_not_below_demes(int retry, int demes) {
  // Acceptance needs more than `retry` demes: with 2 demes and retry 2 it would take 3.
  return "retry must be less than the number of demes (" + std::to_string(demes) + "), found " +
         std::to_string(retry) + "; no attempt could ever be accepted";
}
inline std::string unknown_offspring_model(char model) {
  // The letters must match offspring_letters in the reader, which makes the test; without a
  // sample, an unknown letter is let through.
  return "unknown offspring size distribution " + quoted(std::string(1, model)) +
         "; a sample is taken, so it must be one of x p g q t e i f b c d h n m";
}
inline std::string encounter_rate_not_positive(int set, int line, const std::string& value) {
  // Names the line of the Allee sets itself, because the prefix from at_entry gives the line of
  // the offspring model, where the conflict is noticed.
  return "model 'e' needs an encounter rate c (the third Allee effect parameter) above 0, but "
         "Allee set " +
         std::to_string(set) + " (line " + std::to_string(line) + ") has c = " + value;
}
inline std::string conditioned_needs_p_or_x(char model) {
  return "a conditioned run records no families, so a sample can be traced only under the "
         "offspring size distributions 'p' and 'x', found " +
         quoted(std::string(1, model));
}
inline const std::string target_line_needs_word =
    "a target state of 1 or more must be followed on its line by one blank and '#' (no "
    "condition file) or by the name of the condition file";

// Mutation settings.
inline std::string mutation_rate_range(const std::string& value) {
  return "the mutation rate must be at least 0 and below 1, found " + value;
}
inline std::string step_probability_range(const std::string& value) {
  return "the step probability of model 's' must lie strictly between 0 and 1, found " + value;
}
inline std::string matrix_entry_negative(int row, int column, const std::string& value) {
  // The matrix is checked after it has been read whole, so `value` is the stored number printed
  // again and may differ from what the user typed.
  return "entry (" + std::to_string(row) + ", " + std::to_string(column) +
         ") of the mutation matrix must not be negative, found " + value;
}
inline std::string matrix_row_sum(int row, const std::string& sum) {
  // The reader fills the diagonal with 1 minus this sum, so a sum of 1 or more would leave zero or
  // less there. The sum is printed with the stream's default six digits: 1.0000001 shows as 1.
  return "the entries off the diagonal of row " + std::to_string(row) +
         " of the mutation matrix must sum to less than 1, found " + sum;
}

// Condition file (read once, at start-up).
inline std::string cannot_open_condition_file(const std::string& filename,
                                              const std::string& reason) {
  std::string m = "cannot open the condition file " + quoted(filename) + ": " + reason;
  // With two blanks, as in "10  # note", the reader skips only one, sees no '#' next, and takes
  // "#" as the file's name; the extra hint explains that failure.
  if (!filename.empty() && filename[0] == '#')
    m += "; to name no condition file, put exactly one blank between the target state and '#'";
  return m;
}
inline std::string condition_file_short(const std::string& filename, int targetstate,
                                        long long found) {
  // `found` counts the numbers before the gap. For target state 10 the file needs 100, and with 57
  // found the message names number 58.
  return "the condition file " + quoted(filename) + " must hold " + std::to_string(targetstate) +
         " x " + std::to_string(targetstate) +
         " numbers (the transition matrix up to the target state), but its number " +
         std::to_string(found + 1) + " is missing or not a number";
}
inline std::string not_a_condition_file(const std::string& filename, const std::string& limit) {
  return "the condition file " + quoted(filename) + " is not a condition file (more than " + limit +
         " from a pipe or device)";
}

// The base name and the files it names.
inline std::string control_character_in_basename(unsigned char c, std::size_t position) {
  // Each half of the byte picks one hex digit: 0x1b gives hex[1] and hex[11], "1b". The
  // std::string around the first literal is needed, since a literal plus a char would move a
  // pointer instead of joining text.
  const char* const hex = "0123456789abcdef";
  return std::string("the base name holds a control character (byte 0x") + hex[c >> 4] +
         hex[c & 15] + " at character " + std::to_string(position) +
         "); use printable characters only";
}
// The result files' names go into the run record and the JSON, which are UTF-8.
inline std::string basename_not_utf8(unsigned char c, std::size_t position) {
  const char* const hex = "0123456789abcdef";
  return std::string("the base name is not valid UTF-8 (byte 0x") + hex[c >> 4] + hex[c & 15] +
         " at byte " + std::to_string(position) +
         " is no part of a UTF-8 character); save the parameter file as UTF-8 or use ASCII "
         "characters";
}
inline const std::string the_parameter_file = "parameter file";
inline const std::string the_seed_file = "seed file";
inline const std::string the_condition_file = "condition file";
// kind: one of the three above.
inline std::string result_is_input(const std::string& resultname, const std::string& kind,
                                   const std::string& inputname) {
  // `kind` follows "the", so it is a bare noun without an article.
  return "the result file " + quoted(resultname) + " would overwrite the " + kind + " " +
         quoted(inputname) + "; choose another base name";
}

// The options that choose the statistics (--statistics, --missing-like).
inline std::string bad_statistics(const std::string& value) {
  // An empty value reads "found nothing", as a pair of empty quotes would be easy to overlook.
  return "--statistics needs the name of a set of statistics columns, standard or study, found " +
         (value.empty() ? std::string("nothing") : "'" + value + "'");
}

inline const std::string missing_like_needs_file =
    "--missing-like needs a Genepop file whose missing genotypes the samples are to share";

}  // namespace tarnwick::messages
