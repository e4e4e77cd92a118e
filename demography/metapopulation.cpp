// The metapopulation of one attempt: construction, the generation cycle and
// the records the backward pass walks.
#include "demography/metapopulation.h"

#include <climits>
#include <ostream>
#include <utility>

#include "core/error.h"
#include "demography/domain_error.h"
#include "demography/messages.h"
#include "demography/spare_lists.h"

namespace tarnwick {

namespace msg = demography_messages;

metapopulation::metapopulation(int numberofdemes_, std::vector<int> initialsizes,
                               std::vector<int> capacities, double growthrate, double allee_a,
                               double allee_b, double allee_c, double extinctionprob,
                               std::vector<std::vector<double>> migrationprobs, double propagule,
                               char offspringmodel)
    : numberofdemes(numberofdemes_) {
  const auto d = static_cast<std::size_t>(numberofdemes < 0 ? 0 : numberofdemes);
  if (d == 0) throw internal_error(msg::no_demes);
  if (initialsizes.size() < d)
    throw internal_error(msg::short_list("initial sizes", numberofdemes));
  if (capacities.size() < d) throw internal_error(msg::short_list("capacities", numberofdemes));
  if (migrationprobs.size() < d) {
    throw internal_error(msg::short_list("rows of migration probabilities", numberofdemes));
  }
  for (std::size_t i = 0; i < d; ++i) {
    if (migrationprobs[i].size() < d) {
      throw internal_error(msg::short_list("migration probabilities in a row", numberofdemes));
    }
  }
  initialsizes.resize(d);

  demes.reserve(d);
  for (std::size_t i = 0; i < d; ++i) {
    // Every row holds exactly D entries, so every outflow has D entries.
    const std::vector<double> row(migrationprobs[i].begin(), migrationprobs[i].begin() + d);
    demes.emplace_back(static_cast<int>(i), static_cast<double>(initialsizes[i]),
                       static_cast<double>(capacities[i]), growthrate, allee_a, allee_b, allee_c,
                       i == 0 ? 0.0 : extinctionprob, propagule, row, offspringmodel);
  }
  immigrants.assign(d, 0);
  initialsizes_ = initialsizes;
  history.push_back(generation_record{std::move(initialsizes)});
}

void metapopulation::restart() {
  for (deme& one : demes) one.restart();
  immigrants.assign(demes.size(), 0);
  // As the demes do with their family lists (deme::restart).
  history.swap(spare_records_);
  history.clear();
  generation_record first = take_record(spare_records_, 0);
  first.resize(1);
  first[0].assign(initialsizes_.begin(), initialsizes_.end());
  history.push_back(std::move(first));
  foundersizes.clear();
  defer_ = false;
  others_empty_ = false;
  quiet_ = 0;
}

void metapopulation::defer_quiet() {
  defer_ = true;
  set_others_empty();
}

void metapopulation::set_others_empty() {
  others_empty_ = defer_;
  for (std::size_t i = 1; others_empty_ && i < demes.size(); ++i)
    others_empty_ = demes[i].size == 0 && immigrants[i] == 0;
}

void metapopulation::stopped(const domain_error& stop) const {
  // The generation being computed: record 0 is the initial state.
  const int generation = static_cast<int>(history.size() + quiet_);
  throw error(msg::stopped(generation, stop.deme_id(), stop.detail()), exit_status::stopped);
}

void metapopulation::quiet_edge() {
  if (quiet_ == 1) {
    // The source's outflow: its size, then the zeros it sent.
    set_zeros(quiet_sizes_, demes.size());
    quiet_sizes_[0] = static_cast<int>(demes[0].size);
  }
  // Written in blocks, so that the records of a long run grow (and run out
  // of memory) as they did when each generation was written.
  if (quiet_ == max_deferred) write_quiet();
}

void metapopulation::settle() { write_quiet(); }

// Each as next_gen writes a quiet generation: one list of sizes, a zero
// founder entry, an empty family list in every deme but the source.
void metapopulation::write_quiet() {
  if (quiet_ == 0) return;
  for (std::size_t g = 0; g < quiet_; ++g) {
    generation_record record = take_record(spare_records_, history.size());
    record.resize(1);
    record[0].assign(quiet_sizes_.begin(), quiet_sizes_.end());
    history.push_back(std::move(record));
    foundersizes.push_back(0);
  }
  for (std::size_t i = 1; i < demes.size(); ++i) demes[i].record_empty(quiet_);
  quiet_ = 0;
}

void metapopulation::busy_gen(bool multiplemigrations, engine& rng, bool source_stepped) {
  const auto d = demes.size();
  // The generation being computed: record 0 is the initial state.
  const int generation = static_cast<int>(history.size() + quiet_);
  // The source steps first; whether the generation is quiet is known after it.
  bool quiet = others_empty_;
  try {
    if (!source_stepped) demes[0].next_gen(immigrants[0], multiplemigrations, rng, outflow_);
  } catch (const domain_error& stop) {
    stopped(stop);
  }
  for (std::size_t j = 1; quiet && j < d; ++j) quiet = outflow_[j] == 0;
  if (quiet) {
    if (++quiet_ == 1 || quiet_ == max_deferred) quiet_edge();
    return;
  }
  write_quiet();

  // Summed in 64 bits: the sizes and migrants of many demes, or a whole
  // source sent at once, can pass the int range of the records.
  std::vector<long long>& arriving = arriving_;
  std::vector<long long>& sizes = sizes_;
  set_zeros(arriving, d);
  set_zeros(sizes, d);
  // The record's lists go into the storage of this record's slot.
  generation_record record = take_record(spare_records_, history.size());
  std::size_t lists = 0;
  auto next_list = [&]() -> std::vector<int>& {
    if (lists == record.size()) record.emplace_back();
    return record[lists++];
  };
  set_zeros(next_list(), d);

  for (std::size_t i = 0; i < d; ++i) {
    std::vector<int>& outflow = outflow_;
    try {
      if (i > 0) demes[i].next_gen(immigrants[i], multiplemigrations, rng, outflow);
    } catch (const domain_error& stop) {
      throw error(msg::stopped(generation, stop.deme_id(), stop.detail()), exit_status::stopped);
    }
    for (std::size_t j = 0; j < d; ++j) {
      sizes[j] += outflow[j];
      if (j == i) continue;
      arriving[j] += outflow[j];
      if (outflow[j] != 0)
        next_list().assign({static_cast<int>(i), static_cast<int>(j), outflow[j]});
    }
  }
  record.resize(lists);

  for (std::size_t j = 0; j < d; ++j) {
    if (sizes[j] > INT_MAX)
      throw error(msg::stopped(generation, static_cast<int>(j),
                               msg::arrivals_too_large(static_cast<double>(sizes[j]))),
                  exit_status::stopped);
    record[0][j] = static_cast<int>(sizes[j]);
    immigrants[j] = static_cast<int>(arriving[j]);  // at most sizes[j]
  }
  // Without a deme 1 there are no founders to count.
  foundersizes.push_back(d > 1 ? immigrants[1] : 0);
  history.push_back(std::move(record));
  set_others_empty();
}

familysizes_t metapopulation::get_familysizes() const& {
  familysizes_t all;
  all.reserve(demes.size());
  for (const deme& one : demes) all.push_back(one.familysizes);
  return all;
}

familysizes_t metapopulation::get_familysizes() && {
  familysizes_t all;
  all.reserve(demes.size());
  for (deme& one : demes) all.push_back(std::move(one.familysizes));
  return all;
}

void metapopulation::print_history(std::ostream& out) const {
  const std::size_t h = history.size();
  for (std::size_t t = 0; t < h; ++t) {
    out << "gen. " << h - 1 - t << ": ";
    for (const std::vector<int>& list : history[t]) {
      for (int value : list) out << value << ' ';
      out << "/ ";
    }
    out << '\n' << std::flush;
  }
}

}  // namespace tarnwick
