# The study's verdict: every coverage of the estimation table and every
# calibration bin of the forest's model choice must lie in its binomial band.
# The bands hold all values together: with k values each band is the central
# 1 - alpha / k interval of Binomial(n, nominal) / n, so correct methods pass
# with probability at least 1 - alpha. (The index's per-value 95 % bands
# describe; with some fifty values about 2.5 of them fall outside by chance.)
abc_study_verdict <- function(estimation, calibration, alpha = 0.01) {
  rows <- list()
  if (!is.null(estimation))
    for (lv in c(50, 90, 95))
      rows[[length(rows) + 1]] <- data.frame(
        what = sprintf("%s %s coverage%d", estimation$method, estimation$param, lv),
        n = estimation$n, nominal = lv / 100, observed = estimation[[paste0("coverage", lv)]])
  if (!is.null(calibration)) {
    cal <- calibration[calibration$n > 0, ]
    if (nrow(cal))
      rows[[length(rows) + 1]] <- data.frame(what = paste("rf calibration", cal$bin), n = cal$n,
                                             nominal = pmin(1, cal$predicted), observed = cal$observed)
  }
  v <- do.call(rbind, rows)
  k <- nrow(v)
  v$band_lo <- stats::qbinom(alpha / (2 * k), v$n, v$nominal) / v$n
  v$band_hi <- stats::qbinom(1 - alpha / (2 * k), v$n, v$nominal) / v$n
  v$inside <- v$observed >= v$band_lo & v$observed <= v$band_hi
  v
}

# The index's section: the rule, the count, and every value outside.
abc_verdict_lines <- function(v, alpha = 0.01) {
  out <- v[!v$inside, ]
  c("## Verdict", "",
    sprintf("%s: %d of %d coverages and calibration bins inside their binomial bands (each at level 1 - %g / %d, so that correct methods pass with probability at least %g).",
            if (nrow(out)) "FAILED" else "passed", nrow(v) - nrow(out), nrow(v), alpha, nrow(v), 1 - alpha),
    "", if (nrow(out)) md_table(out[, c("what", "n", "nominal", "observed", "band_lo", "band_hi")]) else NULL)
}
