#include "parameters/memory_estimate.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <numeric>

#include "core/error.h"
#include "genealogy/node.h"
#include "parameters/feasibility.h"
#include "parameters/messages.h"

namespace tarnwick {

namespace {

// Bytes per element, including the vector header and allocator overhead of
// the small heap blocks.
constexpr double vector_bytes = 24 + 16;           // an empty std::vector and its block
constexpr double event_bytes = vector_bytes + 12;  // one migration event {from, to, count}
constexpr double family_bytes = 4.0 / 2;           // offspring count of a pair, per individual
constexpr double lineage_bytes = 16;               // a lineage and its share of a package
constexpr double migration_record_bytes = 40;      // a founder record per lineage and locus
constexpr double column_name_bytes = 2 * 24;       // a header name, in the stream and the string
constexpr double row_value_bytes = 2 * 14 + 8;     // a value in the row text and as a double

// A node with its list of children (two, inside the node) and of descendants
// per deme (inside the node up to its inline capacity, else a heap block).
double node_bytes(int demes) {
  const bool inline_descendants = static_cast<std::size_t>(demes) <= count_list::inline_capacity;
  return sizeof(node) + (inline_descendants ? 0.0 : 16 + 4.0 * demes);
}

bool families_recorded(char model) { return model != 'p' && model != 'x'; }

}  // namespace

memory_estimate estimate_memory(const parameters& p, const switches& sw) {
  memory_estimate e;
  const int D = p.numberofdemes;
  const bool fixed_length = !p.conditioned && (p.targetstate == 0 || p.multiplemigrations);
  e.open_length = !fixed_length;
  e.generations = (fixed_length ? p.generations : estimated_open_generations) + 1LL;

  // One record: its list of sizes, up to one migration event per colonised
  // deme, and the family sizes of every colonised deme near its capacity.
  double per_generation = vector_bytes + vector_bytes + 4.0 * D + (D - 1) * event_bytes + 4;
  for (int d = 1; d < D; ++d)
    per_generation +=
        vector_bytes + (families_recorded(p.offspringmodel) ? family_bytes * p.capacities[d] : 0);
  e.records = e.generations * per_generation;

  const double copies = 2.0 * std::accumulate(p.samplesizes.begin(), p.samplesizes.end(), 0LL);
  if (copies > 0) {
    for (int c = 0; c < p.numberofchromosomes; ++c) {
      const double L = p.lociperchromosome[c];
      double bytes = L * (2 * copies * node_bytes(D) + copies * lineage_bytes +
                          copies * migration_record_bytes);
      if (p.mutationmodel == 'j') {
        const double cells = (2.0 * p.samplesizes[0] + 1) * (2.0 * p.samplesizes[1] + 1);
        bytes += cells * (vector_bytes + 8 * L);  // the expected spectrum of this chromosome
      } else {
        // Genotypes, then per locus the values of every deme and the totals.
        bytes += L * (4 * copies + D * vector_bytes + 5 * (8.0 * D + vector_bytes) + 32);
      }
      if (bytes > e.genealogy) {
        e.genealogy = bytes;
        e.chromosome = c;
      }
    }
  }

  const double columns = static_cast<double>(output_columns(p, sw));
  e.output = columns * (column_name_bytes + row_value_bytes);
  if (p.mutationmodel == 'j' && copies > 0) {
    const double cells = (2.0 * p.samplesizes[0] + 1) * (2.0 * p.samplesizes[1] + 1);
    const double loci =
        std::accumulate(p.lociperchromosome.begin(), p.lociperchromosome.end(), 0.0);
    e.output += cells * (vector_bytes + 8 * loci);  // every locus's spectrum, collected
  }
  return e;
}

double machine_memory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long size = sysconf(_SC_PAGE_SIZE);
  return pages > 0 && size > 0 ? static_cast<double>(pages) * size : 0;
}

std::string bytes_text(double bytes) {
  const char* units[] = {"bytes", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  int u = 0;
  while (bytes >= 1024 && u < 6) {
    bytes /= 1024;
    ++u;
  }
  char text[48];
  std::snprintf(text, sizeof text, u == 0 ? "%.0f %s" : "%.1f %s", bytes, units[u]);
  return text;
}

void refuse_beyond_memory(const parameters& p, const switches& sw, double available,
                          const std::string& source) {
  if (available <= 0) return;
  const memory_estimate e = estimate_memory(p, sw);
  if (e.total() <= available) return;
  std::string part = "the records of " + std::to_string(e.generations) + " generations";
  double largest = e.records;
  if (e.genealogy > largest) {
    largest = e.genealogy;
    part = "the genealogy of chromosome " + std::to_string(e.chromosome) + " (" +
           std::to_string(p.lociperchromosome[e.chromosome]) + " loci)";
  }
  if (e.output > largest) part = "the output header and row";
  throw error(messages::in_file(source, messages::memory_beyond_machine(bytes_text(e.total()),
                                                                        bytes_text(available), part,
                                                                        bytes_text(largest))),
              exit_status::usage);
}

}  // namespace tarnwick
