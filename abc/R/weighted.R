# Posterior summaries from a weighted sample.

abc_probs <- c(q025 = 0.025, q05 = 0.05, q25 = 0.25, q75 = 0.75, q95 = 0.95, q975 = 0.975)

abc_summary_names <- c("mean", "median", names(abc_probs))

# The p-quantile of the weighted empirical distribution: the smallest value
# whose cumulative weight reaches p.
abc_wquantile <- function(x, w, p) {
  keep <- w > 0
  x <- unname(x[keep]); w <- w[keep]
  if (length(x) == 0) return(rep(NA_real_, length(p)))
  o <- order(x)
  x <- x[o]
  cw <- cumsum(w[o]) / sum(w)
  # Guard the last step against rounding below 1.
  cw[length(cw)] <- 1
  x[pmin(length(x), findInterval(p, cw, left.open = TRUE) + 1)]
}

# One summary row: mean, median and the quantiles of the intervals.
abc_wsummary <- function(x, w) {
  q <- abc_wquantile(x, w, c(0.5, abc_probs))
  setNames(c(sum(w * x) / sum(w), q), abc_summary_names)
}
