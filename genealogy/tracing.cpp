// Tracing the sample back through the records of a forward run: the deme of
// birth of every package, the parents deme by deme, and at the end the
// coalescent in the source deme and the final ordering of the trees.
#include <boost/random/uniform_smallint.hpp>
#include <ostream>

#include "core/error.h"
#include "core/int_lists.h"
#include "core/stop_request.h"
#include "genealogy/genealogy.h"
#include "genealogy/messages.h"

namespace tarnwick {

namespace {

using origin_entry = std::array<int, 3>;  // {source deme, deme, count}
using placement = std::array<int, 2>;     // {deme, package index}

bool known_offspringmodel(char model) {
  for (char letter : {'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'm', 'n', 'p', 'q', 't', 'x'})
    if (model == letter) return true;
  return false;
}

// Every record must have D sizes and events between existing demes, so that
// the walk never indexes past a list.
void check_records(const history_t& history, int demes) {
  if (history.empty()) throw error(genealogy_messages::no_records(), exit_status::usage);
  for (std::size_t r = 0; r < history.size(); ++r) {
    const generation_record& record = history[r];
    const std::size_t sizes = record.empty() ? 0 : record[0].size();
    if (sizes != static_cast<std::size_t>(demes))
      throw error(genealogy_messages::record_sizes(r, sizes, demes), exit_status::usage);
    for (std::size_t e = 1; e < record.size(); ++e) {
      const std::vector<int>& event = record[e];
      if (event.size() != 3 || event[0] < 0 || event[0] >= demes || event[1] < 0 ||
          event[1] >= demes)
        throw error(genealogy_messages::record_event(r, e - 1), exit_status::usage);
    }
  }
}

int largest_count(const std::vector<int>& lineagesperlocus) {
  return lineagesperlocus.empty() ? 0 : maximum(lineagesperlocus);
}

}  // namespace

void genealogy::build(const history_t& history, const std::vector<double>& rates,
                      const familysizes_t& familysizes, engine& rng) {
  namespace msg = genealogy_messages;
  // The trace stream in a local: the checks of it need not reload it.
  std::ostream* const out = trace;
  const int loci = static_cast<int>(trees.size());
  const auto demes = static_cast<std::size_t>(numberofdemes);
  if (!known_offspringmodel(offspringmodel))
    throw error(msg::unknown_offspringmodel(offspringmodel), exit_status::usage);
  if (rates.size() != static_cast<std::size_t>(loci > 1 ? loci - 1 : 0))
    throw error(msg::rates_length(rates.size(), loci), exit_status::usage);
  std::size_t sampled = 0;
  for (const auto& packages : lineages) sampled += packages.size();
  if (sampled == 0) throw error(msg::empty_sample(), exit_status::usage);
  check_records(history, numberofdemes);

  const bool recorded_families = offspringmodel != 'p' && offspringmodel != 'x';
  const int n = static_cast<int>(history.size());
  // Working lists kept over the steps so that a step allocates little.
  std::vector<std::vector<origin_entry>> composition(demes);
  std::vector<std::vector<placement>> placements(demes);
  family_list families;
  const recombination_map map(rates);

  int T = 0;
  for (int a = 1; n > 1;) {
    poll_stop();  // a step over many loci takes a while: a stop is honoured between steps
    const int M = largest_count(lineagesperlocus);
    if (M < 2) {
      T = a - 1;
      break;
    }
    if (out) *out << "t = " << a << " maximum number of lineages: " << M << '\n';

    const generation_record& record = history[static_cast<std::size_t>(n - a)];
    const std::vector<int>& sizes = record[0];
    for (std::size_t i = 0; i < demes; ++i) {
      composition[i].clear();
      composition[i].push_back({static_cast<int>(i), static_cast<int>(i), sizes[i]});
    }
    for (std::size_t e = 1; e < record.size(); ++e) {
      const std::vector<int>& event = record[e];
      auto& into = composition[static_cast<std::size_t>(event[1])];
      into.push_back({event[0], event[1], event[2]});
      into[0][2] -= event[2];
    }
    if (out) {
      *out << "migration: " << '\n';
      for (std::size_t j = 0; j < demes; ++j) {
        *out << "deme " << j << ": ";
        for (const origin_entry& entry : composition[j])
          *out << entry[0] << " " << entry[1] << " " << entry[2] << " " << "/ ";
        *out << '\n';
      }
    }

    // Deme of birth: the individuals of Y are drawn without replacement.
    for (auto& list : placements) list.clear();
    for (std::size_t y = 0; y < demes; ++y) {
      const int Y = static_cast<int>(y);
      if (out) *out << "lineages in deme " << Y << ":" << '\n';
      const std::vector<lineage_package>& packages = lineages[y];
      if (packages.size() > static_cast<std::size_t>(sizes[y] < 0 ? 0 : sizes[y]))
        throw error(msg::more_packages_than_individuals(a, Y, packages.size(), sizes[y]),
                    exit_status::stopped);
      std::vector<origin_entry>& origins = composition[y];
      for (std::size_t k = 0; k < packages.size(); ++k) {
        const int F = sizes[y] - static_cast<int>(k);
        if (out) *out << "number left: " << F << ", ";
        const int chosen = boost::random::uniform_smallint<int>(1, F)(rng);
        if (out) *out << "individual chosen: " << chosen << ", " << "cum: ";
        std::size_t e = 0;
        long long sum = 0;
        for (; e < origins.size(); ++e) {
          sum += origins[e][2];
          if (out) *out << sum << " ";
          if (sum >= chosen) break;
        }
        if (e == origins.size())
          throw internal_error("build: origin composition of deme " + std::to_string(Y) +
                               " holds fewer individuals than its size");
        if (out) *out << ", ";
        origins[e][2] -= 1;
        const int source = origins[e][0];
        if (out) *out << "send lineage to deme " << source << ", ";
        // Written in place: an array built on the stack and copied whole
        // waits for its two halves to be stored.
        placement& placed = placements[static_cast<std::size_t>(source)].emplace_back();
        placed[0] = Y;
        placed[1] = static_cast<int>(k);
        if (source != Y) {
          if (out) *out << "(migration event) " << '\n';
          for (const chromosome_copy& copy : packages[k].chromosomes)
            for (const lineage l : copy) {
              // The copies of Y below the lineage that had not entered Y
              // before enter it here, and only here.
              const auto s = static_cast<std::size_t>(l.locus);
              node& entering = trees[s][static_cast<std::size_t>(l.node)];
              migrationrecords[s].push_back({a, Y, entering.pending});
              entering.pending = 0;
              if (entry_nodes) (*entry_nodes)[s].push_back(entering.number);
            }
        }
      }
    }

    const std::size_t parent_record = static_cast<std::size_t>(n - a - 1);
    for (std::size_t j = 0; j < demes; ++j) {
      families.clear();
      if (recorded_families && j != 0) {
        if (j >= familysizes.size() || parent_record >= familysizes[j].size())
          throw error(msg::absent_families(offspringmodel, static_cast<int>(j), n - a),
                      exit_status::usage);
        // Only a deme with children to place reads its families.
        if (!placements[j].empty()) families = familysizes[j][parent_record];
      }
      ancestorfinding(placements[j], static_cast<int>(j), history[parent_record][0][j], families,
                      map, a, rng);
    }
    lineages.swap(ancestors);
    for (auto& list : ancestors) list.clear();

    ++a;
    if (a >= n) {
      T = n - 1;
      break;
    }
  }

  // With one lineage left at every locus each tree is whole: its nodes are
  // in the store already.
  if (largest_count(lineagesperlocus) > 1 && loci > 0) {
    // Only the source is occupied at the start of a forward run; lineages
    // anywhere else would be lost to the trees.
    for (std::size_t d = 1; d < demes; ++d)
      if (!lineages[d].empty())
        throw error(msg::lineages_outside_source(static_cast<int>(d), lineages[d].size()),
                    exit_status::usage);
    coalesce_after_records(T, history[0][0][0], rng);
  }
  sort_final();
  // The trees are whole: the packages are done with, and their lists go
  // back to the pool for the next genealogy of this thread.
  for (std::vector<std::vector<lineage_package>>* packages : {&lineages, &ancestors})
    for (std::vector<lineage_package>& deme : *packages) {
      for (lineage_package& package : deme)
        for (chromosome_copy& copy : package.chromosomes) pool_->give(copy);
      deme.clear();
    }
  for (lineage_package& package : split_)
    for (chromosome_copy& copy : package.chromosomes) pool_->give(copy);
  // Short lists only, and not too many (2 MiB at most): long ones are rare
  // and would make the pool grow from one genealogy to the next.
  pool_->trim(8192, 32);
}

}  // namespace tarnwick
