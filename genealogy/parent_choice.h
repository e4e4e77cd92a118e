// Parent choice in one deme in one tracing step. parent_choice.cpp defines
// genealogy::ancestorfinding (declared with the class): the children born in
// a deme are assigned to its families, picked uniformly, or to families drawn
// afresh for the source deme, and the members of one family share one pair of
// parents. What it offers beyond that member:
#pragma once

#include "core/engine.h"
#include "core/types.h"

namespace tarnwick::parent_choice {

// The families of the source deme, whose reproduction is not recorded: n
// offspring split into families of the offspring model's size distribution
// (fixed parameters per model; the last family is cut to what is left).
// Replaces the contents of families. An offspring model without a family
// size distribution is an error (status 1).
void source_families(char model, int n, engine& rng, family_list& families);

// Models under which each family picks its two parents at random among the
// deme's individuals, so families can share parents ('e', 'g', 'i', 'q', 't').
bool shares_parents_by_chance(char model);

// Models under which family h has parents of its own, numbered 2h + 1 and
// 2h + 2 ('b', 'c', 'd', 'f', 'h', 'm', 'n').
bool has_own_parents(char model);

}  // namespace tarnwick::parent_choice
