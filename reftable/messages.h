// Messages of the table modes (prior file, table, row, observed data), in one
// place like those of the parameter reader. Each is one line on standard error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

namespace tarnwick::reftable::messages {

// The user's text as a message quotes it: at most 80 bytes, then "...", so a
// line of megabytes does not fill the terminal.
inline std::string shown(const std::string& text) {
  // The limit counts bytes, not characters, and leaves out the three dots, so a shortened text
  // takes up to 83 bytes.
  constexpr std::size_t most = 80;
  if (text.size() <= most) return text;
  std::size_t cut = most;
  // text[cut] is the first byte to be dropped. If it is a continuation byte (binary 10xxxxxx), the
  // cut would split a character, so it moves back to the lead byte. With a two-byte character at
  // positions 79 and 80, cut goes from 80 to 79 and the character is left out whole.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
    --cut;  // a whole UTF-8 character
  return text.substr(0, cut) + "...";
}
inline std::string at_line(const std::string& source, int line, const std::string& detail) {
  return source + ", line " + std::to_string(line) + ": " + detail;
}
inline std::string cannot_open(const std::string& what, const std::string& filename) {
  return "cannot open the " + what + " " + filename;
}
// reason: the system's words, or is_a_folder.
inline std::string cannot_open(const std::string& what, const std::string& filename,
                               const std::string& reason) {
  // Extends the form without a reason, so the two messages keep the same beginning.
  return cannot_open(what, filename) + ": " + reason;
}
// Stands in the place of the system's reason when the reader reports EISDIR, and so is worded to
// follow a colon.
inline const std::string is_a_folder = "it is a folder";
// The limit arrives as ready text and is not converted here.
inline std::string not_an_input_file(const std::string& what, const std::string& filename,
                                     const std::string& limit) {
  return filename + ": not a " + what + " (more than " + limit + " from a pipe or device)";
}
// This name and the next are put into the middle of other messages, as in "cannot open the prior
// file F", hence no article and no full stop.
inline const std::string prior_file = "prior file";
inline const std::string genepop_file = "Genepop file";
inline const std::string inputs_out_of_memory =
    "out of memory while the input files were read and checked; a prior file, a template and a "
    "Genepop file are short text";

// The adjacent literals join into one line, so each piece but the last must end with a blank or
// two options would run together. Square brackets mark what may be left out. The three usage texts
// after this one follow the same form.
inline const std::string table_usage =
    "Use: ./Tarnwick --table PRIORS TEMPLATE --simulations N --seed S [--first I] [--threads T] "
    "[--output FILE [--resume]] [--max-attempts N] [--max-generations N] [--allstats] [--pwfst] "
    "[--strict] [--no-memory-check] [--statistics study] [--missing-like FILE.gen]";
inline const std::string table_rows_usage =
    "Use: ./Tarnwick --table-rows FILE PRIORS TEMPLATE --seed S [--first I] [--threads T] "
    "[--output FILE] [--max-attempts N] [--max-generations N] [--allstats] [--pwfst] [--strict] "
    "[--no-memory-check]";
inline const std::string resume_without_output =
    "--resume goes on with the table file named by --output; a table on standard output cannot "
    "be resumed";
inline const std::string table_row_usage =
    "Use: ./Tarnwick --table-row I PRIORS TEMPLATE --seed S [--allstats] [--pwfst] [--strict]";
inline const std::string observed_usage =
    "Use: ./Tarnwick --observed TEMPLATE FILE.gen [--repeat-unit k] [--output FILE] [--allstats] "
    "[--pwfst] [--strict] [--statistics study]";

inline std::string bad_option_value(const std::string& option, const std::string& what,
                                    const std::string& found) {
  // With the option --threads, the description "a whole number" and the input x this reads:
  // --threads needs a whole number, found 'x'. The found text is quoted in full.
  return option + " needs " + what + ", found '" + found + "'";
}
inline const std::string study_needs_genotypes =
    "the study statistics need genotypes, and mutation model 'j' computes an expected spectrum";
inline const std::string missing_like_observed =
    "--missing-like masks simulated samples; --observed uses the Genepop file's own missing "
    "genotypes";
inline std::string switch_without_effect(const std::string& option) {
  // The text starts with the option's name as given, so one message serves any switch that changes
  // nothing in these modes.
  return option +
         " has no effect here: a table and an observed row write no result file; only "
         "--allstats, --pwfst and their --no- forms change their columns";
}
inline std::string template_refused(const std::string& templ, const std::string& why) {
  return "the template " + templ + " cannot make table simulations: " + why;
}
// detail: the template reader's own message.
inline std::string model_template(const std::string& model, const std::string& detail) {
  // Puts the model's name before the reader's own message, since with several models that message
  // alone need not tell which template is meant.
  return "the template of model " + model + ": " + detail;
}
inline std::string derived_is_column(const std::string& name) {
  return "the derived value " + name +
         " would take the name of an output column of the table; choose another name";
}
inline std::string headers_differ(const std::string& a, const std::string& b) {
  return "the templates of models " + a + " and " + b +
         " give different output columns; the models of one table must share them";
}
// The line and text describe only the last condition that failed; earlier draws may have failed at
// others.
inline std::string conditions_not_met(long long sim, int draws, int line, const std::string& text) {
  return "simulation " + std::to_string(sim) + ": the conditions were not met in " +
         std::to_string(draws) + " draws of the priors (last failed: line " + std::to_string(line) +
         ", " + text + "); loosen the priors or the conditions";
}
// A stream writes up to six significant digits and no trailing zeros: 0.1 stays 0.1, where
// std::to_string would give 0.100000, and 1234567 becomes 1.23457e+06. The text is therefore for
// reading and does not always give back the exact value.
inline std::string number_text(double v) {
  std::ostringstream out;
  out << v;
  return out.str();
}
inline std::string propagule_straddles(const std::string& key, const std::string& prior) {
  return "the prior of " + key + " (" + prior +
         ") gives values below 1 and from 1 on, where a propagule value switches from a "
         "proportion of the sending deme to a fixed number of migrants; keep it on one side of 1";
}
// Like at_line, but with the simulation's id after the line, because the same prior line can
// succeed in one simulation and fail in another.
inline std::string draw_failed(const std::string& source, long long sim, int line,
                               const std::string& detail) {
  return source + ", line " + std::to_string(line) + ", simulation " + std::to_string(sim) + ": " +
         detail;
}
// The Genepop slips whose plain reading would name a far-off line.
inline std::string pop_line_with_comma(const std::string& line) {
  // The line comes from the user's file and can be of any length, so it passes through shown; the
  // next message does the same.
  return "'" + shown(line) +
         "' is not a Pop line: a Pop line is 'Pop' alone or followed by a blank and a name, "
         "without a comma (with it, the line is an individual labelled Pop)";
}
inline std::string individual_before_pop(const std::string& line) {
  return "'" + shown(line) +
         "' is an individual (a label, a comma, genotypes), but no Pop line stands before it; "
         "the lines above it are locus names: is the first Pop line missing?";
}
// Starts with a blank and stands in parentheses because it is meant to be added to the end of
// another message.
inline std::string table_stopped(long long rows) {
  return " (table stopped; " + std::to_string(rows) + " rows are complete)";
}
// Why a file cannot be resumed as this table (after "Cannot resume F: ").
inline std::string resume_other_head(int line, const std::string& found,
                                     const std::string& wanted) {
  // Both texts are quoted whole, without shown, so that a difference near the end of a long line
  // stays visible.
  return "its line " + std::to_string(line) + " is '" + found + "' where this table has '" +
         wanted + "'; resume with the same priors, templates, seed, switches and bounds";
}
inline std::string resume_after_end(long long line) {
  return "line " + std::to_string(line) + " follows the end line";
}
// Names both counts, the one written in the end line and the one found by counting, so the reader
// can see whether rows are lacking or in excess.
inline std::string resume_end_disagrees(long long line, std::uint64_t said, std::uint64_t rows) {
  return "its end line (line " + std::to_string(line) + ") counts " + std::to_string(said) +
         " rows, the file holds " + std::to_string(rows);
}
// Both ids are passed as text, so a cell that is no number at all can still be quoted.
inline std::string resume_wrong_id(long long line, const std::string& found,
                                   const std::string& wanted) {
  return "line " + std::to_string(line) + " has the sim_id '" + found + "' where " + wanted +
         " belongs (another --first?)";
}
inline std::string resume_wrong_width(long long line, std::size_t columns) {
  return "line " + std::to_string(line) + " does not have the header's " + std::to_string(columns) +
         " cells";
}
// Refers to the count asked for with --simulations; fewer rows than that are no case for this
// message.
inline std::string resume_more_rows(std::uint64_t count) {
  return "it holds more rows than the " + std::to_string(count) + " of --simulations";
}

inline std::string write_failed(const std::string& name) {
  return "cannot write the table to " + name;
}

}  // namespace tarnwick::reftable::messages
