# Seeds of the random steps of one analysis, all derived from one master seed
# so an analysis is repeated by giving that seed (ranger grows each tree from
# a seed of its own: only the impurity importance, summed per thread, depends
# on the thread count).
abc_check_seed <- function(seed) {
  if (length(seed) != 1 || is.na(seed) || seed != floor(seed) || seed < 0 || seed > 2147483646)
    abc_stop("seed must be an integer between 0 and 2147483646, got ", seed)
  as.integer(seed)
}

# Forest k (1, 2, ...) of an analysis gets its own seed, a fixed function of
# the master seed; the results name the master seed.
abc_sub_seed <- function(seed, k) {
  as.integer((as.numeric(seed) + 7919 * k) %% 2147483647)
}
