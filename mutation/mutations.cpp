// The mutation step: mutations placed on every locus tree, forward in time from
// an ancestral allele at the root down to the sampled copies, giving the
// genotype table [locus][deme][copy].
//
// The number and order of draws are part of the contract (a seed fixes every
// genotype): per locus the matrix model's ancestral allele; then node by node
// in decreasing index, per cycle of a branch the waiting time, then u1, then,
// only for a mutation on a stepwise branch, u2 and a multi-step size.
#include <boost/random/geometric_distribution.hpp>
#include <boost/random/uniform_real_distribution.hpp>
#include <boost/random/uniform_smallint.hpp>
#include <cstddef>
#include <iostream>

#include "core/error.h"
#include "mutation/messages.h"
#include "mutation/tree_mutations.h"

namespace tarnwick::mutation {

int matrix_column(const std::vector<double>& row, int from, int alleles, double x, bool& boundary) {
  boundary = false;
  if (x > 0.0) {
    double sum = 0.0;
    for (int b = 0; b < alleles; ++b) {
      if (b == from) continue;
      sum += row[b];
      if (sum >= x) return b;
    }
  }
  boundary = true;
  int first = -1;
  int last = -1;
  for (int b = 0; b < alleles; ++b) {
    if (b == from || !(row[b] > 0.0)) continue;
    if (first < 0) first = b;
    last = b;
  }
  return x > 0.0 ? last : first;
}

namespace {

using parameter_rows = std::vector<std::vector<double>>;

// The model of one call, checked before anything is drawn.
struct model_setup {
  bool matrix = false;
  int alleles = 0;         // K, matrix model
  double mu = 0.0;         // stepwise models
  double multistep = 0.0;  // stepwise models
  double stepsuccess = 0.5;
};

model_setup matrix_setup(const parameter_rows& params) {
  model_setup setup;
  setup.matrix = true;
  if (params.empty() || params[0].empty()) throw internal_error(mutation_messages::no_alleles());
  setup.alleles = static_cast<int>(params[0].size());
  const int k = setup.alleles;
  if (params.size() < params[0].size())
    throw internal_error(mutation_messages::matrix_shape(static_cast<int>(params.size()), k));
  for (int a = 0; a < k; ++a) {
    const std::vector<double>& row = params[a];
    if (row.size() < params[0].size())
      throw internal_error(mutation_messages::matrix_shape(static_cast<int>(params.size()), k));
    for (int b = 0; b < k; ++b)
      if (b != a && !(row[b] >= 0.0))
        throw internal_error(mutation_messages::negative_rate(a + 1, b + 1, row[b]));
    const double m = 1.0 - row[a];
    if (!(m >= 0.0 && m < 1.0)) throw internal_error(mutation_messages::matrix_rate(a + 1, m));
  }
  return setup;
}

model_setup stepwise_setup(char model, const parameter_rows& params, std::ostream* trace) {
  model_setup setup;
  const std::size_t needed = model == 's' ? 3 : 2;
  const std::size_t have = params.empty() ? 0 : params[0].size();
  if (have < needed) throw internal_error(mutation_messages::stepwise_row(have, needed));
  setup.mu = params[0][0];
  setup.multistep = params[0][1];
  if (!(setup.mu >= 0.0 && setup.mu < 1.0))
    throw internal_error(mutation_messages::mutation_rate(setup.mu));
  if (model == 's') {
    const double stepprobability = params[0][2];
    const double s = 1.0 - stepprobability;
    setup.stepsuccess = 1.0 - s;
    // Checked after the round trip through s: that is the value the
    // step-size distribution is built with.
    if (!(stepprobability > 0.0 && stepprobability < 1.0 && setup.stepsuccess > 0.0 &&
          setup.stepsuccess < 1.0))
      throw internal_error(mutation_messages::step_probability(stepprobability));
    if (trace) *trace << "stepparameter: " << s << '\n';
  }
  return setup;
}

// Runs the mutation cycles of single branches.
class branch_mutation {
 public:
  branch_mutation(const model_setup& setup, const parameter_rows& params, std::ostream* trace)
      : setup_(setup), params_(params), trace_(trace), stepsize_(setup.stepsuccess) {}

  // The allele at the bottom of a branch of length w whose top carries a.
  allele_state run(allele_state a, long long w, engine& rng) const {
    if (w <= 0) return a;
    // 64 bits: with a small mutation probability (1e-9 and below) a waiting
    // time can exceed the range of int.
    long long t = 0;
    for (;;) {
      const double q = setup_.matrix ? params_[a - 1][a - 1] : 1.0 - setup_.mu;
      const double m = 1.0 - q;
      // An allele that never mutates (m = 0): nothing more happens on this
      // branch, and nothing is drawn for it.
      if (m == 0.0) return a;
      t += boost::random::geometric_distribution<long long, double>(m)(rng) + 1;
      if (trace_) *trace_ << " and mutates after time " << t << " from allele " << a;
      // u1 is drawn in every cycle, also when the mutation falls beyond the
      // branch: the draw order depends on it.
      const double u1 = boost::random::uniform_real_distribution<double>(0.0, 1.0)(rng);
      if (t > w) return a;
      a = setup_.matrix ? matrix_mutation(a, m * u1) : stepwise_mutation(a, u1, rng);
      if (trace_) *trace_ << " to allele " << a;
      if (t >= w) return a;
    }
  }

 private:
  allele_state matrix_mutation(allele_state a, double x) const {
    bool boundary = false;
    const int column =
        matrix_column(params_[a - 1], a - 1, setup_.alleles, x, boundary);
    if (boundary) std::cerr << mutation_messages::boundary() << '\n';
    // A row with m > 0 has a positive off-diagonal entry (its entries were
    // checked non-negative), so a column is always found.
    if (column < 0) throw internal_error("simulate_mutations: no column for a mutation");
    return column + 1;
  }

  allele_state stepwise_mutation(allele_state a, double u1, engine& rng) const {
    const double u2 = boost::random::uniform_real_distribution<double>(0.0, 1.0)(rng);
    const int d = u2 > 0.5 ? 1 : -1;
    if (trace_) *trace_ << " direction: " << d;
    // The multi-step test reuses u1.
    if (u1 < setup_.multistep) {
      if (trace_) *trace_ << " multi-step mutation!";
      return a + d * (stepsize_(rng) + 1);  // 64 bits: a step can pass 2^31
    }
    return a + d;
  }

  const model_setup& setup_;
  const parameter_rows& params_;
  std::ostream* trace_;
  // In 64 bits: with a step probability of 1e-10 a step passes 2^31; the
  // variate of every output is the same as in 32 bits wherever that holds it.
  boost::random::geometric_distribution<long long, double> stepsize_;
};

}  // namespace

genotype_table simulate_mutations(const locus_trees& trees, int numberofdemes,
                                  char mutationmodel, const table& mutationparams, engine& rng,
                                  std::ostream* trace) {
  const model_setup setup = mutationmodel == 'k'
                                ? matrix_setup(mutationparams)
                                : stepwise_setup(mutationmodel, mutationparams, trace);
  const branch_mutation mutation(setup, mutationparams, trace);

  genotype_table genotypes(trees.size(), std::vector<std::vector<allele_state>>(numberofdemes));
  for (std::size_t i = 0; i < trees.size(); ++i) {
    const std::vector<node>& tree = trees[i];
    const int locus = static_cast<int>(i);
    if (trace) *trace << "Simulation of genetic data for locus " << i << '\n';
    allele_state ancestral = 0;
    if (setup.matrix) ancestral = boost::random::uniform_smallint<int>(1, setup.alleles)(rng);
    if (trace) *trace << "ancestral allele: " << ancestral << '\n';

    const int n = static_cast<int>(tree.size());
    // slots[j]: the allele at the top of node j's branch. The root (last
    // node) has no slot; its own branch length is not used.
    std::vector<allele_state> slots(n > 0 ? n - 1 : 0, 0);
    auto hand_down = [&](int parent, allele_state a) {
      for (int c : tree[parent].children) {
        if (c < 0 || c >= parent)
          throw internal_error(mutation_messages::bad_child(locus, parent, c));
        slots[c] = a;
      }
    };
    if (n > 0) hand_down(n - 1, ancestral);
    for (int j = n - 2; j >= 0; --j) {
      allele_state a = slots[j];
      if (trace) *trace << "node " << j << " starts with allele " << a;
      a = mutation.run(a, tree[j].branchlength, rng);
      if (tree[j].children.empty()) {
        const int d = tree[j].deme;
        if (d < 0 || d >= numberofdemes)
          throw internal_error(mutation_messages::bad_deme(locus, j, d, numberofdemes));
        genotypes[i][d].push_back(a);
      } else {
        hand_down(j, a);
      }
      if (trace) *trace << '\n';
    }

    if (trace) {
      *trace << "sampled genotypes: ";
      for (int d = 0; d < numberofdemes; ++d) {
        *trace << "deme " << d << ": ";
        for (allele_state a : genotypes[i][d]) *trace << a << " ";
      }
      *trace << '\n';
    }
  }
  return genotypes;
}

}  // namespace tarnwick::mutation
