/*
 * Throws a usage error for settings under which no attempt could be accepted, or whose output
 * would have too many columns. The acceptance check runs first: it follows positive migration
 * probabilities out from deme 0, then compares the demes able to supply their sample with the
 * retry setting. The column count is plain arithmetic on the sample sizes, loci and switches.
 */
#include "parameters/feasibility.h"

#include <algorithm>
#include <vector>

#include "core/error.h"
#include "parameters/messages.h"

namespace tarnwick {

namespace {

namespace msg = messages;

// Gives the first entry of that name, or 0 when the name was not recorded.
int line_of(const parameters& p, const std::string& name) {
  for (const auto& [entry, line] : p.entrylines)
    if (entry == name) return line;
  return 0;
}

// Demes that a chain of positive migration probabilities reaches from deme 0.
std::vector<bool> reached_from_source(const parameters& p) {
  const std::size_t D = p.migrationprobs.size();
  std::vector<bool> reached(D, false);
  std::vector<std::size_t> todo{0};
  reached[0] = true;
  while (!todo.empty()) {
    const std::size_t i = todo.back();
    todo.pop_back();
    for (std::size_t j = 0; j < D; ++j)
      if (!reached[j] && p.migrationprobs[i][j] > 0) {
        reached[j] = true;
        todo.push_back(j);
      }
  }
  return reached;
}

// Why deme d >= 1 can never hold an individual, or "" when it can.
class founding {
 public:
  explicit founding(const parameters& p) : reached_(reached_from_source(p)) {
    const bool fixed_length = p.targetstate == 0 || p.multiplemigrations;
    if (fixed_length && p.generations == 0) {
      never_ = msg::no_generation;
      return;
    }
    // The first replicate whose propagule value sends nobody.
    const int used = std::min<long long>(p.replicates, static_cast<long long>(p.propagules.size()));
    // One replicate that sends nobody is enough to block the run. Only values that a replicate
    // uses count: with 2 replicates and 5 values, a zero in the third is ignored.
    for (int r = 0; r < used; ++r)
      if (p.propagules[r] == 0) {
        never_ = msg::no_migrant(r + 1);
        return;
      }
  }
  std::string why_never(int d) const {
    if (!never_.empty()) return never_;
    return reached_[d] ? "" : msg::deme_unreachable;
  }

 private:
  std::vector<bool> reached_;
  std::string never_;
};

void refuse_unacceptable_attempts(const parameters& p, const std::string& source) {
  if (p.conditioned || p.replicates == 0) return;
  const founding f(p);
  const int D = p.numberofdemes;
  int able = 0, unable = 0;
  std::string reasons;
  for (int d = 0; d < D; ++d) {
    const int n = p.samplesizes[d];
    std::string why;
    // A deme with no sample keeps an empty reason and so counts as able. Deme 0 is judged by its
    // capacity alone, the others by whether they can be founded.
    if (n > 0)
      why = d == 0 ? (n > p.capacities[0] ? msg::source_below_sample(p.capacities[0]) : "")
                   : f.why_never(d);
    if (why.empty()) {
      ++able;
      continue;
    }
    if (++unable <= 3)
      reasons += (reasons.empty() ? "" : "; ") + msg::deme_never_supplies(d, n, why);
  }
  if (unable > 3) reasons += "; and " + std::to_string(unable - 3) + " demes more";
  // More than retry demes must be able: with retry 1, a single able deme is still refused.
  if (able <= p.retry)
    throw error(msg::at_entry(source, line_of(p, msg::entry::retry), msg::entry::retry,
                              msg::supply_impossible(able, p.retry, reasons)),
                exit_status::usage);
  if (p.targetstate >= 1) {
    const std::string why = f.why_never(1);
    if (!why.empty())
      throw error(msg::at_entry(source, line_of(p, msg::entry::target), msg::entry::target,
                                msg::target_impossible(p.targetstate, why)),
                  exit_status::usage);
  }
}

}  // namespace

long long output_columns(const parameters& p, const switches& sw) {
  const long long D = p.numberofdemes;
  long long statistics = 0;
  if (p.mutationmodel == 'j') {
    statistics = 2 * (2LL * p.samplesizes[0] + 1) * (2LL * p.samplesizes[1] + 1);
  } else {
    const long long per_locus =
        (sw.printallstats ? 4 + 5 * D : 0) + (sw.printpwFST ? D * (D - 1) / 2 : 0);
    // Example with two demes and both switches on: per_locus is 14 + 1 = 15, so a chromosome of 3
    // loci adds 45 + 3 + 16 = 64 columns.
    for (int L : p.lociperchromosome)
      statistics += L * per_locus + (sw.printallstats ? D + 1 : 0) + 16;
    if (sw.studystats) statistics += 11 * D + 6 * (D * (D - 1) / 2);
  }
  return 2 * D + 5 + statistics + 2 * D;
}

void refuse_impossible(const parameters& p, const switches& sw, const std::string& source) {
  refuse_unacceptable_attempts(p, source);
  const long long columns = output_columns(p, sw);
  if (columns > max_output_columns) {
    const std::string what =
        p.mutationmodel == 'j'
            ? "model 'j' has 2 (2 n0 + 1) (2 n1 + 1) spectrum columns for the samples n0, n1"
            : "the statistics of every chromosome and, under the build switches, of every locus";
    throw error(msg::in_file(source, msg::too_many_columns(columns, max_output_columns, what)),
                exit_status::usage);
  }
}

}  // namespace tarnwick
