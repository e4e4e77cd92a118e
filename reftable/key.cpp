/*
 * Turns the text of a prior key into a reference to one parameter, and reads or writes that
 * parameter. parse_key looks only at spelling and number of indices; check_key then tests the key
 * against a template. value_of and apply index the parameter vectors without tests of their own,
 * so check_key has to pass first. Failures in all of these steps leave as expression_error through
 * fail.
 */
#include "reftable/key.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "reftable/expression.h"
#include "reftable/messages.h"

namespace tarnwick::reftable {
namespace {

using entry = key::entry;

struct key_name {
  const char* name;
  entry what;
  int indices;
};

// The last number is how many indices the key takes; -1 marks the one key that takes 1 or 2. A new
// entry also needs its cases in value_of and apply, and in kind and check_key when their defaults
// (real, accepted) do not suit it.
const key_name names[] = {{"capacity", entry::capacity, 1},
                          {"growth_rate", entry::growth_rate, 0},
                          {"allee_a", entry::allee_a, 1},
                          {"allee_b", entry::allee_b, 1},
                          {"allee_c", entry::allee_c, 1},
                          {"extinction", entry::extinction, 0},
                          {"migration", entry::migration, 2},
                          {"propagule", entry::propagule, 1},
                          {"multiple_migrations", entry::multiple_migrations, 0},
                          {"generations", entry::generations, 0},
                          {"sample", entry::sample, 1},
                          {"recombination", entry::recombination, -1},  // 1 or 2
                          {"mutation_rate", entry::mutation_rate, 0},
                          {"multistep_probability", entry::multistep_probability, 0},
                          {"step_probability", entry::step_probability, 0},
                          {"jsfs_rate", entry::jsfs_rate, 0},
                          {"offspring_model", entry::offspring_model, 0},
                          {"retry", entry::retry, 0},
                          {"target_state", entry::target_state, 0}};

[[noreturn]] void fail(const std::string& what) { throw expression_error(what); }

// Accepts digits alone, so a parsed index is never negative and check_key needs to test only upper
// limits.
int index_value(const std::string& text, const std::string& whole) {
  // Nine digits give at most 999999999, which fits an int, so atoi below cannot overflow.
  if (text.empty() || text.size() > 9)
    fail("the index in '" + messages::shown(whole) + "' is not a whole number");
  for (char c : text)
    if (c < '0' || c > '9')
      fail("the index in '" + messages::shown(whole) + "' is not a whole number");
  // With leading zeros refused, an element has a single spelling: capacity[1] is accepted and
  // capacity[01] is not.
  if (text.size() > 1 && text[0] == '0')
    fail("the index in '" + messages::shown(whole) + "' has a leading zero");
  return std::atoi(text.c_str());
}

// The mutation values of models other than 'j' and 'k': the last row of the
// table handed to the mutation step.
double& mutation_value(parameters& p, int k) { return p.mutationparams.back()[k]; }

}  // namespace

// Entries not listed fall to real. Those listed as whole are the ones apply stores through an int,
// or as a 0 or 1 switch.
key_kind key::kind() const {
  switch (what) {
    case entry::capacity:
    case entry::multiple_migrations:
    case entry::generations:
    case entry::sample:
    case entry::retry:
    case entry::target_state:
      return key_kind::whole;
    case entry::offspring_model:
      return key_kind::letter;
    default:
      return key_kind::real;
  }
}

key parse_key(const std::string& text) {
  const std::size_t open = text.find('[');
  // Without a bracket, open is npos and substr takes the whole text as the name.
  const std::string base = text.substr(0, open);
  std::vector<int> indices;
  if (open != std::string::npos) {
    if (text.back() != ']') fail("the key '" + messages::shown(text) + "' must end with ']'");
    // For "migration[0,1]" open is 9 and the size 14, so 14 - 9 - 2 = 3 characters remain: "0,1".
    // The test for ']' above guarantees at least the two brackets, so the subtraction cannot wrap.
    std::string inside = text.substr(open + 1, text.size() - open - 2);
    std::size_t start = 0;
    for (;;) {
      const std::size_t comma = inside.find(',', start);
      // At the last index comma is npos, and the huge count makes substr take the rest.
      // "capacity[]" and "migration[0,]" both hand over an empty piece, which index_value refuses.
      indices.push_back(index_value(inside.substr(start, comma - start), text));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  for (const key_name& n : names) {
    if (base != n.name) continue;
    const int count = static_cast<int>(indices.size());
    // The form recombination[c] covers the whole chromosome and recombination[c,k] one interval;
    // the name without an index is refused.
    const bool fits = n.indices == -1 ? (count == 1 || count == 2) : count == n.indices;
    if (!fits) {
      std::string form = n.indices == 0   ? base
                         : n.indices == 1 ? base + "[i]"
                         : n.indices == 2 ? base + "[i,j]"
                                          : base + "[c] or " + base + "[c,k]";
      fail("the key '" + messages::shown(text) + "' is written " + form);
    }
    key k;
    k.what = n.what;
    k.name = base;
    // Indices not given stay at -1. The later functions rely on that: j < 0 means all intervals of
    // the chromosome.
    if (count >= 1) k.i = indices[0];
    if (count == 2) k.j = indices[1];
    if (count == 1) k.name += "[" + std::to_string(k.i) + "]";
    if (count == 2) k.name += "[" + std::to_string(k.i) + "," + std::to_string(k.j) + "]";
    return k;
  }
  fail("unknown key '" + messages::shown(text) + "'");
}

// Tests the key's indices and whether the template uses the entry at all; it reads p but changes
// nothing.
void check_key(const key& k, const parameters& p) {
  const int D = p.numberofdemes;
  auto need = [&](bool ok, const std::string& why) {
    if (!ok) fail("the key " + k.name + " " + why);
  };
  const std::string demes =
      "names no deme of the template (demes 0 to " + std::to_string(D - 1) + ")";
  switch (k.what) {
    case entry::capacity:
      need(k.i < D, demes);
      break;
    case entry::sample:
      need(k.i < D, demes);
      need(p.mutationmodel != 'j',
           "cannot be drawn under mutation model 'j': the sample sizes set the output columns");
      break;
    case entry::migration:
      need(k.i < D && k.j < D, demes);
      need(k.i != k.j, "names the diagonal of the migration matrix, which is not a probability");
      break;
    case entry::allee_a:
    case entry::allee_b:
    case entry::allee_c:
      // Both conditions are needed: the index must be 1, and the template must hold exactly one
      // Allee set, because value_of and apply use alleesets[0].
      need(k.i == 1 && p.alleesets.size() == 1,
           "names no Allee set of the template (a table simulation runs Allee set 1)");
      break;
    case entry::propagule:
      need(k.i == 1,
           "names no propagule value (a table simulation is replicate 1, which uses propagule[1])");
      break;
    case entry::recombination: {
      need(k.i < p.numberofchromosomes, "names no chromosome of the template (chromosomes 0 to " +
                                            std::to_string(p.numberofchromosomes - 1) + ")");
      // The chromosome test has to come first, since k.i indexes the vector here. Intervals lie
      // between neighbouring loci: 5 loci have 4 intervals, numbered 0 to 3.
      const int intervals = p.lociperchromosome[k.i] - 1;
      need(intervals >= 1, "names a chromosome with fewer than 2 loci, which has no interval");
      // A key without an interval has j = -1 and passes this test.
      need(k.j < intervals, "names no interval of chromosome " + std::to_string(k.i) +
                                " (intervals 0 to " + std::to_string(intervals - 1) + ")");
      break;
    }
    case entry::mutation_rate:
    case entry::multistep_probability:
    case entry::step_probability:
      need(p.mutationmodel != 'j', "is not read under mutation model 'j' (draw jsfs_rate)");
      break;
    case entry::jsfs_rate:
      need(p.mutationmodel == 'j', "is read only under mutation model 'j'");
      break;
    // The remaining entries take no index and are accepted under any mutation model.
    default:
      break;
  }
}

double value_of(const key& k, const parameters& p) {
  switch (k.what) {
    case entry::capacity:
      return p.capacities[k.i];
    case entry::growth_rate:
      return p.growthrate;
    case entry::allee_a:
      return p.alleesets[0][0];
    case entry::allee_b:
      return p.alleesets[0][1];
    case entry::allee_c:
      return p.alleesets[0][2];
    case entry::extinction:
      return p.extinctionprob;
    case entry::migration:
      return p.migrationprobs[k.i][k.j];
    case entry::propagule:
      return p.propagules[0];
    case entry::multiple_migrations:
      return p.multiplemigrations ? 1 : 0;
    case entry::generations:
      return p.generations;
    case entry::sample:
      return p.samplesizes[k.i];
    case entry::recombination:
      // Without an interval this returns the rate of interval 0, even when the chromosome's other
      // intervals differ, whereas apply writes them all.
      return p.recombinationrates[k.i][k.j < 0 ? 0 : k.j];
    case entry::mutation_rate:
      // The mutation values come from the last row of the table, the same row mutation_value hands
      // to apply, while jsfs_rate uses the first row.
      return p.mutationparams.back()[0];
    case entry::multistep_probability:
      return p.mutationparams.back()[1];
    case entry::step_probability:
      return p.mutationparams.back()[2];
    case entry::jsfs_rate:
      return p.mutationparams[0][0];
    case entry::offspring_model:
      return static_cast<unsigned char>(p.offspringmodel);
    case entry::retry:
      return p.retry;
    case entry::target_state:
      return p.targetstate;
  }
  return 0;
}

void apply(const key& k, double v, parameters& p) {
  // A lambda, so that the range test runs only for entries stored as int. The test precedes the
  // cast because converting a double beyond int is undefined. Its negated form also refuses NaN,
  // for which both comparisons are false.
  auto whole = [&k, v] {
    if (!(v >= INT_MIN && v <= INT_MAX))
      fail(k.name + " = " + std::to_string(v) +
           " is beyond the whole numbers a parameter file holds");
    // The cast cuts off any fraction, 3.7 becoming 3, which is why callers must pass integral
    // values.
    return static_cast<int>(v);
  };
  switch (k.what) {
    case entry::capacity:
      p.capacities[k.i] = whole();
      break;
    case entry::growth_rate:
      p.growthrate = v;
      break;
    case entry::allee_a:
      p.alleesets[0][0] = v;
      break;
    case entry::allee_b:
      p.alleesets[0][1] = v;
      break;
    case entry::allee_c:
      p.alleesets[0][2] = v;
      break;
    case entry::extinction:
      p.extinctionprob = v;
      break;
    case entry::migration:
      p.migrationprobs[k.i][k.j] = v;
      break;
    case entry::propagule:
      p.propagules[0] = v;
      break;
    case entry::multiple_migrations:
      // The test is on the double itself, so 0.5 is refused here and not cut to 0.
      if (v != 0 && v != 1)
        fail("multiple_migrations must be 0 or 1, drawn " + std::to_string(whole()));
      p.multiplemigrations = v == 1;
      break;
    case entry::generations:
      p.generations = whole();
      break;
    case entry::sample:
      p.samplesizes[k.i] = whole();
      break;
    case entry::recombination:
      // One drawn value goes to each interval of the chromosome, which makes their rates equal.
      if (k.j < 0)
        for (double& r : p.recombinationrates[k.i]) r = v;
      else
        p.recombinationrates[k.i][k.j] = v;
      break;
    case entry::mutation_rate:
      mutation_value(p, 0) = v;
      break;
    case entry::multistep_probability:
      mutation_value(p, 1) = v;
      break;
    case entry::step_probability:
      mutation_value(p, 2) = v;
      break;
    case entry::jsfs_rate:
      p.mutationparams[0][0] = v;
      break;
    case entry::offspring_model:
      // Reverses value_of: the character code goes through int back to a char.
      p.offspringmodel = static_cast<char>(static_cast<int>(v));
      break;
    case entry::retry:
      p.retry = whole();
      break;
    case entry::target_state:
      p.targetstate = whole();
      break;
  }
}

bool overlap(const key& a, const key& b) {
  // Keys without indices have i and j at -1 on both sides, so two equal names overlap.
  if (a.what != b.what || a.i != b.i) return false;
  // A missing interval matches any other: recombination[0] overlaps recombination[0,2], but
  // recombination[0,1] and recombination[0,2] do not overlap. For migration both j are set, so
  // only the same cell matches.
  return a.j == b.j || a.j < 0 || b.j < 0;
}

}  // namespace tarnwick::reftable
