// Whole runs through the run function: rows against the header for every
// switch combination, reproducibility, stops, write failures, the run record,
// and the statistics columns recomputed from the genotype file.
#include "run/run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "core/error.h"
#include "core/utf8.h"
#include "files/messages.h"
#include "files/provenance.h"
#include "files/result_files.h"
#include "parameters/condition_file.h"
#include "parameters/parameter_reader.h"
#include "parameters/result_names.h"
#include "run/conditioned.h"
#include "run/messages.h"
#include "tests/run/run_support.h"

namespace tarnwick {
namespace {

using testing::fields;
using testing::lines_of;
using testing::read_file;
using testing::small_parameters;

// Holds what one call of run gave back: its return value, and the text it wrote to the two streams
// it was handed, so a test can check all three after the run has ended.
struct outcome {
  int status;
  std::string out, err;
};

// Seeds a new engine from p.seed on every call, so no random state passes from one run to the next
// and equal parameters can be expected to give equal files. Tests that need the bounds or the
// summary line fill a run_setup themselves and call run directly.
outcome run_with(const parameters& p, const switches& sw, const std::string& parameterfile = "",
                 const std::string& parametertext = "") {
  engine rng(p.seed);
  std::ostringstream out, err;
  run_setup setup;
  setup.parameterfile = parameterfile;
  setup.parametertext = parametertext;
  setup.version = "test";
  const int status = run(p, sw, rng, setup, out, err);
  return {status, out.str(), err.str()};
}

// Spreads the five low bits over the five switches, so counting from 0 to 31 visits every
// combination once. For example 22 = 2 + 4 + 16 turns on printdemography, printallstats and
// printgenotypes and leaves verbose and printpwFST off.
switches combination(int bits) {
  switches sw;
  sw.verbose = bits & 1;
  sw.printdemography = bits & 2;
  sw.printallstats = bits & 4;
  sw.printpwFST = bits & 8;
  sw.printgenotypes = bits & 16;
  return sw;
}

// Three demes and two chromosomes; deme 2 is never sampled.
parameters three_demes(const std::string& base) {
  // The per-deme lists must grow together with numberofdemes: three capacities, three sample sizes
  // and a 3 by 3 migration matrix. A chromosome has one recombination rate fewer than it has loci,
  // so the chromosome of two loci gets {0.1} and that of one locus an empty list.
  parameters p = small_parameters(base);
  p.numberofdemes = 3;
  p.capacities = {200, 30, 30};
  p.migrationprobs = {{0, 0.05, 0.05}, {0, 0, 0.1}, {0, 0.1, 0}};
  p.samplesizes = {3, 3, 0};
  p.numberofchromosomes = 2;
  p.lociperchromosome = {2, 1};
  p.recombinationrates = {{0.1}, {}};
  return p;
}

// The smallest sample, one from each deme, under mutation model j, whose parameter row has a
// single value. With retry at 1 an attempt may be rejected and repeated, unlike in the other two
// sets of the switch test.
parameters spectrum(const std::string& base) {
  parameters p = small_parameters(base);
  p.mutationmodel = 'j';
  p.mutationparams = {{0.01}};
  p.samplesizes = {1, 1};
  p.retry = 1;
  return p;
}

// Makes 96 runs, three parameter sets under 32 switch combinations. The base names repeat from one
// combination to the next, so the line counts below also show that a new run replaces the earlier
// files and does not append to them.
TEST(WholeRun, EveryRowHasTheHeadersColumnsUnderEverySwitchCombination) {
  const testing::scratch folder;
  for (int bits = 0; bits < 32; ++bits) {
    const switches sw = combination(bits);
    const std::string tag = "switches " + std::to_string(bits);
    parameters unsampled = three_demes((folder / "u").string());
    unsampled.samplesizes = {0, 40, 0};  // deme 1 never reaches 40: missing-values rows
    for (const parameters& p :
         {three_demes((folder / "t").string()), unsampled, spectrum((folder / "j").string())}) {
      const outcome o = run_with(p, sw);
      ASSERT_EQ(o.status, 0) << tag << o.err;
      EXPECT_EQ(o.err, "") << tag;
      // Text on the output stream must appear exactly when verbose is on.
      EXPECT_EQ(o.out.empty(), !sw.verbose) << tag;
      const auto output = lines_of(read_file(p.basename + "_output.txt"));
      // One header and two replicates. This stops the test before output[0] and output[1] are used
      // on a file that is too short.
      ASSERT_EQ(output.size(), 3u) << tag;
      const std::size_t columns = fields(output[0]).size();
      EXPECT_EQ(columns, fields(make_output_header(p, sw).text).size()) << tag;
      for (std::size_t r = 1; r < output.size(); ++r)
        EXPECT_EQ(fields(output[r]).size(), columns) << tag << " " << p.basename << " row " << r;
      // A sample size of 40 marks the set that cannot be analysed; the other two sets ask for 3
      // and 1 from deme 1.
      const bool analysed = p.samplesizes[1] != 40;
      // This file has no header, so its line count equals the number of replicates.
      EXPECT_EQ(lines_of(read_file(p.basename + "_founder.txt")).size(), 2u) << tag;
      // read_file gives an empty string for a file that cannot be opened as well as for an empty
      // one, so a count of 0 does not tell the two apart.
      EXPECT_EQ(lines_of(read_file(p.basename + "_Dfile.txt")).size(), sw.printdemography ? 2u : 0u)
          << tag;
      // Genotype lines need both the switch and a sample that could be taken.
      EXPECT_EQ(lines_of(read_file(p.basename + "_Gfile.txt")).size(),
                sw.printgenotypes && analysed ? 2u : 0u)
          << tag;
      if (!analysed) {
        // Splitting at blanks hides a trailing one, so the column count above would not notice it;
        // the last character has to be looked at directly.
        EXPECT_EQ(output[1].back(), 'n') << "the last nan has no blank after it";
      }
    }
  }
}

TEST(WholeRun, SameSeedGivesIdenticalFiles) {
  const testing::scratch folder;
  // The sum is 30, every switch but verbose, so that the demography and genotype files have
  // content to compare.
  switches sw = combination(2 | 4 | 8 | 16);
  std::string first[4];
  for (const char* base : {"a", "b"}) {
    const parameters p = three_demes((folder / base).string());
    ASSERT_EQ(run_with(p, sw).status, 0);
    for (int f = 0; f < 4; ++f) {
      const std::string text = read_file(p.basename + testing::result_suffixes[f]);
      // The first pass stores the four texts and the second compares with them. The two runs
      // differ in base name alone, so the base name must not appear inside these files.
      if (base[0] == 'a') {
        first[f] = text;
      } else {
        EXPECT_EQ(text, first[f]) << testing::result_suffixes[f];
      }
    }
  }
  // Index 3 is the genotype file. Without this check two empty or absent files would count as
  // identical.
  EXPECT_FALSE(first[3].empty());
}

// The value of a named column in a row.
double column(const std::string& header, const std::string& row, const std::string& name) {
  // Finds the position of the name in the header and reads the same position in the row. A row
  // shorter than that makes at() throw, which fails the test.
  const auto names = fields(header);
  const auto values = fields(row);
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return std::stod(values.at(i));
  // A fatal assertion needs a function returning void, so a missing column is reported as a
  // non-fatal failure and 0 is returned.
  ADD_FAILURE() << "no column " << name;
  return 0;
}

TEST(WholeRun, SummaryColumnsAgreeWithTheGenotypeFile) {
  const testing::scratch folder;
  parameters p = small_parameters((folder / "g").string());
  p.replicates = 5;
  p.lociperchromosome = {3};
  p.recombinationrates = {{0.2, 0.2}};
  p.mutationparams = {{0.02, 0.1, 0.5}};
  switches sw;
  sw.printgenotypes = true;
  ASSERT_EQ(run_with(p, sw).status, 0);
  const auto output = lines_of(read_file(p.basename + "_output.txt"));
  const auto genotypes = lines_of(read_file(p.basename + "_Gfile.txt"));
  ASSERT_EQ(genotypes.size(), 5u);
  // These constants must follow the parameters above: three loci, two demes, and six copies per
  // deme for a sample size of 3. A genotype line therefore has 3 * 2 * 6 = 36 fields.
  const int L = 3, D = 2, copies = 6;
  for (int r = 0; r < 5; ++r) {
    // The genotype file has no header, so replicate r is its line r, while the same replicate is
    // row r + 1 of the output file.
    const auto states = fields(genotypes[r]);
    ASSERT_EQ(states.size(), static_cast<std::size_t>(L * D * copies));
    // [locus][deme][copy], the file's order.
    auto state = [&](int l, int d, int k) { return states[(l * D + d) * copies + k]; };
    double alleles = 0, het = 0, haplotypes = 0;
    for (int l = 0; l < L; ++l)
      for (int d = 0; d < D; ++d) {
        // Het is the share of pairs of copies that differ. With allele counts 4 and 2, same = 6 +
        // 1 = 7 of the 15 pairs, so this locus and deme adds 1 - 7/15 = 0.533.
        std::map<std::string, int> counts;
        for (int k = 0; k < copies; ++k) ++counts[state(l, d, k)];
        alleles += counts.size();
        int same = 0;
        for (const auto& [a, n] : counts) same += n * (n - 1) / 2;
        het += 1 - same / double(copies * (copies - 1) / 2);
      }
    for (int d = 0; d < D; ++d) {
      // A haplotype is the states of one copy k at all three loci. The comma keeps the joined
      // states apart: 1 then 12 must not equal 11 then 2.
      std::set<std::string> distinct;
      for (int k = 0; k < copies; ++k)
        distinct.insert(state(0, d, k) + "," + state(1, d, k) + "," + state(2, d, k));
      haplotypes += distinct.size();
    }
    const std::string& row = output[r + 1];
    // Alleles and Het are averaged over the six pairs of locus and deme, haplotypes over the two
    // demes. The tolerance allows for the rounding of values printed as text.
    EXPECT_NEAR(column(output[0], row, "num_alleles"), alleles / (L * D), 1e-5) << r;
    EXPECT_NEAR(column(output[0], row, "Het"), het / (L * D), 1e-5) << r;
    EXPECT_NEAR(column(output[0], row, "numhap"), haplotypes / D, 1e-5) << r;
  }
}

TEST(WholeRun, NoMutationMeansOneAlleleEverywhere) {
  // Hand-checkable: every copy carries the ancestral state under every model.
  const testing::scratch folder;
  for (char model : {'s', 'a', 'k'}) {
    parameters p = small_parameters((folder / std::string(1, model)).string());
    p.mutationmodel = model;
    p.mutationparams = {{0, 0.1, 0.5}};
    // Model k takes its matrix as well. The identity matrix turns each state into itself, and
    // mutationparams holds the three matrix rows followed by the usual row, whose first value
    // stays 0.
    if (model == 'k') {
      p.numberofalleles = 3;
      p.mutationmatrix = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
      p.mutationparams = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0.1, 0.5}};
    }
    ASSERT_EQ(run_with(p, switches{}).status, 0) << model;
    const auto output = lines_of(read_file(p.basename + "_output.txt"));
    for (std::size_t r = 1; r < output.size(); ++r) {
      // The comparisons are exact. Without variation FST must be written as 0, not as nan.
      for (const char* name : {"num_alleles", "numhap"})
        EXPECT_EQ(column(output[0], output[r], name), 1) << model << name;
      for (const char* name : {"FST", "Het", "Het_vardeme", "Var", "num_alleles_vardeme"})
        EXPECT_EQ(column(output[0], output[r], name), 0) << model << name;
    }
  }
}

// The condition file must already exist when this is called, because the matrix is read from it
// here.
parameters stopping_conditioned(const std::string& base, const std::string& conditionfile) {
  parameters p = small_parameters(base);
  p.propagules = {2, 0};  // the second replicate has no founder
  p.samplesizes = {0, 0};
  p.targetstate = 3;
  p.conditionfile = conditionfile;
  p.conditioned = true;
  p.conditionmatrix = read_condition_matrix(conditionfile, p.targetstate);
  return p;
}

TEST(WholeRun, AnErrorStopsTheRunWithWholeReplicatesWritten) {
  const testing::scratch folder;
  const std::string cond = (folder / "cond.txt").string();
  // The unnamed stream closes at the end of the statement, so the text is in the file before it is
  // read. The second row puts all its weight in the third column, which fits the recorded path
  // from 2 founders to the target 3.
  std::ofstream(cond) << "0 1 0\n0 0 1\n0 0 1\n";
  const parameters p = stopping_conditioned((folder / "s").string(), cond);
  const outcome o = run_with(p, switches{});
  EXPECT_EQ(o.status, exit_status::stopped);
  EXPECT_EQ(lines_of(o.err).size(), 1u) << o.err;
  EXPECT_NE(o.err.find("replicate 2: the founder size of deme 1 is 0"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("1 replicates are complete"), std::string::npos) << o.err;
  // The header and the first replicate remain; the failed second one must leave no partial line in
  // any result file.
  EXPECT_EQ(lines_of(read_file(p.basename + "_output.txt")).size(), 2u);
  EXPECT_EQ(read_file(p.basename + "_founder.txt"), "2\n");
  EXPECT_EQ(read_file(p.basename + "_Dfile.txt"), "0 2 3 \n");
  const std::string record = read_file(p.basename + "_run.txt");
  EXPECT_NE(record.find("replicates written: 1 of 2\n"), std::string::npos) << record;
  EXPECT_NE(record.find("exit status: 3\n"), std::string::npos) << record;
  EXPECT_NE(record.find("stopped by: conditioned run, replicate 2"), std::string::npos) << record;
}

// Replicates per Allee set times the sets pass the int range: the run record
// counts them in 64 bits. The second replicate never supplies its sample and
// stops at a low attempt bound.
TEST(WholeRun, ReplicateCountsBeyondTheIntRange) {
  const testing::scratch folder;
  parameters p = small_parameters((folder / "many").string());
  // The largest 32-bit int, times two Allee sets, gives 4294967294. Two propagules are enough for
  // this huge count because the run stops at the second replicate.
  p.replicates = 2147483647;
  p.alleesets = {{0.1, 0.5, 0}, {0.2, 0.5, 0}};
  p.propagules = {10, 1e-9};
  p.retry = 1;
  engine rng(p.seed);
  std::ostringstream out, err;
  run_setup setup;
  setup.version = "test";
  setup.bounds.max_attempts = 5;
  EXPECT_EQ(run(p, switches{}, rng, setup, out, err), exit_status::stopped);
  EXPECT_NE(err.str().find("Allee set 1, replicate 2: no attempt was accepted in 5 attempts"),
            std::string::npos)
      << err.str();
  const std::string record = read_file(p.basename + "_run.txt");
  EXPECT_NE(record.find("replicates written: 1 of 4294967294\n"), std::string::npos) << record;
}

// Nothing in the folder but the named files: no temporary or lock file left.
void expect_only(const std::filesystem::path& folder, std::set<std::string> names) {
  // Lists the folder itself without descending. Comparing whole sets catches a missing file as
  // well as a surplus one.
  std::set<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    found.insert(entry.path().filename().string());
  EXPECT_EQ(found, names);
}

TEST(WholeRun, AFullDiskBeforeTheFirstReplicateLeavesTheEarlierFilesAsTheyWere) {
  for (const char* suffix : {"_output.txt", "_Dfile.txt", "_run.txt"}) {
    const testing::scratch folder;
    parameters p = small_parameters((folder / "w").string());
    ASSERT_EQ(run_with(p, switches{}).status, 0);
    std::map<std::string, std::string> earlier;
    for (const std::string& name : result_names(p.basename)) earlier[name] = read_file(name);
    std::filesystem::remove(p.basename + suffix);
    // On Linux /dev/full can be opened, but every write to it fails for lack of space, which
    // imitates a full disk for this one file.
    std::filesystem::create_symlink("/dev/full", p.basename + suffix);

    // Another seed makes the new run's results differ, so an earlier file that was wrongly
    // replaced would show up as changed text.
    p.seed = 99;
    const outcome o = run_with(p, switches{});
    EXPECT_EQ(o.status, exit_status::write_failed) << suffix;
    EXPECT_EQ(o.err,
              file_messages::write_failed(p.basename + suffix, "No space left on device") +
                  replicate_messages::stopped_before_first + "\n");
    for (const auto& [name, text] : earlier) {
      // The linked file must be skipped: reading /dev/full gives zero bytes without end, so
      // read_file would never return.
      if (name != p.basename + suffix) {
        EXPECT_EQ(read_file(name), text) << name;
      }
    }
    expect_only(folder.path(),
                {"w_output.txt", "w_founder.txt", "w_Gfile.txt", "w_Dfile.txt", "w_run.txt"});
  }
}

TEST(WholeRun, ARunOfNoReplicatesPutsItsFilesInPlaceAtTheEnd) {
  const testing::scratch folder;
  parameters p = small_parameters((folder / "z").string());
  p.replicates = 0;
  ASSERT_EQ(run_with(p, switches{}).status, 0);
  expect_only(folder.path(),
              {"z_output.txt", "z_founder.txt", "z_Gfile.txt", "z_Dfile.txt", "z_run.txt"});
  EXPECT_EQ(lines_of(read_file(p.basename + "_output.txt")).size(), 1u);  // the header
  // With no replicate to run, the engine must not have been drawn from at all.
  EXPECT_NE(read_file(p.basename + "_run.txt")
                .find("replicates written: 0 of 0\nengine outputs: 0\n"
                      "exit status: 0\n"),
            std::string::npos)
      << read_file(p.basename + "_run.txt");
}

TEST(WholeRun, ErrorsBeforeTheFilesLeaveNoRunRecord) {
  const testing::scratch folder;
  // The folder "missing" is never created, so the run already fails at its lock file, before any
  // result file or record exists.
  const parameters p = small_parameters((folder / "missing" / "x").string());
  const outcome o = run_with(p, switches{});
  EXPECT_EQ(o.status, exit_status::write_failed);
  EXPECT_EQ(
      o.err,
      file_messages::cannot_lock(lock_name(p.basename), "No such file or directory") + "\n");
  EXPECT_FALSE(std::filesystem::exists(p.basename + "_run.txt"));
}

std::string example_file(const std::string& seedline, const std::string& base) {
  return testing::edited(testing::example_text("colonisation.txt"),
                         {{2, seedline}, {3, base + " file base"}, {4, "3 replicates"}});
}

// The end of a run: attempts and time in the record; on a terminal one line
// with the same figures and the files written.
TEST(RunRecord, EndOfRunFigures) {
  const testing::scratch folder;
  parameters p = small_parameters((folder / "end").string());
  p.retry = 1;  // a replicate may take several attempts
  p.replicates = 4;
  engine rng(p.seed);
  std::ostringstream out, err;
  run_setup setup;
  setup.summary = true;
  switches sw;
  // With this switch off the demography file must not be named in the summary line checked below.
  sw.printdemography = false;
  ASSERT_EQ(run(p, sw, rng, setup, out, err), 0) << err.str();
  long long tries = 0;
  const auto rows = lines_of(read_file(p.basename + "_output.txt"));
  // Field 5, counted from 0, holds the attempts of a replicate; their sum over the rows must equal
  // the total in the record.
  for (std::size_t r = 1; r < rows.size(); ++r) tries += std::stoll(fields(rows[r]).at(5));
  const std::string record = read_file(p.basename + "_run.txt");
  EXPECT_NE(record.find("\nattempts run: " + std::to_string(tries) + "\nrun time: "),
            std::string::npos)
      << record;
  // The time is compared as text, so this holds only while the run ends before the displayed
  // figure leaves 0:00.
  EXPECT_EQ(err.str(), "Tarnwick: 4 of 4 replicates written, " + std::to_string(tries) +
                           " attempts in 0:00; result files " + p.basename + "_output.txt, " +
                           p.basename + "_founder.txt, " + p.basename + "_run.txt\n");
}

TEST(RunRecord, IsUtf8WhateverTheParameterFileHolds) {
  run_record r;
  r.version = "test";
  r.start = "start";
  // A hex escape swallows any hex digits that follow it, so these strings continue with a dot, a
  // blank or a further escape.
  r.parameterfile = "caf\xC3\xA9.txt";
  r.parametertext = "caf\xC3\xA9 header\nn 1 seed\n";
  // Valid UTF-8 is recorded byte for byte, with no note.
  std::string record = format_run_record(r);
  EXPECT_EQ(record.find("not UTF-8"), std::string::npos);
  // The number 21 is the length of the heading with its newline. The parameter text comes last in
  // the record, so the rest of the string must equal it.
  EXPECT_EQ(record.substr(record.find("parameter file text:\n") + 21), r.parametertext);
  // Latin-1 (0xe9) in the name, the text and the stop message: U+FFFD, said once.
  r.parameterfile = "caf\xE9.txt";
  r.parametertext = "caf\xE9 header\nn 1 seed\n";
  r.stop = "cannot open caf\xE9";
  r.end = "end";
  record = format_run_record(r);
  EXPECT_EQ(first_invalid_utf8(record), std::string::npos);
  const auto lines = lines_of(record);
  // The note about the encoding takes the line right after the file name, moving the later lines
  // down by one.
  EXPECT_EQ(lines[6], "parameter file: caf\xEF\xBF\xBD.txt");
  EXPECT_EQ(lines[7].rfind("not UTF-8: ", 0), 0u);
  EXPECT_NE(record.find("stopped by: cannot open caf\xEF\xBF\xBD\n"), std::string::npos);
  EXPECT_EQ(record.substr(record.find("parameter file text:\n") + 21),
            "caf\xEF\xBF\xBD header\nn 1 seed\n");
}

TEST(RunRecord, ClockSeedIsRecordedAndRepeatsTheRun) {
  const testing::scratch folder;
  const std::string clockfile = (folder / "clock.txt").string();
  std::ofstream(clockfile) << example_file("t clock seed", (folder / "t").string());
  std::string text;
  const parameters p = read_parameter_file(clockfile, nullptr, &text);
  ASSERT_EQ(run_with(p, switches{}, clockfile, text).status, 0);

  const std::string record = read_file(p.basename + "_run.txt");
  const auto lines = lines_of(record);
  // Guards the fixed line numbers used below, which go up to 11.
  ASSERT_GE(lines.size(), 13u);
  EXPECT_EQ(lines[0], "Tarnwick run record");
  EXPECT_EQ(lines[1], "program version: test");
  EXPECT_EQ(lines[2],
            "build switches: verbose 0, printdemography 1, printallstats 0, printpwFST 0, "
            "printgenotypes 0");
  EXPECT_EQ(lines[3],
            "switches in force: verbose 0, printdemography 1, printallstats 0, printpwFST 0, "
            "printgenotypes 0");
  ASSERT_EQ(lines[4].rfind("seed: ", 0), 0u);
  const std::string seed = lines[4].substr(6);
  EXPECT_EQ(seed, std::to_string(p.seed));
  EXPECT_EQ(lines[5], "seed mode: t");
  EXPECT_EQ(lines[6], "parameter file: " + clockfile);
  EXPECT_EQ(lines[9], "replicates written: 6 of 6");
  ASSERT_EQ(lines[10].rfind("engine outputs: ", 0), 0u);
  EXPECT_GT(std::stoull(lines[10].substr(16)), 0u);
  EXPECT_EQ(lines[11], "exit status: 0");
  EXPECT_EQ(record.substr(record.find("parameter file text:\n") + 21), read_file(clockfile));

  const std::string seedfile = (folder / "seed.txt").string();
  // Writes the seed taken from the record into a second file as a fixed seed, which shows that the
  // record alone is enough to repeat a clock-seeded run.
  std::ofstream(seedfile) << example_file("n " + seed + " seed", (folder / "n").string());
  const parameters again = read_parameter_file(seedfile, nullptr);
  ASSERT_EQ(run_with(again, switches{}, seedfile).status, 0);
  // The run record is not among these suffixes; it names the seed mode and the parameter file,
  // which differ between the two runs.
  for (const char* suffix : testing::result_suffixes)
    EXPECT_EQ(read_file(again.basename + suffix), read_file(p.basename + suffix)) << suffix;
}

}  // namespace
}  // namespace tarnwick
