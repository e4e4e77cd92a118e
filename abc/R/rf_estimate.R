# Random-forest estimation of one parameter: a regression forest of the
# (transformed) parameter on the statistics, and the posterior of an observed
# point as the quantile-forest weights of the table's simulations: in each
# tree the point falls into a leaf, the simulations drawn into that leaf's
# bootstrap sample share weight 1 (by their draw counts), and the trees are
# averaged. Mean, median and quantiles are those of the weighted values; the
# local error is the weighted mean of the squared out-of-bag errors.

abc_rf_fit <- function(theta, S, trees = 500, threads = 1, seed = 1,
                       transform = abc_transform("none"), min_node = 5) {
  if (!requireNamespace("ranger", quietly = TRUE))
    abc_stop("R package ranger is missing (Debian: r-cran-ranger; sh tools/ensure-deps.sh --abc)")
  y <- abc_forward(transform, theta)
  p <- ncol(S)
  rf <- ranger::ranger(x = S, y = y, num.trees = trees, mtry = max(1L, floor(p / 3)),
                       min.node.size = min_node, keep.inbag = TRUE, num.threads = threads,
                       seed = seed, importance = "impurity")
  nodes <- stats::predict(rf, S, type = "terminalNodes", num.threads = threads)$predictions
  leaves <- vector("list", trees)
  for (b in seq_len(trees)) {
    cnt <- rf$inbag.counts[[b]]
    inb <- which(cnt > 0)
    o <- inb[order(nodes[inb, b])]
    leaves[[b]] <- list(row = o, node = nodes[o, b], cum = cumsum(cnt[o]), count = cnt[o])
  }
  oob <- abc_backward(transform, rf$predictions)
  list(forest = rf, leaves = leaves, theta = theta, oob = oob, transform = transform,
       threads = threads, seed = seed, trees = trees, stats = colnames(S))
}

# Weights (one row per observed point, one column per table row).
abc_rf_weights <- function(fit, S0) {
  S0 <- S0[, fit$stats, drop = FALSE]
  m <- nrow(S0)
  n <- length(fit$theta)
  W <- matrix(0, m, n)
  on <- stats::predict(fit$forest, S0, type = "terminalNodes", num.threads = fit$threads)$predictions
  on <- matrix(on, nrow = m)
  for (b in seq_len(fit$trees)) {
    L <- fit$leaves[[b]]
    lo <- findInterval(on[, b] - 0.5, L$node) + 1
    hi <- findInterval(on[, b], L$node)
    len <- hi - lo + 1
    if (any(len <= 0)) stop("internal: an observed point fell into a leaf without training rows")
    pos <- sequence(len, from = lo)
    total <- L$cum[hi] - c(0, L$cum)[lo]
    rows <- rep(seq_len(m), len)
    ij <- cbind(rows, L$row[pos])
    W[ij] <- W[ij] + L$count[pos] / rep(total, len)
  }
  W / fit$trees
}

# Summaries of every observed point: mean, median, quantiles, local error.
abc_rf_summaries <- function(fit, S0) {
  W <- abc_rf_weights(fit, S0)
  err2 <- (fit$theta - fit$oob)^2
  out <- matrix(t(apply(W, 1, function(w) abc_wsummary(fit$theta, w))), nrow = nrow(W))
  colnames(out) <- abc_summary_names
  cbind(out, local_error = sqrt(drop(W %*% err2)))
}
