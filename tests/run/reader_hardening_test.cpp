// The parameter reader against hostile or foreign input: Windows line ends
// and a missing final newline, the bounds on counts, and every input kept
// from fuzzing (tests/run/fixtures/fuzz/ and fuzz/seeds/), replayed here.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/error.h"
#include "fuzz/parameter_checks.h"
#include "parameters/parameter_reader.h"
#include "tests/run/run_support.h"

namespace tarnwick {
namespace {

using testing::read_file;

// Result of one read, kept so that a test can compare two reads. Accepted input leaves the message
// empty and the status 0; refused input leaves p at its defaults and fills both from the caught
// error.
struct outcome {
  bool accepted = false;
  parameters p;
  std::string echo;
  std::string message;
  int status = 0;
};

// Only the reader's own error type becomes a refusal here. An exception of another type passes
// through and fails the calling test, which is how a stray standard library exception shows up.
outcome read_text(const std::string& text) {
  outcome o;
  std::istringstream in(text);
  std::ostringstream echo;
  try {
    o.p = read_parameters(in, &echo, "params.txt");
    // Reached only when the reader returns, so a throw leaves accepted false.
    o.accepted = true;
  } catch (const error& e) {
    o.message = e.what();
    o.status = e.status();
  }
  // Copied after the try block so that a refused input also keeps whatever was echoed before the
  // error.
  o.echo = echo.str();
  return o;
}

// Uses EXPECT rather than ASSERT, so one run reports every differing field. A field missing from
// this list can differ between two reads without any test noticing.
void expect_same_parameters(const parameters& a, const parameters& b, const std::string& what) {
  EXPECT_EQ(a.seedmode, b.seedmode) << what;
  EXPECT_EQ(a.seed, b.seed) << what;
  EXPECT_EQ(a.basename, b.basename) << what;
  EXPECT_EQ(a.replicates, b.replicates) << what;
  EXPECT_EQ(a.capacities, b.capacities) << what;
  EXPECT_EQ(a.growthrate, b.growthrate) << what;
  EXPECT_EQ(a.alleesets, b.alleesets) << what;
  EXPECT_EQ(a.extinctionprob, b.extinctionprob) << what;
  EXPECT_EQ(a.migrationprobs, b.migrationprobs) << what;
  EXPECT_EQ(a.propagules, b.propagules) << what;
  EXPECT_EQ(a.multiplemigrations, b.multiplemigrations) << what;
  EXPECT_EQ(a.generations, b.generations) << what;
  EXPECT_EQ(a.samplesizes, b.samplesizes) << what;
  EXPECT_EQ(a.lociperchromosome, b.lociperchromosome) << what;
  EXPECT_EQ(a.recombinationrates, b.recombinationrates) << what;
  EXPECT_EQ(a.mutationmodel, b.mutationmodel) << what;
  EXPECT_EQ(a.mutationparams, b.mutationparams) << what;
  EXPECT_EQ(a.offspringmodel, b.offspringmodel) << what;
  EXPECT_EQ(a.retry, b.retry) << what;
  EXPECT_EQ(a.targetstate, b.targetstate) << what;
  EXPECT_EQ(a.conditionfile, b.conditionfile) << what;
  EXPECT_EQ(a.conditioned, b.conditioned) << what;
  EXPECT_EQ(a.entrylines, b.entrylines) << what;
}

// Expects text with LF ends only: "a\nb" becomes "a\r\nb", but an existing CR LF would turn into
// CR CR LF. A last line without a newline gets no CR.
std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Strips all trailing newlines, not just one, and stops at a CR. The argument is taken by value,
// so the caller's text stays as it was.
std::string without_final_newline(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Every example parameter file and the hand-made fuzz seeds with Unix line ends.
std::vector<std::filesystem::path> parameter_files() {
  std::vector<std::filesystem::path> files;
  for (const char* folder : {"examples", "fuzz/seeds"})
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(TARNWICK_SOURCE_DIR) + "/" + folder)) {
      if (!entry.is_regular_file()) continue;  // examples/ also holds folders of study files
      const std::string text = read_file(entry.path());
      const auto lines = testing::lines_of(text);
      // The size and emptiness tests must come first, because they guard the index into the second
      // line. That line has to begin with n, t or f, as "n 1 seed" does in counts_file; other
      // files are skipped.
      if (lines.size() > 1 && !lines[1].empty() &&
          std::string("ntf").find(lines[1][0]) != std::string::npos &&
          text.find('\r') == std::string::npos)
        files.push_back(entry.path());
    }
  return files;
}

TEST(ReaderLineEnds, WindowsLineEndsAndAMissingFinalNewlineReadAsUnixLines) {
  const auto files = parameter_files();
  // Without this floor, a wrong folder or a filter that matches too little would leave the loop
  // with little or nothing to check, and the test would still pass.
  ASSERT_GE(files.size(), 6u);
  for (const auto& file : files) {
    const std::string text = read_file(file);
    const outcome plain = read_text(text);
    // The plain read is the reference for the three variants, so it has to succeed before any
    // comparison means something.
    ASSERT_TRUE(plain.accepted) << file << ": " << plain.message;
    // In the last variant the order matters: CRs are added first and the final LF is removed
    // after, so "a\nb\n" becomes "a\r\nb\r" and the file ends in a CR with no LF behind it.
    const std::vector<std::pair<std::string, std::string>> variants = {
        {"CR LF", crlf(text)},
        {"no final newline", without_final_newline(text)},
        {"CR LF, no final newline", without_final_newline(crlf(text))},
    };
    for (const auto& [name, variant] : variants) {
      const std::string what = file.filename().string() + ", " + name;
      outcome o = read_text(variant);
      ASSERT_TRUE(o.accepted) << what << ": " << o.message;
      // Equal echoes show that no CR leaks into the echoed text, which comparing the parameters
      // alone would not reveal.
      EXPECT_EQ(o.echo, plain.echo) << what;
      expect_same_parameters(o.p, plain.p, what);
    }
  }
}

TEST(ReaderLineEnds, CharacterCountsDoNotSeeTheCarriageReturn) {
  // Each line is refused (or read) exactly as with Unix line ends: the CR is
  // not one of the characters the list and matrix rules count.
  struct row {
    // Number of the line to replace in the example, the same number the reader gives in its
    // message.
    int line;
    std::string text, fragment;  // fragment "" = accepted
  };
  const std::vector<row> rows = {
      {10, "- 0.05 / 0 - /", "line 10 (migration probabilities): the line ends less than three"},
      // Counted with the CR, " / " would be complete here and the line accepted.
      {10, "- 0.05 / 0 - / ", "put ' / ' and a comment after the matrix"},
      {10, "- 0.05 / 0 - / x", ""},
      {11, "0.1 & 10", "line 11 (propagule values): the line ends right after the last value"},
      {24, "10", "line 24 (target state): a target state of 1 or more must be followed"},
      {24, "10 #", ""},
  };
  const std::string base = testing::example_text("colonisation.txt");
  for (const auto& r : rows) {
    const std::string text = testing::edited(base, {{r.line, r.text}});
    const outcome unix_ends = read_text(text);
    const outcome windows_ends = read_text(crlf(text));
    // Equal results alone would also hold if both reads were wrong in the same way, so the
    // expected outcome of the row is checked separately below.
    EXPECT_EQ(windows_ends.accepted, unix_ends.accepted) << r.text;
    EXPECT_EQ(windows_ends.message, unix_ends.message) << r.text;
    if (r.fragment.empty()) {
      EXPECT_TRUE(windows_ends.accepted) << r.text << ": " << windows_ends.message;
    } else {
      EXPECT_NE(windows_ends.message.find(r.fragment), std::string::npos) << windows_ends.message;
    }
  }
  // The condition file named at the very end of a file, with or without a line end.
  for (const char* end : {"10 cond", "10 cond\r\n", "10 cond\n"}) {
    auto lines = testing::lines_of(base);
    // Drops the example's last line, the target state, so that each ending under test takes its
    // place.
    lines.pop_back();
    std::string text;
    // The lines before the ending are always CR LF, so the endings with a bare LF or with none
    // also make a file of mixed line ends.
    for (const auto& l : lines) text += l + "\r\n";
    // Changes the offspring model letter from g to p. If the example no longer held "g offspring",
    // find would return npos and replace would throw.
    text.replace(text.find("g offspring"), 1, "p");
    const outcome o = read_text(text + end);
    ASSERT_TRUE(o.accepted) << o.message;
    // An exact comparison, so a name read as "cond" plus a CR fails.
    EXPECT_EQ(o.p.conditionfile, "cond");
    EXPECT_TRUE(o.p.conditioned);
  }
}

TEST(ReaderLineEnds, LoneCarriageReturnLineEndsAreRefused) {
  std::string text = testing::example_text("colonisation.txt");
  // With no LF left, splitting at LF would see the whole file as a single line.
  for (char& c : text)
    if (c == '\n') c = '\r';
  const outcome o = read_text(text);
  EXPECT_FALSE(o.accepted);
  EXPECT_EQ(o.message,
            "params.txt: its lines end in a carriage return alone (CR, an old Mac format); save it "
            "with Unix (LF) or Windows (CR LF) line ends");
  EXPECT_EQ(o.status, 1);
}

// A file of two demes with the given lines 15 to 17 (chromosomes, loci,
// recombination lines) and sample sizes.
std::string counts_file(const std::string& samples, const std::string& chromosomes,
                        const std::string& loci, const std::string& rates) {
  return "bounds\nn 1 seed\nb base\n1 replicate\n2 demes\n100 100 capacities\n1.5 growth\n"
         "0.1 x\n0 extinction\n- 0.1 / 0.1 - / migration\n0.1 x\n0 multiple\n5 generations\n" +
         samples + "\n" + chromosomes + "\n" + loci + "\n" + rates +
         "s model\n0.001 rate\n0.1 multi\n0.5 step\np offspring\n0 retry\n0 # target\n";
}

// Ends every copy with a newline, as counts_file needs for its rates; the callers pass one copy
// per chromosome.
std::string repeated_line(const std::string& line, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += line + "\n";
  return out;
}

TEST(ReaderBounds, CountsUpToTheirBoundsAreReadAndAboveAreRefusedNamingTheBound) {
  struct row {
    std::string text, message_tail;  // tail "" = accepted
  };
  const std::string names_bound = " (the largest this program accepts)";
  // Mostly pairs of a count at its bound and one just above. The total has its own bound: 10
  // chromosomes of 100000 loci make exactly 1000000 and pass, while 11 make 1100000 and are
  // refused although each count is allowed alone. In "100000 -1" the -1 repeats the value for the
  // remaining chromosomes. The total of 10000000000 exceeds 32 bits, so the message also shows
  // that the sum does not wrap.
  const std::vector<row> rows = {
      {counts_file("100000 0 samples", "1 chromosome", "1 locus", ""), ""},
      {counts_file("100001 0 samples", "1 chromosome", "1 locus", ""),
       "line 14 (sample sizes): a sample size must be at most 100000" + names_bound +
           ", found 100001"},
      {counts_file("1 1 samples", "100000 chromosomes", "1 -1 loci", ""), ""},
      {counts_file("1 1 samples", "100001 chromosomes", "1 -1 loci", ""),
       "line 15 (number of chromosomes): the number of chromosomes must be at most 100000" +
           names_bound + ", found 100001"},
      {counts_file("1 1 samples", "1 chromosome", "100000 loci", "0.01 -1 rates\n"), ""},
      {counts_file("1 1 samples", "1 chromosome", "100001 loci", "0.01 -1 rates\n"),
       "line 16 (numbers of loci): a number of loci must be at most 100000" + names_bound +
           ", found 100001"},
      {counts_file("1 1 samples", "10 chromosomes", "100000 -1 loci",
                   repeated_line("0.01 -1 rates", 10)),
       ""},
      // A dozen characters asking for 10^10 loci: refused before any line of rates is read.
      {counts_file("1 1 samples", "100000 chromosomes", "100000 -1 loci", ""),
       "line 16 (numbers of loci): the chromosomes hold 10000000000 loci in all, but at most "
       "1000000" +
           names_bound + " are allowed"},
      {counts_file("1 1 samples", "11 chromosomes", "100000 -1 loci",
                   repeated_line("0.01 -1 rates", 11)),
       "the chromosomes hold 1100000 loci in all, but at most 1000000"},
  };
  for (const auto& r : rows) {
    const outcome o = read_text(r.text);
    if (r.message_tail.empty()) {
      ASSERT_TRUE(o.accepted) << o.message;
      // Being accepted is not enough: the parameters at the bound must also be consistent in
      // shape, for which shape_fault gives an empty string.
      EXPECT_EQ(fuzzing::shape_fault(o.p), "");
    } else {
      EXPECT_FALSE(o.accepted);
      // Searches for a part of the message, since the full text starts with the file name.
      EXPECT_NE(o.message.find(r.message_tail), std::string::npos) << o.message;
      EXPECT_EQ(o.status, 1);
    }
  }
  // The matrix counts are refused before a single entry of their matrix is read.
  std::string text = counts_file("1 1 samples", "1 chromosome", "1 locus", "");
  text.replace(text.find("2 demes"), 7, "10001 demes");
  EXPECT_NE(read_text(text).message.find("line 5 (number of demes): the number of demes must be "
                                         "at most 10000" +
                                         names_bound + ", found 10001"),
            std::string::npos);
  // Built afresh, because the 10001 demes in the edited text would be refused first and hide the
  // allele check.
  text = counts_file("1 1 samples", "1 chromosome", "1 locus", "");
  text.replace(text.find("s model"), 7, "k model\n10001 alleles\n-  0.1 / 0.1 - / x");
  EXPECT_NE(read_text(text).message.find("line 18 (number of alleles): the number of alleles must "
                                         "be at most 10000" +
                                         names_bound + ", found 10001"),
            std::string::npos);
}

// Inputs that once broke the reader or that probe its edges; each must be
// accepted with a consistent parameter set or refused with one line.
TEST(ReaderFuzzRegression, EveryKeptInputIsReadOrRefusedCleanly) {
  // Unlike parameter_files, this takes the entries without filtering by content, so inputs with
  // CRs or a broken second line are replayed too.
  std::vector<std::filesystem::path> inputs;
  for (const char* folder : {"tests/run/fixtures/fuzz", "fuzz/seeds"})
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(TARNWICK_SOURCE_DIR) + "/" + folder))
      inputs.push_back(entry.path());
  ASSERT_FALSE(inputs.empty());
  for (const auto& input : inputs) {
    // Either outcome passes, as the test does not record which one an input should give. An input
    // whose outcome matters needs a test of its own.
    const outcome o = read_text(read_file(input));
    if (o.accepted) {
      EXPECT_EQ(fuzzing::shape_fault(o.p), "") << input;
    } else {
      EXPECT_FALSE(o.message.empty()) << input;
      EXPECT_EQ(o.message.find('\n'), std::string::npos) << input << ": " << o.message;
      // Default status 0 on a refusal would look like success to a caller, so only 1 and 2 are let
      // through.
      EXPECT_TRUE(o.status == 1 || o.status == 2) << input << ": " << o.status;
    }
  }
}

}  // namespace
}  // namespace tarnwick
