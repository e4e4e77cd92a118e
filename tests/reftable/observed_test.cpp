// Observed statistics from Genepop files: a simulated replicate's genotypes
// written to Genepop and read back give that replicate's statistics; missing
// genotypes leave their deme x locus only; malformed files are refused with
// their line.
#include "reftable/observed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <sstream>

#include "core/error.h"
#include "files/result_files.h"
#include "reftable/genepop.h"
#include "run/progress.h"
#include "run/replicates.h"
#include "stats/allelehist.h"
#include "tests/reftable/table_support.h"

namespace tarnwick::testing {
namespace {

// Two chromosomes: one locus, then three linked loci; unequal samples.
parameters observed_template() {
  parameters p = small_parameters("ob");
  p.replicates = 1;
  p.samplesizes = {4, 6};
  p.numberofchromosomes = 2;
  p.lociperchromosome = {1, 3};
  // One list per chromosome, with a rate for each gap between neighbouring loci: none for a single
  // locus, two for three loci.
  p.recombinationrates = {{}, {0.1, 0.2}};
  p.mutationparams = {{0.02, 0.1, 0.5}};
  return p;
}

// One simulated replicate cut into fields: header[c] names the value in row[c], and states holds
// two allele states for each individual at each locus.
struct simulated {
  std::vector<std::string> header, row;
  std::vector<allele_state> states;  // chromosome, locus, deme, copy
};

// Runs one replicate inside the test process, without the command line. The generator is seeded
// from p.seed on every call, so calls that differ only in their switches start from the same
// random stream; the masking test relies on this.
simulated simulate(const parameters& p, const switches& sw) {
  engine rng(p.seed);
  progress silent(nullptr, 1, 1);
  const output_header h = make_output_header(p, sw);
  const replicate_lines lines =
      run_replicate(p, sw, p.alleesets[0], 0, h.statistics_columns, rng, nullptr, silent);
  simulated s;
  // The header and the row each end in a blank and a newline; both are cut off before the split so
  // that they do not reach the fields.
  s.header = split_on(h.text.substr(0, h.text.size() - 2), ' ');
  s.row = split_on(lines.row.substr(0, lines.row.size() - 2), ' ');
  std::istringstream in(lines.genotypes);
  for (allele_state a; in >> a;) s.states.push_back(a);
  return s;
}

// The Genepop text of the states: code(locus, state) gives each allele's code.
std::string genepop_of(const parameters& p, const std::vector<allele_state>& states,
                       const std::function<int(int, allele_state)>& code,
                       const missing_pattern* missing = nullptr, bool sampling_order = false) {
  int total = 0;
  for (int l : p.lociperchromosome) total += l;
  // genotype[deme][individual][locus]
  std::vector<std::vector<std::vector<std::string>>> g(p.numberofdemes);
  for (int d = 0; d < p.numberofdemes; ++d)
    g[d].assign(p.samplesizes[d], std::vector<std::string>(total));
  // Walks through states in their stored order: locus, deme, individual, then the two copies. For
  // observed_template that is 4 loci x 10 individuals x 2 copies = 80 states.
  std::size_t at = 0;
  for (int l = 0; l < total; ++l)
    for (int d = 0; d < p.numberofdemes; ++d)
      for (int i = 0; i < p.samplesizes[d]; ++i) {
        char text[16];
        // %03d pads to three digits but does not shorten a longer number, so code must return
        // values from 0 to 999 for the genotype to stay six digits wide.
        std::snprintf(text, sizeof text, "%03d%03d", code(l, states[at]), code(l, states[at + 1]));
        // The table lists a deme's individuals last sampled first.
        const int k = sampling_order ? p.samplesizes[d] - 1 - i : i;
        // The pattern is indexed by k, the individual's place in the written file, and not by i,
        // its place in the table. With 4 sampled and sampling order asked for, i = 0 is written as
        // individual 3.
        g[d][k][l] = missing && (*missing)[d][k][l] ? "000000" : text;
        // Moves on for a missing genotype too, since its two states are still in the list.
        at += 2;
      }
  EXPECT_EQ(at, states.size());
  std::string out = "simulated replicate\n";
  for (int l = 0; l < total; ++l) out += (l ? ", loc" : "loc") + std::to_string(l);
  out += '\n';
  for (int d = 0; d < p.numberofdemes; ++d) {
    out += "Pop\n";
    for (int i = 0; i < p.samplesizes[d]; ++i) {
      // Labels read d<deme>_<individual>, both counted from 0, with a blank before the comma. The
      // missing-genotype test finds its line by searching for 'd1_2 ,' and reads the comma as a
      // field of its own.
      out += "d" + std::to_string(d) + "_" + std::to_string(i) + " ,";
      for (const std::string& s : g[d][i]) out += ' ' + s;
      out += '\n';
    }
  }
  return out;
}

// Takes Genepop text through the parser and the statistics, as the counterpart of simulate, and
// returns the fields of the row; the column names go to header if it is given. A unit of 0 uses
// the allele codes as they stand, while a positive unit treats them as lengths that many bases per
// repeat.
std::vector<std::string> observed_row(const parameters& p, const std::string& gen, int unit,
                                      const switches& sw,
                                      std::vector<std::string>* header = nullptr) {
  const std::string text =
      reftable::observed_statistics(p, reftable::parse_genepop(gen, "x.gen"), "x.gen", unit, sw);
  const std::size_t cut = text.find('\n');
  // The text is a header line and a row line, each with a blank before its newline: cut - 1 leaves
  // the blank off the header, and size() - 2 below drops blank and newline from the row.
  if (header) *header = split_on(text.substr(0, cut - 1), ' ');
  const std::string row = text.substr(cut + 1);
  return split_on(row.substr(0, row.size() - 2), ' ');
}

// Tells the columns that describe the simulated population's course, which no sample of genotypes
// can supply. rfind with position 0 tests for a prefix, so one stem covers every numbered variant
// of a column.
bool simulation_only(const std::string& column) {
  for (const char* stem : {"finaldemesize_", "lastzero_", "tau", "numberoftries", "finaldensity",
                           "prop_occupied", "PIBD", "P_samefound"})
    if (column.rfind(stem, 0) == 0) return true;
  return false;
}
// Haplotypes of the three-locus chromosome need phase, which genotypes do not carry.
bool needs_phase(const std::string& column) {
  // Index 1 is the three-locus chromosome of observed_template. Chromosome 0 has a single locus,
  // where haplotypes are simply alleles, so its counts need no phase and are compared.
  return column == "numhap_1" || column.rfind("chr1_numhap", 0) == 0;
}

// Writes one replicate's genotypes in two codings, reads each back, and compares the rows column
// by column as text, so values must agree in every printed digit.
TEST(Observed, GenepopOfASimulatedReplicateGivesItsStatistics) {
  const parameters p = observed_template();
  for (bool allstats : {false, true}) {
    switches sw;
    sw.printallstats = allstats;
    sw.printpwFST = allstats;
    // Only the simulation prints genotypes. The observed row is made with sw, so the equal headers
    // below also show that this switch adds no statistics column.
    switches with_genotypes = sw;
    with_genotypes.printgenotypes = true;
    const simulated s = simulate(p, with_genotypes);
    ASSERT_EQ(s.header.size(), s.row.size());
    const allele_state lowest = *std::min_element(s.states.begin(), s.states.end());
    const allele_state highest = *std::max_element(s.states.begin(), s.states.end());
    // Keeps both codings within three digits: a spread of at most 399 gives codes up to 100 + 399
    // = 499, and lengths up to 151 + 3 + 2 * 399 = 952.
    ASSERT_LT(highest - lowest, 400);
    ASSERT_GT(highest, lowest);  // the fixture has variation to test
    // Codes shifted into 3 digits, and as fragment lengths of a 2-step repeat with a flank.
    const std::string shifted =
        genepop_of(p, s.states, [&](int, allele_state a) { return a - lowest + 100; });
    // Each locus has its own flank, 151 + l. At locus 1 the lowest state becomes 152 and a state
    // three steps higher 158, which a repeat unit of 2 turns back into three steps.
    const std::string lengths =
        genepop_of(p, s.states, [&](int l, allele_state a) { return 151 + l + 2 * (a - lowest); });
    for (const auto& [gen, unit] : {std::pair<std::string, int>{shifted, 0}, {lengths, 2}}) {
      std::vector<std::string> header;
      const std::vector<std::string> row = observed_row(p, gen, unit, sw, &header);
      EXPECT_EQ(header, s.header);
      ASSERT_EQ(row.size(), s.row.size());
      int compared = 0;
      for (std::size_t c = 0; c < row.size(); ++c) {
        if (simulation_only(s.header[c]) || needs_phase(s.header[c])) {
          // The sign printed for a NaN differs between platforms, so both spellings pass.
          EXPECT_TRUE(row[c] == "nan" || row[c] == "-nan") << s.header[c] << ' ' << row[c];
        } else {
          EXPECT_EQ(row[c], s.row[c])
              << s.header[c] << " allstats " << allstats << " unit " << unit;
          ++compared;
        }
      }
      // Guards against a comparison that passes because nearly every column was skipped.
      EXPECT_GE(compared, 30);
      // What a table marks as simulation-only is what this row leaves NaN.
      std::vector<std::string> expected;
      for (const std::string& c : header)
        if (simulation_only(c) || needs_phase(c)) expected.push_back(c);
      EXPECT_EQ(reftable::simulation_only_columns(p, header), expected) << "allstats " << allstats;
    }
  }
}

// The study statistics and the data file's pattern of missing genotypes: a
// simulation masked with the pattern gives, in every column a data file has,
// the row of its own genotypes written in sampling order with those genotypes
// missing (individual k of the file is the k-th sampled).
TEST(Observed, MaskedSimulationGivesTheRowOfItsGenepopWithTheSameMissingGenotypes) {
  const parameters p = observed_template();
  // The switches hold only a plain pointer to this pattern, so it must outlive every simulate call
  // that uses it.
  auto pattern = std::make_shared<missing_pattern>();
  for (int d = 0; d < p.numberofdemes; ++d) {
    pattern->emplace_back();
    for (int i = 0; i < p.samplesizes[d]; ++i) {
      std::vector<bool> individual;
      // As l runs over the four loci, 7 * l takes each remainder modulo 4 once, so each individual
      // misses exactly one locus: individual 0 of deme 0 misses locus 3 (21 % 4 == 1). As i
      // varies, the gap moves, so every locus keeps typed genotypes in both demes; a population
      // without any would be refused.
      for (int l = 0; l < 4; ++l) individual.push_back((3 * d + 5 * i + 7 * l) % 4 == 1);
      pattern->back().push_back(individual);
    }
  }
  for (bool masked : {false, true}) {
    switches sw;
    sw.printallstats = true;
    sw.printpwFST = true;
    sw.studystats = true;
    switches simulated_sw = sw;
    simulated_sw.printgenotypes = true;
    if (masked) simulated_sw.missing = pattern.get();
    const simulated s = simulate(p, simulated_sw);
    ASSERT_EQ(s.header.size(), s.row.size());
    // Exactly ten columns must follow r2adj_1, which fixes the place of the study statistics in
    // the header.
    ASSERT_EQ(s.header[s.header.size() - 4 - 6 - 1], "r2adj_1");
    // The shift keeps a state of 0 from being written as 000, the code for a missing allele.
    const auto code = [](int, allele_state a) { return a + 500; };
    // The last argument puts individuals in sampling order, so that the file's individual k is the
    // one masked by the pattern's entry k in the simulation.
    const std::string gen = genepop_of(p, s.states, code, masked ? pattern.get() : nullptr, true);
    std::vector<std::string> header;
    const std::vector<std::string> row = observed_row(p, gen, 0, sw, &header);
    EXPECT_EQ(header, s.header);
    // With two chromosomes the summary columns carry a suffix (Var_0, FST_1): no name twice.
    EXPECT_EQ(std::set<std::string>(header.begin(), header.end()).size(), header.size());
    ASSERT_EQ(row.size(), s.row.size());
    int compared = 0;
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (simulation_only(s.header[c])) continue;
      // Unmasked, the simulation still counts its phased haplotypes.
      if (!masked && needs_phase(s.header[c])) continue;
      EXPECT_EQ(row[c], s.row[c]) << s.header[c] << " masked " << masked;
      ++compared;
    }
    EXPECT_GE(compared, 80);
  }
  // The mask changes the sample's statistics.
  switches sw;
  sw.studystats = true;
  switches with_mask = sw;
  with_mask.missing = pattern.get();
  // Both runs start from p.seed and differ only in the mask.
  EXPECT_NE(simulate(p, sw).row, simulate(p, with_mask).row);
}

// Blanks one genotype in a complete file and compares the observed rows before and after: the
// column of that deme and locus must take a value worked out here from the remaining copies, and
// the columns of other loci must keep theirs.
TEST(Observed, MissingGenotypesLeaveTheirDemeAndLocusOnly) {
  parameters p = observed_template();
  switches sw;
  sw.printallstats = true;
  switches with_genotypes = sw;
  with_genotypes.printgenotypes = true;
  const simulated s = simulate(p, with_genotypes);
  const auto code = [](int, allele_state a) { return a + 500; };
  const std::string complete = genepop_of(p, s.states, code);
  // Individual 2 of deme 1 untyped at locus 1 (chromosome 1's first locus).
  std::string gen = complete;
  const std::size_t line = gen.find("d1_2 ,");
  std::istringstream fields(gen.substr(line, gen.find('\n', line) - line));
  std::string label, comma, g0, g1;
  // The line starts 'd1_2 , ', so the fields are the label, the comma, then the genotypes at locus
  // 0 and locus 1.
  fields >> label >> comma >> g0 >> g1;
  gen.replace(gen.find(g1, line), 6, "000000");
  const std::vector<std::string> full = observed_row(p, complete, 0, sw);
  const std::vector<std::string> part = observed_row(p, gen, 0, sw);
  std::vector<std::string> header;
  observed_row(p, gen, 0, sw, &header);
  // Deme 1's gene diversity at that locus from its other copies.
  allelehist typed;
  std::size_t at = 2 * 4 + 2 * 6 + 2 * 4;  // locus 0 (both demes), then deme 0 of locus 1
  // Deme 1's copies at locus 1 are states 28 to 39. at advances for the skipped individual as
  // well, passing over states 32 and 33. The file was written in table order, so i = 2 is the
  // individual labelled d1_2.
  for (int i = 0; i < 6; ++i, at += 2)
    if (i != 2) {
      typed.update(s.states[at], 1);
      typed.update(s.states[at + 1], 1);
    }
  std::ostringstream expected;
  expected << typed.heterozygosity();
  for (std::size_t c = 0; c < header.size(); ++c) {
    const std::string& name = header[c];
    // Column names count loci within their chromosome, so chr1_loc0 is locus 1 of the file; the
    // final 1 is the deme.
    if (name == "chr1_loc0_H_1") {
      EXPECT_EQ(part[c], expected.str());
      // Shows that the blanked genotype mattered; had the value stayed the same, the check above
      // could not tell whether it was left out.
      EXPECT_NE(part[c], full[c]);
    }
    // Other loci and chromosome 0 are untouched.
    if (name.rfind("chr1_loc1", 0) == 0 || name.rfind("chr1_loc2", 0) == 0 ||
        name.rfind("chr0", 0) == 0 || name == "FST_0" || name == "Het_0") {
      EXPECT_EQ(part[c], full[c]) << name;
    }
  }
}

TEST(Observed, MalformedFilesAreRefusedWithTheirLine) {
  parameters p = small_parameters("ob");  // 2 demes, 3 + 3 sampled, 2 loci on one chromosome
  const std::string head = "title\nlocA, locB\n";
  const std::string pop0 = "Pop\na1 , 0102 0101\na2 , 0202 0101\na3 , 0101 0303\n";
  // Completes a valid file for the tests after the table, and shows that the Pop keyword may be in
  // capitals.
  const std::string pop1 = "POP\nb1 , 0102 0101\nb2 , 0202 0101\nb3 , 0101 0303\n";
  struct bad {
    std::string text;
    std::string message;
  };
  // Many second populations here hold one individual where the template samples three, yet the
  // fault in the genotype is reported: parsing comes before the comparison with the template. Only
  // a well-formed file reaches the checks on the number of populations, their sizes and typed
  // loci.
  const bad cases[] = {
      {"title\nPop\n", "x.gen, line 2: a Pop line before any locus name"},
      {head, "x.gen, line 2: no Pop line: the file holds no population"},
      {head + pop0 + "POP\nb1 0102 0101\n",
       "x.gen, line 8: an individual is written 'label , genotypes', found no comma in 'b1 0102 "
       "0101'"},
      {head + pop0 + "POP\nb1 , 01x2 0101\n",
       "x.gen, line 8: a genotype is written with digits only, found '01x2'"},
      {head + pop0 + "POP\nb1 , 01 0101\n",
       "x.gen, line 8: the genotype '01' has one allele; diploid genotypes (4 or 6 digits) are "
       "needed"},
      {head + pop0 + "POP\nb1 , 00102 0101\n",
       "x.gen, line 8: a genotype has 4 digits (2-digit alleles) or 6 (3-digit alleles), found "
       "'00102'"},
      {head + pop0 + "POP\nb1 , 001002 0101\n",
       "x.gen, line 8: the genotype '001002' has 3-digit alleles, but the file's first genotype "
       "2-digit ones"},
      {head + pop0 + "POP\nb1 , 0002 0101\n",
       "x.gen, line 8: the genotype '0002' has one allele missing; only whole genotypes may be "
       "missing"},
      {head + pop0 + "POP\nb1 , 0102\n",
       "x.gen, line 8: the individual 'b1' has 1 genotypes for 2 loci"},
      {head + pop0,
       "x.gen: the file holds 1 populations (Pop lines), the template 2 demes; population d is "
       "deme d - 1"},
      {"title\nlocA\nPop\na1 , 01\n",
       "x.gen, line 4: the genotype '01' has one allele; diploid genotypes (4 or 6 digits) are "
       "needed"},
      {"title\nlocA\nlocB\nlocC\n" + pop0,
       "x.gen, line 6: the individual 'a1' has 2 genotypes for 3 loci"},
      {head + pop0 + "POP\nb1 , 0102 0101\n",
       "x.gen, line 7: population 2 holds 1 individuals, the template samples 3 in deme 1; they "
       "must agree"},
      {head + pop0 + "POP\nb1 , 0102 0000\nb2 , 0202 0000\nb3 , 0101 0000\n",
       "x.gen: locus locB has no typed genotype in population 2 (deme 1); its statistics would be "
       "undefined"},
  };
  for (const bad& c : cases) {
    try {
      reftable::observed_statistics(p, reftable::parse_genepop(c.text, "x.gen"), "x.gen", 0,
                                    switches{});
      // Reached only if nothing was thrown. It records the failure without ending the test, so the
      // remaining cases still run.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const error& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  // Lengths that are no whole number of repeats from the shortest.
  try {
    // The file is valid with unit 0. With unit 2 its codes 01 and 02 at locA are lengths, and
    // their difference of 1 is not a multiple of 2.
    reftable::observed_statistics(p, reftable::parse_genepop(head + pop0 + pop1, "x.gen"), "x.gen",
                                  2, switches{});
    ADD_FAILURE() << "accepted lengths 1 and 2 with repeat unit 2";
  } catch (const error& e) {
    EXPECT_EQ(std::string(e.what()),
              "x.gen: at locus locA the length 2 is not the shortest length 1 plus a whole "
              "number of repeat units of 2");
  }
  // The same file through the command line, with CR LF line ends and blank lines.
  scratch dir;
  write_text(dir / "t.txt", reftable::parameter_file_text(p, "observed template"));
  std::string crlf;
  // The extra newline puts a blank line between the locus names and the first Pop.
  for (char ch : head + "\n" + pop0 + pop1)
    crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  write_text(dir / "x.gen", crlf);
  const run_result r = tarnwick_in(dir.path(), "--observed t.txt x.gen");
  ASSERT_EQ(r.status, 0) << r.err;
  // The expected text comes from the file with plain newlines and no blank line, so equality shows
  // that neither difference affects the result.
  EXPECT_EQ(r.out,
            reftable::observed_statistics(p, reftable::parse_genepop(head + pop0 + pop1, "x.gen"),
                                          "x.gen", 0, switches{}));
  EXPECT_EQ(
      tarnwick_in(dir.path(), "--observed t.txt").err,
      "Use: ./Tarnwick --observed TEMPLATE FILE.gen [--repeat-unit k] [--output FILE] [--allstats] "
      "[--pwfst] [--strict] [--statistics study]\n");
  // Status 2 marks a file that cannot be opened, as opposed to one whose contents are refused.
  EXPECT_EQ(tarnwick_in(dir.path(), "--observed t.txt none.gen").status, 2);
}

}  // namespace
}  // namespace tarnwick::testing
