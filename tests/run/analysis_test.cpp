// Founder statistics from hand-made migration records.
#include "run/analysis.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

TEST(SamplePairs, PairsOfSampledCopies) {
  EXPECT_EQ(sample_pairs({5, 0, 1}), (std::vector<double>{45, 0, 1}));
}

TEST(FounderStatistics, SameFounderAndSameFoundingEvent) {
  // Deme 1 (2 n = 10 copies, 45 pairs): founders of 3 and 2 copies in
  // generation 5, one of 4 copies in generation 9. Deme 0 has no record.
  const std::vector<std::vector<migration_record>> records = {{{5, 1, 3}, {5, 1, 2}, {9, 1, 4}}};
  founder_probabilities acc(2, 1);
  add_founder_statistics(records, 1, sample_pairs({2, 5}), 0, acc);
  EXPECT_DOUBLE_EQ(acc.samefounder[1][0], 10.0 / 45);
  EXPECT_DOUBLE_EQ(acc.samefoundevent[1][0], 16.0 / 45);
  EXPECT_EQ(acc.samefounder[0][0], 1);
  EXPECT_EQ(acc.samefoundevent[0][0], 1);
  const std::vector<double> expected = {1, 1, 10.0 / 45, 16.0 / 45};
  const std::vector<double> columns = founder_columns(acc);
  ASSERT_EQ(columns.size(), expected.size());
  for (std::size_t i = 0; i < columns.size(); ++i) EXPECT_DOUBLE_EQ(columns[i], expected[i]) << i;
}

TEST(FounderStatistics, EventsOfSeveralDemesAndLociAverage) {
  // Two loci: at locus 0 one event brings 2 copies to deme 0 and 3 to deme 1
  // (same generation, different demes); locus 1 has no record at all.
  const std::vector<std::vector<migration_record>> records = {{{4, 0, 2}, {4, 1, 1}, {4, 1, 2}},
                                                              {}};
  founder_probabilities acc(2, 2);
  const std::vector<double> pairs = sample_pairs({2, 3});  // 6 and 15 pairs
  add_founder_statistics(records, 2, pairs, 1, acc);
  EXPECT_DOUBLE_EQ(acc.samefounder[0][1], 1.0 / (2 * 6) + 1.0 / 2);
  EXPECT_DOUBLE_EQ(acc.samefoundevent[0][1], 1.0 / (2 * 6) + 1.0 / 2);
  EXPECT_DOUBLE_EQ(acc.samefounder[1][1], 1.0 / (2 * 15) + 1.0 / 2);
  EXPECT_DOUBLE_EQ(acc.samefoundevent[1][1], 3.0 / (2 * 15) + 1.0 / 2);
  // Chromosome 0 untouched: the means over chromosomes count it as 0.
  EXPECT_EQ(acc.samefounder[0][0], 0);
  EXPECT_DOUBLE_EQ(founder_columns(acc)[0], (1.0 / 12 + 0.5) / 2);
}

}  // namespace
}  // namespace tarnwick
