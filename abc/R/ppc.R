# Posterior predictive check: the observed statistics against simulations
# made from posterior draws (estimate --sample, then Tarnwick --table-rows).
# Per statistic, the share of simulated values at or below and at or above the
# observed one; the two-sided p = min(1, 2 min(those shares)). A small p says
# the model with its fitted parameters seldom gives a value like the data's.

abc_ppc <- function(S, s0) {
  do.call(rbind, lapply(colnames(S), function(k) {
    x <- S[, k]
    lo <- mean(x <= s0[[k]]); hi <- mean(x >= s0[[k]])
    q <- stats::quantile(x, c(0.05, 0.95), names = FALSE)
    data.frame(statistic = k, observed = s0[[k]], mean = mean(x), q05 = q[1], q95 = q[2],
               p_value = min(1, 2 * min(lo, hi)), stringsAsFactors = FALSE)
  }))
}

abc_plot_ppc <- function(S, s0, res, file) {
  k <- ncol(S)
  cols <- min(k, 5)
  grDevices::png(file, width = 260 * cols, height = 230 * ceiling(k / cols))
  on.exit(grDevices::dev.off())
  op <- graphics::par(mfrow = c(ceiling(k / cols), cols), mar = c(3.5, 2.5, 2.5, 0.5), mgp = c(2, 0.6, 0))
  on.exit(graphics::par(op), add = TRUE, after = FALSE)
  for (j in seq_len(k)) {
    x <- S[, j]
    r <- range(c(x, s0[[j]]))
    graphics::hist(x, breaks = 30, xlim = r, main = sprintf("%s (p = %.2f)", colnames(S)[j], res$p_value[j]),
                   xlab = "simulated from the posterior", ylab = "", col = "grey85", border = "grey60")
    graphics::abline(v = s0[[j]], col = "#c0392b", lwd = 2)
  }
  invisible(file)
}
