// Settings under which no attempt could ever be accepted, and rows too wide,
// are refused before the run; settings that are merely unlikely are not.
#include "parameters/feasibility.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/error.h"
#include "files/result_files.h"
#include "parameters/messages.h"
#include "tests/run/run_support.h"

namespace tarnwick {
namespace {

// The message of the refusal ("" when the settings are accepted).
std::string refusal(const parameters& p, const switches& sw = {}) {
  try {
    // Only the project's own error is caught; an exception of another type would escape and fail
    // the calling test.
    refuse_impossible(p, sw, "p.txt");
  } catch (const error& e) {
    EXPECT_EQ(e.status(), 1);
    return e.what();
  }
  return "";
}

// Counts spaces, which equals the number of names as long as each name in the header text is
// followed by exactly one space.
long long names_in(const output_header& h) {
  long long n = 0;
  for (std::size_t i = 0; i < h.text.size(); ++i) n += h.text[i] == ' ';
  return n;
}

parameters three_demes() {
  parameters p = testing::small_parameters("t");
  p.numberofdemes = 3;
  p.capacities = {200, 30, 30};
  // Deme 1 can be reached only through deme 2, so removing the single step 0 -> 2 cuts off both.
  p.migrationprobs = {{0, 0, 0.1}, {0, 0, 0}, {0, 0.2, 0}};  // 0 -> 2 -> 1
  p.samplesizes = {3, 3, 3};
  p.entrylines = {{messages::entry::retry, 23}, {messages::entry::target, 24}};
  return p;
}

TEST(Feasibility, RefusesSettingsNoAttemptCouldEverMeet) {
  struct row {
    const char* what;
    std::function<void(parameters&)> change;
    std::string message;  // "" = accepted
  };
  const std::string retry_line =
      "p.txt, line 23 (retry): an attempt is accepted only when more than ";
  const std::vector<row> rows = {
      {"every deme reached and founded", [](parameters&) {}, ""},
      {"propagule value 0, retry 2",
       [](parameters& p) {
         // More than 2 able demes means all three, but without migrants only deme 0 exists, so at
         // most 1 can supply its sample.
         p.propagules = {0};
         p.retry = 2;
       },
       retry_line + "2 demes can supply the full sample, but at most 1 ever can: deme 1 (sample "
                    "3) is never founded in replicate 1: its propagule value is 0, so no migrant "
                    "ever leaves a deme; deme 2 (sample 3) is never founded in replicate 1: its "
                    "propagule value is 0, so no migrant ever leaves a deme; no attempt could "
                    "ever be accepted (lower retry, or change the settings named)"},
      {"a later replicate's propagule value 0",
       [](parameters& p) {
         // Each replicate takes its own propagule value, so the 0 is met in replicate 3 only; the
         // next row runs two replicates and never uses it.
         p.propagules = {0.1, 5, 0};
         p.replicates = 3;
         p.retry = 1;
       },
       "is never founded in replicate 3"},
      {"a propagule value 0 no replicate uses",
       [](parameters& p) {
         p.propagules = {0.1, 5, 0};
         p.replicates = 2;
         p.retry = 1;
       },
       ""},
      {"a sampled deme no migration chain reaches",
       [](parameters& p) {
         p.migrationprobs[0][2] = 0;
         p.retry = 1;
       },
       "but at most 1 ever can: deme 1 (sample 3) is reached from deme 0 by no chain of positive "
       "migration probabilities; deme 2 (sample 3) is reached"},
      {"an unreached deme without a sample counts as able",
       [](parameters& p) {
         // Demes 1 and 2 are unreachable, yet a sample of 0 is always supplied, so three demes
         // count as able and 3 > 2 holds.
         p.migrationprobs[0][2] = 0;
         p.samplesizes = {3, 0, 0};
         p.retry = 2;
       },
       ""},
      {"a sample of deme 0 above its constant size",
       [](parameters& p) {
         // Deme 0 keeps its 200 individuals, so a sample of 300 rules it out. The two others
         // remain, and 2 is not more than 2; with retry 1 in the next row it is enough.
         p.samplesizes = {300, 3, 3};
         p.retry = 2;
       },
       "deme 0 (sample 300) has a constant size of 200, below its sample"},
      {"the same sample with a retry the other demes can meet",
       [](parameters& p) {
         p.samplesizes = {300, 3, 3};
         p.retry = 1;
       },
       ""},
      {"a fixed-length run of 0 generations",
       [](parameters& p) {
         p.generations = 0;
         p.retry = 1;
       },
       "deme 1 (sample 3) is never founded: the run has 0 generations"},
      {"0 generations, sampling deme 0 only",
       [](parameters& p) {
         // Only deme 0 is sampled and it exists from the start, so no generation is needed for the
         // other demes.
         p.generations = 0;
         p.samplesizes = {3, 0, 0};
         p.retry = 2;
       },
       ""},
      {"a target deme 1 can never reach",
       [](parameters& p) {
         // The step 0 -> 2 stays and only 2 -> 1 is removed. Deme 1 has no sample here, so the
         // refusal comes from the target state, not from retry.
         p.migrationprobs = {{0, 0, 0.1}, {0, 0, 0}, {0, 0, 0}};
         p.samplesizes = {3, 0, 3};
         p.targetstate = 10;
       },
       "p.txt, line 24 (target state): deme 1 must reach 10 individuals, but it is reached from "
       "deme 0 by no chain of positive migration probabilities; no attempt could ever be "
       "accepted"},
      {"a target above the capacity: unlikely, not impossible",
       [](parameters& p) { p.targetstate = 100; }, ""},
      {"a sample above a colonised deme's capacity: unlikely, not impossible",
       [](parameters& p) {
         // Both colonised demes have a capacity of 30. Unlike the constant size of deme 0, a
         // capacity is not treated as a hard limit, so samples of 50 are let through.
         p.samplesizes = {3, 50, 50};
         p.retry = 2;
       },
       ""},
      {"a tiny proportion of migrants can still found a deme",
       [](parameters& p) {
         p.propagules = {1e-9};
         p.retry = 2;
       },
       ""},
      {"no replicate: nothing runs",
       [](parameters& p) {
         // A propagule value of 0 with retry 2 is refused above; here no replicate would use it.
         p.replicates = 0;
         p.propagules = {0};
         p.retry = 2;
       },
       ""},
  };
  for (const row& r : rows) {
    // Each row changes a fresh copy, so no setting carries over to the next row.
    parameters p = three_demes();
    r.change(p);
    const std::string message = refusal(p);
    // The empty message needs its own comparison: a search for "" succeeds in any string, so a
    // wrong refusal would pass unnoticed.
    if (r.message.empty())
      EXPECT_EQ(message, "") << r.what;
    else
      EXPECT_NE(message.find(r.message), std::string::npos) << r.what << "\n" << message;
  }
}

TEST(Feasibility, CountsTheColumnsTheHeaderNames) {
  for (const switches sw :
       {switches{}, switches{false, true, true, false, false},
        switches{false, true, false, true, false}, switches{false, true, true, true, true}}) {
    parameters p = three_demes();
    p.numberofchromosomes = 2;
    p.lociperchromosome = {3, 1};
    // One rate for each gap between neighbouring loci: two for the 3 loci of the first chromosome,
    // none for the single locus of the second.
    p.recombinationrates = {{0.1, 0.1}, {}};
    EXPECT_EQ(output_columns(p, sw), names_in(make_output_header(p, sw)));
    // The spectrum of model 'j' is defined for two samples, hence the change to two demes. Samples
    // of 2 and 3 give 2 x 5 x 7 = 70 spectrum columns.
    p.mutationmodel = 'j';
    p.numberofdemes = 2;
    p.samplesizes = {2, 3};
    EXPECT_EQ(output_columns(p, sw), names_in(make_output_header(p, sw)));
  }
}

TEST(Feasibility, RefusesARowBeyondTheColumnBound) {
  parameters p = testing::small_parameters("t");
  p.mutationmodel = 'j';
  // The spectrum alone has 2 x 200001 x 200001 = 80000800002 columns, and 13 others make up the
  // total in the message. The count is far beyond 32 bits, so it must be computed in a wider type.
  p.samplesizes = {100000, 100000};
  EXPECT_EQ(refusal(p),
            "p.txt: the output row would have 80000800015 columns (model 'j' has 2 (2 n0 + 1) "
            "(2 n1 + 1) spectrum columns for the samples n0, n1), but at most 10000000 (the "
            "largest this program accepts) are allowed");
  p.samplesizes = {1000, 1000};  // 8 million columns: within the bound
  EXPECT_EQ(refusal(p), "");
  p.mutationmodel = 's';
  p.numberofdemes = 100;
  p.capacities.assign(100, 10);
  // Without samples the demes need not be founded, although no migration links them, so the column
  // bound is what refuses these settings.
  p.samplesizes.assign(100, 0);
  p.migrationprobs.assign(100, std::vector<double>(100, 0));
  // 100 demes form 100 x 99 / 2 = 4950 pairs, which gives 14850000 values over the loci, above the
  // bound of 10000000.
  p.lociperchromosome = {3000};  // 3000 x 4950 pairwise values
  EXPECT_EQ(refusal(p, switches{false, true, false, true, false}).find("p.txt: the output row"),
            0u);
}

}  // namespace
}  // namespace tarnwick
