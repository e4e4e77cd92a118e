// The memory estimate of one replicate: what each setting costs, the refusal
// above the machine's memory, and running out of memory anyway as a stop.
#include "parameters/memory_estimate.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/error.h"
#include "tests/run/binary_support.h"
#include "tests/run/run_support.h"

namespace tarnwick {
namespace {

TEST(MemoryEstimate, GrowsWithWhatEachSettingCosts) {
  parameters p = testing::small_parameters("m");
  const memory_estimate base = estimate_memory(p, switches{});
  EXPECT_EQ(base.generations, p.generations + 1);
  EXPECT_FALSE(base.open_length);
  EXPECT_EQ(base.chromosome, 0);
  EXPECT_GT(base.records, 0);
  EXPECT_GT(base.genealogy, 0);
  EXPECT_GT(base.output, 0);

  // Records: linear in the generations; the genealogy: in loci and in copies.
  p.generations = 10 * (p.generations + 1) - 1;
  EXPECT_DOUBLE_EQ(estimate_memory(p, switches{}).records, 10 * base.records);
  p = testing::small_parameters("m");
  p.lociperchromosome = {20};
  EXPECT_NEAR(estimate_memory(p, switches{}).genealogy, 10 * base.genealogy, 1e-6 * base.genealogy);
  p.numberofchromosomes = 2;
  p.lociperchromosome = {2, 40};
  p.recombinationrates = {{0.1}, std::vector<double>(39, 0.1)};
  EXPECT_EQ(estimate_memory(p, switches{}).chromosome, 1);  // the largest counts
  p.samplesizes = {0, 0};
  EXPECT_EQ(estimate_memory(p, switches{}).genealogy, 0);  // nothing is traced

  // A run to a target is counted at a fixed number of generations.
  p = testing::small_parameters("m");
  p.targetstate = 10;
  const memory_estimate open = estimate_memory(p, switches{});
  EXPECT_TRUE(open.open_length);
  EXPECT_EQ(open.generations, estimated_open_generations + 1);

  // The per-locus switches make the row wider.
  p = testing::small_parameters("m");
  EXPECT_GT(estimate_memory(p, switches{false, true, true, true, false}).output, base.output);
}

TEST(MemoryEstimate, RefusesARunAboveTheMachinesMemory) {
  parameters p = testing::small_parameters("m");
  p.generations = 2000000000;
  const double needed = estimate_memory(p, switches{}).total();
  EXPECT_NO_THROW(refuse_beyond_memory(p, switches{}, 2 * needed, "p.txt"));
  EXPECT_NO_THROW(refuse_beyond_memory(p, switches{}, 0, "p.txt"));  // unknown: not refused
  try {
    refuse_beyond_memory(p, switches{}, 1024.0 * 1024 * 1024, "p.txt");
    ADD_FAILURE() << "not refused";
  } catch (const error& e) {
    EXPECT_EQ(e.status(), 1);
    const std::string m = e.what();
    EXPECT_EQ(m.rfind("p.txt: one replicate would need about ", 0), 0u) << m;
    EXPECT_NE(m.find(" of memory at its peak, more than this machine has (1.0 GiB); most of it is "
                     "the records of 2000000001 generations ("),
              std::string::npos)
        << m;
    EXPECT_NE(m.find("; see the estimate of --check, or run with --no-memory-check"),
              std::string::npos);
  }
  EXPECT_EQ(bytes_text(512), "512 bytes");
  EXPECT_EQ(bytes_text(1536), "1.5 KiB");
  EXPECT_EQ(bytes_text(3.0 * 1024 * 1024 * 1024), "3.0 GiB");
}

// Through the program: the refusal touches no file, --no-memory-check runs,
// and memory that runs out anyway is a stop (status 3) naming the replicate,
// the generation and what grew. The address-space limit does not work under
// AddressSanitizer, which reserves far more.
TEST(MemoryEstimate, ThroughTheProgram) {
  const std::string text = testing::edited(testing::example_text("colonisation.txt"),
                                           {{4, "1 replicates"}, {13, "2000000000 generations"}});
  const testing::scratch folder;
  std::ofstream(folder / "p.txt") << text;
  run_result r = tarnwick_in(folder.path(), "p.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("p.txt: one replicate would need about "), std::string::npos) << r.err;
  EXPECT_EQ(files_in(folder.path()), std::vector<std::string>{"p.txt"});
  r = tarnwick_in(folder.path(), "--check p.txt");
  EXPECT_EQ(r.status, 1);
  r = tarnwick_in(folder.path(), "--check --no-memory-check p.txt");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\nMemory: about "), std::string::npos);
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "no address-space limit under AddressSanitizer";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "no address-space limit under AddressSanitizer";
#endif
#endif
  r = tarnwick_in(folder.path(), "--no-memory-check p.txt", "ulimit -v 200000 && ");
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err.rfind("Allee set 1, replicate 1, attempt 1, generation ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(": out of memory while the records of the forward run grew (one per "
                       "generation, 2 demes); --check estimates what one replicate needs (see "
                       "Limits in the README) (run stopped before its first replicate was "
                       "complete; no result file was replaced)\n"),
            std::string::npos)
      << r.err;
  // Stopped in its first replicate: its temporary files went with it.
  EXPECT_EQ(files_in(folder.path()), std::vector<std::string>{"p.txt"});
}

}  // namespace
}  // namespace tarnwick
