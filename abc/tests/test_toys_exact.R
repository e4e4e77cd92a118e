# Toy problems whose exact posteriors tell the methods' parts apart: the
# scale of the distances (statistics 1000 times apart, one heavy-tailed),
# the heteroscedastic correction of local-linear regression, the kernel and
# the forest's weights. Options are given explicitly, so defaults may change.
# Run: Rscript abc/tests/test_toys_exact.R (make test-abc).
args <- commandArgs(FALSE)
here <- dirname(normalizePath(sub("^--file=", "", grep("^--file=", args, value = TRUE)[1])))
source(file.path(here, "..", "abc.R"))
source(file.path(here, "check.R"))
options(tarnwick.abc.quiet = TRUE)
probs <- c(0.05, 0.25, 0.5, 0.75, 0.95)

# The largest error of the posterior's quantiles (probs) at an observed
# point, in units of the exact 90 % interval's width.
quantile_error <- function(values, weights, exact) {
  q <- abc_wquantile(values, weights, probs)
  max(abs(q - exact)) / (exact[5] - exact[1])
}

# Scales: each statistic by its median absolute deviation (times 1.4826, as
# stats::mad), its standard deviation where the MAD is 0, 1 where both are.
S <- cbind(a = c(1, 2, 3, 4, 100), b = c(5, 5, 5, 5, 6), c = rep(2, 5))
check(isTRUE(all.equal(unname(abc_scales(S)), c(1.4826, sqrt(0.2), 1))),
      sprintf("scales of a hand table: %s", paste(signif(abc_scales(S), 5), collapse = " ")))

# Rejection with statistics on scales 1000 times apart: theta ~ N(0, 1),
# s1 ~ N(theta, 1/10) and s2 = 1000 (theta + 0.2 C) with C standard Cauchy.
# The exact posterior, prior times both likelihoods, is integrated on a grid.
# Unscaled distances, or scales multiplied instead of divided, leave s1 out
# (intervals about twice as wide); the standard deviation as the scale
# leaves the heavy-tailed s2 out (about 1.3 times as wide).
set.seed(1101)
n <- 200000
th <- rnorm(n)
S2 <- cbind(s1 = rnorm(n, th, sqrt(1 / 10)), s2 = 1000 * (th + 0.2 * rcauchy(n)))
grid <- seq(-6, 6, length.out = 24001)
exact_cauchy <- function(s0) {
  lw <- dnorm(grid, log = TRUE) + dnorm(s0[1], grid, sqrt(1 / 10), log = TRUE) +
    dcauchy(s0[2] / 1000, grid, 0.2, log = TRUE)
  w <- exp(lw - max(lw))
  list(q = grid[findInterval(probs, cumsum(w) / sum(w)) + 1], mean = sum(w * grid) / sum(w))
}
points <- rbind(c(0, 0), c(1, 500), c(-0.8, -1200), c(0.5, 1500), c(1.5, 1000))
err <- sapply(seq_len(nrow(points)), function(i) {
  r <- abc_rejection(th, S2, points[i, ], 0.005)
  ex <- exact_cauchy(points[i, ])
  c(quantiles = quantile_error(r$values, r$weights, ex$q),
    mean = abs(mean(r$values) - ex$mean) / (ex$q[5] - ex$q[1]))
})
check(max(err) < 0.15, sprintf("rejection, scales 1000 apart: quantiles and means within %.3f of the exact 90 %% width",
                              max(err)))

# Local-linear regression with a posterior spread that depends on the
# statistic: sigma2 ~ InvGamma(3, 2), s the mean of 10 squared N(0, sigma2)
# values, so sigma2 | s ~ InvGamma(8, 2 + 5 s), whose spread grows with s.
# At tolerance 0.3 the accepted window spans spreads several times apart:
# without the correction (or with it inverted) the intervals at the ends are
# off by a fifth of their width and more; with it, by about 2 %.
set.seed(1202)
n <- 50000
sig <- 1 / rgamma(n, 3, rate = 2)
Ss <- cbind(s = sig * rchisq(n, 10) / 10)
inv_gamma_q <- function(shape, rate) 1 / qgamma(1 - probs, shape, rate = rate)
hs <- sapply(c(0.2, 0.5, 1, 2, 4), function(s0) {
  ll <- abc_loclinear(sig, Ss, s0, 0.3)
  quantile_error(ll$values, ll$weights, inv_gamma_q(8, 2 + 5 * s0))
})
check(max(hs) < 0.06, sprintf("local-linear, heteroscedastic: quantiles within %s of the exact 90 %% width",
                             paste(sprintf("%.3f", hs), collapse = " ")))

# The kernel: Epanechnikov, 1 - (d/h)^2, h the largest of the k accepted
# distances; that one's weight is 0, so k - 1 simulations keep a weight.
ll <- abc_loclinear(sig, Ss, 1, 0.05)
k <- ceiling(0.05 * n)
check(isTRUE(all.equal(ll$weights, 1 - (ll$distances / ll$h)^2)) &&
        isTRUE(all.equal(ll$h, sort(abs(Ss[, "s"] - 1) / stats::mad(Ss[, "s"]))[k])) && length(ll$idx) == k - 1,
      "local-linear: Epanechnikov weights of the accepted distances")

# Forest weights against the same small forest computed by hand: in each
# tree the in-bag rows of the observed point's leaf share weight 1 by their
# draw counts; the trees are averaged. The reference is one ranger forest with
# the documented settings (a third of the statistics tried, leaves of at
# least 5), which abc_rf_fit grows tree by tree: its out-of-bag predictions
# must be ranger's to the bit, with trees shared among processes too, and
# with a tree seeded 0 (tree 4 of the forest seeded 2^30).
set.seed(1303)
small_theta <- runif(40)
small_S <- cbind(x = small_theta + rnorm(40, 0, 0.1), y = rnorm(40))
S0 <- rbind(c(x = 0.2, y = 0), c(x = 0.7, y = 1))
for (cs in list(list(seed = 9, threads = 1), list(seed = 9, threads = 2), list(seed = 2^30, threads = 1))) {
  ref <- ranger::ranger(x = small_S, y = small_theta, num.trees = 5, mtry = 1, min.node.size = 5,
                        keep.inbag = TRUE, num.threads = 1, seed = cs$seed)
  leaf_of <- function(X) stats::predict(ref, X, type = "terminalNodes")$predictions
  train_leaves <- leaf_of(small_S)
  obs_leaves <- leaf_of(S0)
  hand <- matrix(0, nrow(S0), length(small_theta))
  for (o in seq_len(nrow(S0))) for (b in seq_len(5)) {
    count <- ref$inbag.counts[[b]] * (train_leaves[, b] == obs_leaves[o, b])
    hand[o, ] <- hand[o, ] + count / sum(count) / 5
  }
  fit <- abc_rf_fit(small_theta, small_S, S0, trees = 5, threads = cs$threads, seed = cs$seed, min_node = 5)
  W <- abc_rf_weights(fit)
  check(isTRUE(all.equal(W, hand)) && all(abs(rowSums(W) - 1) < 1e-12) &&
          identical(fit$oob, ref$predictions),
        sprintf("rf (seed %.0f, %d threads): weights equal the hand-computed ones of a 5-tree forest (largest difference %.2g), out-of-bag predictions ranger's",
                cs$seed, cs$threads, max(abs(W - hand))))
}

finish_checks()
