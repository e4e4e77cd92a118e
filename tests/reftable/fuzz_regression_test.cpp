// The table readers' fuzz seeds and kept inputs (fuzz/seeds_tables/), and the
// parameter reader's, replayed through the fuzz target's checks: every input
// is accepted or refused with one line, and what the parameter reader accepts
// the parameter writer writes back into the same file.
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz/table_checks.h"
#include "tests/run/run_support.h"

namespace tarnwick {
namespace {

TEST(TableFuzzRegression, EveryKeptInputIsReadOrRefusedCleanly) {
  int inputs = 0;
  for (const char* folder :
       {"fuzz/seeds_tables", "fuzz/seeds", "tests/run/fixtures/fuzz", "examples"})
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(TARNWICK_SOURCE_DIR) + "/" + folder)) {
      if (!entry.is_regular_file()) continue;
      const std::string text = testing::read_file(entry.path());
      ++inputs;
      EXPECT_EQ(fuzzing::prior_file_fault(text), "") << entry.path();
      EXPECT_EQ(fuzzing::genepop_fault(text), "") << entry.path();
      std::istringstream in(text);
      try {
        const parameters p = read_parameters(in, nullptr, "kept");
        EXPECT_EQ(fuzzing::writer_fault(p), "") << entry.path();
      } catch (const error&) {
        // Refusals are the parameter reader's own test.
      }
    }
  EXPECT_GT(inputs, 10);
  // Expressions nested without end are refused, not followed down the stack.
  EXPECT_EQ(fuzzing::prior_file_fault("growth_rate uniform 0 " + std::string(100000, '(') + "1\n"),
            "");
  EXPECT_EQ(fuzzing::prior_file_fault("growth_rate uniform 0 " + std::string(100000, '-') + "1\n"),
            "");
  EXPECT_EQ(fuzzing::prior_file_fault("growth_rate uniform 0 2" + std::string(100000, '^') + "\n"),
            "");
}

}  // namespace
}  // namespace tarnwick
