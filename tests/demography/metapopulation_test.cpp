// The metapopulation: its initial state, the generation cycle's records and
// their invariants, print_history, and the stop that names the generation.
#include "demography/metapopulation.h"

#include <gtest/gtest.h>

#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "core/error.h"

namespace tarnwick {
namespace {

using matrix = std::vector<std::vector<double>>;

metapopulation build(std::vector<int> sizes, std::vector<int> capacities, matrix migration,
                     double propagule, char model, double extinction = 0, double growthrate = 0.5) {
  const int d = static_cast<int>(sizes.size());
  return metapopulation(d, std::move(sizes), std::move(capacities), growthrate, 0.1, 0.2, 0.01,
                        extinction, std::move(migration), propagule, model);
}

std::string printed(const metapopulation& meta) {
  std::ostringstream out;
  meta.print_history(out);
  return out.str();
}

TEST(MetapopulationTest, FreshlyBuilt) {
  const metapopulation meta =
      build({100, 0, 0}, {100, 50, 60}, {{0, 0.1, 0.1}, {0.2, 0, 0}, {0, 0, 0}}, 0.5, 'g', 0.1);
  ASSERT_EQ(meta.history.size(), 1u);
  EXPECT_EQ(meta.history[0], (generation_record{{100, 0, 0}}));
  EXPECT_TRUE(meta.foundersizes.empty());
  EXPECT_EQ(meta.immigrants, (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(meta.get_familysizes(), familysizes_t(3));
  EXPECT_EQ(printed(meta), "gen. 0: 100 0 0 / \n");
}

TEST(MetapopulationTest, TheSourceNeverGoesExtinct) {
  // Extinction probability 1: the occupied deme 1 dies in its first step,
  // while the source keeps its 100 and founds deme 2 with 4 individuals.
  engine rng(6u);
  metapopulation meta = build({100, 30, 0}, {100, 50, 60}, {{0, 0, 1}, {0, 0, 0}, {0, 0, 0}}, 4,
                              'g', 1.0);
  meta.next_gen(false, rng);
  EXPECT_EQ(meta.history[1], (generation_record{{100, 0, 4}, {0, 2, 4}}));
  EXPECT_EQ(meta.get_familysizes(), (familysizes_t{{}, {{}}, {{}}}));
}

TEST(MetapopulationTest, TwoLineExample) {
  engine rng(1u);
  metapopulation meta = build({100, 0}, {100, 50}, {{0, 1}, {0, 0}}, 3, 'z');
  meta.next_gen(false, rng);
  EXPECT_EQ(printed(meta), "gen. 1: 100 0 / \ngen. 0: 100 3 / 0 1 3 / \n");
  EXPECT_EQ(meta.foundersizes, (std::vector<int>{3}));
}

// Migrants sent in a generation join their destination only in the next one.
TEST(MetapopulationTest, MigrantsArriveNextGeneration) {
  engine rng(1u);
  metapopulation meta = build({10, 5, 0}, {10, 10, 10}, {{0, 0, 0}, {0, 0, 1}, {0, 0, 0}}, 2, 'z');
  meta.next_gen(false, rng);
  // Deme 0: 3 uniforms; deme 1: extinction + 3; deme 2 still empty: none.
  EXPECT_EQ(rng.outputs(), 7u);
  EXPECT_EQ(meta.history[1], (generation_record{{10, 3, 2}, {1, 2, 2}}));
  meta.next_gen(false, rng);
  EXPECT_EQ(meta.history[2], (generation_record{{10, 1, 4}, {1, 2, 2}}));
  EXPECT_EQ(meta.foundersizes, (std::vector<int>{0, 0}));
}

TEST(MetapopulationTest, NoMigrationGivesSizesOnly) {
  engine rng(1u);
  metapopulation meta = build({100, 20}, {100, 50}, {{0, 0}, {0, 0}}, 3, 'p');
  for (int t = 0; t < 5; ++t) meta.next_gen(false, rng);
  for (const generation_record& record : meta.history) EXPECT_EQ(record.size(), 1u);
  EXPECT_EQ(meta.foundersizes, (std::vector<int>(5, 0)));
}

// After T generations: T + 1 records, T founder entries; every record is the
// sizes list then events in (source, destination) order with positive
// counts; each size is what its deme bred, less what it sent, plus what
// arrived; deme 0 is its constant size plus what arrived.
void verify_records(const metapopulation& meta, int generations, int source_size) {
  const int d = meta.numberofdemes;
  ASSERT_EQ(meta.history.size(), static_cast<std::size_t>(generations) + 1);
  ASSERT_EQ(meta.foundersizes.size(), static_cast<std::size_t>(generations));
  const familysizes_t families = meta.get_familysizes();
  ASSERT_EQ(families.size(), static_cast<std::size_t>(d));
  EXPECT_TRUE(families[0].empty());
  for (int i = 1; i < d; ++i) EXPECT_EQ(families[i].size(), static_cast<std::size_t>(generations));
  EXPECT_EQ(meta.history[0][0].size(), static_cast<std::size_t>(d));
  for (int t = 1; t <= generations; ++t) {
    const generation_record& record = meta.history[t];
    ASSERT_EQ(record[0].size(), static_cast<std::size_t>(d));
    std::vector<int> in(d, 0), out(d, 0);
    for (std::size_t e = 1; e < record.size(); ++e) {
      const std::vector<int>& event = record[e];
      ASSERT_EQ(event.size(), 3u);
      EXPECT_NE(event[0], event[1]);
      EXPECT_GT(event[2], 0);
      if (e > 1) {
        const std::vector<int>& prev = record[e - 1];
        EXPECT_TRUE(prev[0] < event[0] || (prev[0] == event[0] && prev[1] < event[1]))
            << "generation " << t << " event " << e;
      }
      out[event[0]] += event[2];
      in[event[1]] += event[2];
    }
    EXPECT_EQ(meta.foundersizes[t - 1], in[1]);
    EXPECT_EQ(record[0][0], source_size + in[0]);
    for (int i = 1; i < d; ++i) {
      const family_list& bred = families[i][t - 1];
      const int born = std::accumulate(bred.begin(), bred.end(), 0);
      EXPECT_EQ(record[0][i], born - out[i] + in[i]) << "generation " << t << " deme " << i;
    }
  }
}

TEST(MetapopulationTest, RecordsAfterManyGenerations) {
  const matrix migration = {
      {0, 0.3, 0.3, 0.3}, {0.2, 0, 0.2, 0.2}, {0.1, 0.1, 0, 0.1}, {0.3, 0.3, 0.3, 0}};
  struct row {
    double propagule;
    bool multiplemigrations;
    char model;
  };
  const row cases[] = {{0.2, true, 'g'}, {30, false, 'f'}, {0.2, false, 'n'}, {3, true, 'e'}};
  engine rng(99u);
  for (const row& c : cases) {
    metapopulation meta =
        build({200, 0, 0, 0}, {200, 100, 80, 60}, migration, c.propagule, c.model, 0.05, 0.8);
    const int generations = 30;
    for (int t = 0; t < generations; ++t) meta.next_gen(c.multiplemigrations, rng);
    SCOPED_TRACE(std::string("model ") + c.model);
    verify_records(meta, generations, 200);
    // The source deme founds each deme once unless multiple migrations are allowed.
    int from_source = 0;
    for (const generation_record& record : meta.history) {
      for (std::size_t e = 1; e < record.size(); ++e) from_source += record[e][0] == 0;
    }
    if (!c.multiplemigrations) {
      EXPECT_LE(from_source, 3);
    }
    // The run exercised breeding and migration between the other demes too.
    int bred = 0, between_others = 0;
    for (const auto& deme_lists : meta.get_familysizes()) {
      for (const family_list& list : deme_lists) bred += !list.empty();
    }
    for (const generation_record& record : meta.history) {
      for (std::size_t e = 1; e < record.size(); ++e) between_others += record[e][0] != 0;
    }
    EXPECT_GT(bred, 10);
    EXPECT_GT(between_others, 0);
  }
}

// The records and deme states two metapopulations have reached.
void expect_same_state(metapopulation& a, metapopulation& b) {
  EXPECT_EQ(a.history, b.history);
  EXPECT_EQ(a.foundersizes, b.foundersizes);
  EXPECT_EQ(a.immigrants, b.immigrants);
  EXPECT_EQ(a.get_familysizes(), b.get_familysizes());
  for (std::size_t d = 0; d < a.demes.size(); ++d) {
    EXPECT_EQ(a.demes[d].size, b.demes[d].size);
    EXPECT_EQ(a.demes[d].migrationprobs, b.demes[d].migrationprobs);
  }
}

// An attempt after restart() gives the records and draws of a fresh
// metapopulation: only the storage of the attempts before is reused, never
// their values, whether they ran longer or shorter.
TEST(MetapopulationTest, ARestartGivesTheRecordsOfAFreshOne) {
  const matrix migration = {{0, 0.3, 0.3}, {0.2, 0, 0.2}, {0.1, 0.1, 0}};
  auto three = [&](char model) {
    return build({200, 0, 0}, {200, 100, 80}, migration, 0.2, model, 0.05, 0.8);
  };
  auto run = [](metapopulation& m, int generations, std::uint32_t seed) {
    engine rng(seed);
    for (int t = 0; t < generations; ++t) m.next_gen(false, rng);
    return rng.outputs();
  };
  for (const char model : {'g', 'e', 'p', 'f'}) {
    SCOPED_TRACE(std::string("model ") + model);
    metapopulation m = three(model);
    run(m, 40, 5u);
    for (const int generations : {25, 10, 30}) {
      m.restart();
      const std::uint64_t outputs = run(m, generations, 6u + generations);
      metapopulation fresh = three(model);
      EXPECT_EQ(outputs, run(fresh, generations, 6u + generations));
      expect_same_state(m, fresh);
    }
  }
}

// Deferred quiet generations, once settled, are the records, draws and deme
// states of generations written one by one: with rare migration (long quiet
// runs, then colonisation, extinction and quiet again; none, past the block
// written at once), at every settle point, and in an attempt after a restart
// of a deferred one.
TEST(MetapopulationTest, DeferredQuietGenerationsSettleToTheSameRecords) {
  auto two = [](char model, double m, double extinction) {
    return build({300, 0, 0}, {300, 40, 30}, {{0, m, m / 2}, {0, 0, 0.05}, {0.02, 0, 0}}, 0.3,
                 model, extinction, 0.7);
  };
  for (const char model : {'g', 'p', 'e'})
    for (const double m : {0.0, 0.01, 0.2})
      for (const std::uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(std::string("model ") + model + ", migration " + std::to_string(m) +
                     ", seed " + std::to_string(seed));
        metapopulation plain = two(model, m, 0.3);
        metapopulation deferred = two(model, m, 0.3);
        engine a(seed), b(seed);
        for (int attempt = 0; attempt < 2; ++attempt) {
          if (attempt) {
            plain.restart();
            deferred.restart();
          }
          deferred.defer_quiet();
          const int generations = m == 0 ? 9000 : 60;
          for (int t = 1; t <= generations; ++t) {
            plain.next_gen(false, a);
            deferred.next_gen(false, b);
            EXPECT_EQ(deferred.last_sizes(), plain.history.back()[0]);
            if (generations < 100 && t % 25 == 0) deferred.settle();
          }
          deferred.settle();
          EXPECT_EQ(a.outputs(), b.outputs());
          expect_same_state(deferred, plain);
        }
      }
}

TEST(MetapopulationTest, SingleDemeRecordsNoFounders) {
  engine rng(1u);
  metapopulation meta = build({100}, {100}, {{0}}, 3, 'p');
  meta.next_gen(false, rng);
  meta.next_gen(false, rng);
  EXPECT_EQ(meta.foundersizes, (std::vector<int>{0, 0}));
  EXPECT_EQ(meta.history.back(), (generation_record{{100}}));
}

TEST(MetapopulationTest, DomainViolationNamesTheGeneration) {
  engine rng(1u);
  // Deme 1 is founded by 10 in generation 1 and breeds in generation 2 with
  // lambda = exp(1.8): mean offspring per unit above 4 under 'b'.
  metapopulation meta = build({100, 0}, {100, 100}, {{0, 1}, {0, 0}}, 10, 'b', 0, 2.0);
  meta.demes[1].allee_a = 0;
  meta.demes[1].allee_b = 0;
  meta.next_gen(false, rng);
  try {
    meta.next_gen(false, rng);
    ADD_FAILURE() << "no stop";
  } catch (const error& e) {
    EXPECT_EQ(e.status(), exit_status::stopped);
    EXPECT_EQ(std::string(e.what()),
              "stopped in generation 2, deme 1: binomial probability m/4 = 3.0248237322064733 of "
              "offspring model 'b' exceeds 1 (mean offspring per breeding unit above 4) at N = "
              "10, K = 100, lambda = 6.0496474644129465");
  }
}

// A deme whose size with the migrants arriving passes the int range of the
// records stops the run instead of wrapping to a negative size.
TEST(MetapopulationTest, ASizeWithArrivingMigrantsBeyondTheIntRangeStops) {
  engine rng(1u);
  // The source of 2e9 sends a fixed propagule of 2e9 to deme 1 of 1e9 and to deme 2.
  metapopulation meta = build({2000000000, 1000000000, 0}, {2000000000, 1000000000, 1000},
                              {{0, 1, 1}, {0, 0, 0}, {0, 0, 0}}, 2e9, 'x', 0, 1.0);
  try {
    meta.next_gen(true, rng);
    ADD_FAILURE() << "no stop";
  } catch (const error& e) {
    EXPECT_EQ(e.status(), exit_status::stopped);
    const std::string m = e.what();
    EXPECT_EQ(m.rfind("stopped in generation 1, deme 1: size ", 0), 0u) << m;
    EXPECT_NE(m.find(" with the migrants arriving exceeds the largest deme size 2147483647"),
              std::string::npos)
        << m;
  }
  // Just within the range: recorded as is.
  metapopulation fits = build({2000000000, 100000000, 0}, {2000000000, 100000000, 1000},
                              {{0, 1, 0}, {0, 0, 0}, {0, 0, 0}}, 2e9, 'x', 0, 1.0);
  fits.next_gen(true, rng);
  EXPECT_GT(fits.history.back()[0][1], 2000000000);
  EXPECT_EQ(fits.immigrants[1], 2000000000);
}

TEST(MetapopulationTest, ListsShorterThanTheDemesAreAnInternalError) {
  auto status = [](auto make) {
    try {
      make();
    } catch (const error& e) {
      return e.status();
    }
    return 0;
  };
  EXPECT_EQ(status([] {
              build({100, 0}, {100}, {{0, 1}, {0, 0}}, 3, 'p');
            }),
            exit_status::internal);
  EXPECT_EQ(status([] {
              build({100, 0}, {100, 50}, {{0, 1}, {0}}, 3, 'p');
            }),
            exit_status::internal);
  EXPECT_EQ(status([] { build({}, {}, {}, 3, 'p'); }), exit_status::internal);
}

}  // namespace
}  // namespace tarnwick
