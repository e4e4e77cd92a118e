# Estimation of several parameters for several observed points with one
# method, and the measures of a cross-validation on pseudo-observed data.

abc_methods <- c("rejection", "loclinear", "rf")

# A tolerance may be one number or one per method (c(rejection = 0.01,
# loclinear = 0.1)): regression needs more accepted simulations than
# rejection does.
abc_tolerance_for <- function(tolerance, method) {
  if (length(tolerance) > 1 || !is.null(names(tolerance))) {
    if (is.na(tolerance[method])) abc_stop("no tolerance given for method ", method)
    return(unname(tolerance[method]))
  }
  tolerance
}

# One row per observed point and parameter: obs, param, mean, median, q025,
# q05, q25, q75, q95, q975 (and local_error for rf). Forest k (parameter k)
# is seeded with abc_sub_seed(seed, k); tree_sample: draws per tree (abc_rf_fit).
abc_estimate <- function(theta, S, S0, method, tolerance = 0.01, trees = 500, threads = 1,
                         seed = 1, transforms = list(), keep_weights = FALSE, tree_sample = NULL) {
  method <- match.arg(method, abc_methods)
  if (method != "rf") tolerance <- abc_tolerance_for(tolerance, method)
  S0 <- S0[, colnames(S), drop = FALSE]
  scales <- abc_scales(S)
  rows <- list()
  posts <- list()
  unadjusted <- character(0)
  for (k in seq_len(ncol(theta))) {
    key <- colnames(theta)[k]
    tr <- abc_transform_for(transforms, key)
    if (method == "rf") {
      fit <- abc_rf_fit(theta[, k], S, S0, trees = trees, threads = threads,
                        seed = abc_sub_seed(seed, k), transform = tr, tree_sample = tree_sample)
      summ <- abc_rf_summaries(fit)
      if (keep_weights) posts[[key]] <- list(values = theta[, k], weights = abc_rf_weights(fit))
      rows[[key]] <- data.frame(obs = seq_len(nrow(S0)), param = key, summ, check.names = FALSE)
    } else {
      if (keep_weights) posts[[key]] <- vector("list", nrow(S0))
      summ <- t(vapply(seq_len(nrow(S0)), function(j) {
        r <- if (method == "rejection") abc_rejection(theta[, k], S, S0[j, ], tolerance, scales)
             else abc_loclinear(theta[, k], S, S0[j, ], tolerance, tr, scales)
        if (keep_weights) posts[[key]][[j]] <<- r
        s <- abc_wsummary(r$values, r$weights)
        # Beyond the simulations a regression extrapolates: no interval narrower
        # than the accepted simulations' own, which then stand as the posterior.
        if (method == "loclinear" &&
            (length(abc_outside_range(S, S0[j, ])) || length(abc_outside_range(S[r$idx, , drop = FALSE], S0[j, ])))) {
          u <- abc_wsummary(r$unadjusted, r$weights)
          w <- function(x) x[c("q75", "q95", "q975")] - x[c("q25", "q05", "q025")]
          if (any(w(s) < w(u))) {
            s <- u
            unadjusted <<- c(unadjusted, paste0("obs=", j, " param=", key))
          }
        }
        s
      }, numeric(2 + length(abc_probs))))
      rows[[key]] <- data.frame(obs = seq_len(nrow(S0)), param = key, summ, check.names = FALSE)
    }
  }
  out <- do.call(rbind, rows)
  out <- out[order(out$obs, match(out$param, colnames(theta))), ]
  rownames(out) <- NULL
  # How much the data told: the 90 % interval's width against the prior's
  # central 90 % (the table's draws; 1 = no narrower than the prior).
  pw <- apply(theta, 2, function(x) diff(stats::quantile(x, c(0.05, 0.95), names = FALSE)))
  out$width90_vs_prior <- (out$q95 - out$q05) / pw[match(out$param, colnames(theta))]
  if (keep_weights) attr(out, "posteriors") <- posts
  attr(out, "unadjusted") <- unadjusted
  out
}

# Binomial band: the range the observed coverage of a level-c interval falls
# in with probability 0.95 when the intervals are right, for n points.
abc_binomial_band <- function(n, level, conf = 0.95) {
  stats::qbinom(c((1 - conf) / 2, (1 + conf) / 2), n, level) / n
}

# An NMSE of the posterior mean at or above this is "no better than the prior
# mean": the data carry no information on that parameter in the design.
abc_no_information_nmse <- 0.9

# Measures per parameter from estimates (abc_estimate's rows) and the true
# values (a matrix, one row per pseudo-observed point). prior_theta: draws
# from the prior (the table) for the interval widths of the prior.
abc_estimation_measures <- function(est, truth, prior_theta) {
  out <- list()
  for (key in colnames(truth)) {
    e <- est[est$param == key, ]
    e <- e[order(e$obs), ]
    t <- truth[e$obs, key]
    n <- length(t)
    pq <- stats::quantile(prior_theta[, key], c(0.025, 0.05, 0.25, 0.75, 0.95, 0.975), names = FALSE)
    vt <- stats::var(t)
    row <- data.frame(param = key, n = n,
      coverage50 = mean(e$q25 <= t & t <= e$q75),
      coverage90 = mean(e$q05 <= t & t <= e$q95),
      coverage95 = mean(e$q025 <= t & t <= e$q975),
      band50_lo = abc_binomial_band(n, 0.5)[1], band50_hi = abc_binomial_band(n, 0.5)[2],
      band90_lo = abc_binomial_band(n, 0.9)[1], band90_hi = abc_binomial_band(n, 0.9)[2],
      band95_lo = abc_binomial_band(n, 0.95)[1], band95_hi = abc_binomial_band(n, 0.95)[2],
      nmse_mean = if (vt > 0) sum((e$mean - t)^2) / (n * vt) else NA_real_,
      nmse_median = if (vt > 0) sum((e$median - t)^2) / (n * vt) else NA_real_,
      mae_median = mean(abs(e$median - t)),
      width50_ratio = mean(e$q75 - e$q25) / (pq[4] - pq[3]),
      width90_ratio = mean(e$q95 - e$q05) / (pq[5] - pq[2]),
      width95_ratio = mean(e$q975 - e$q025) / (pq[6] - pq[1]),
      check.names = FALSE)
    row$informative <- if (is.finite(row$nmse_mean) && row$nmse_mean >= abc_no_information_nmse) "no" else "yes"
    out[[key]] <- row
  }
  do.call(rbind, out)
}

# Model choice measures: confusion matrix (true x selected), prior error
# (each model weighted by its prior) and the calibration of the posterior
# probability of the selected model, in bins of that probability.
abc_choice_measures <- function(selected, posterior, truth, levels, prior = NULL,
                                breaks = c(0, 0.5, 0.6, 0.7, 0.8, 0.9, 1)) {
  if (is.null(prior)) prior <- setNames(rep(1 / length(levels), length(levels)), levels)
  conf <- table(true = factor(truth, levels = levels), selected = factor(selected, levels = levels))
  err <- 1 - diag(conf) / pmax(1, rowSums(conf))
  bin <- cut(posterior, breaks, include.lowest = TRUE)
  right <- selected == truth
  cal <- data.frame(bin = levels(bin),
                    n = as.numeric(table(bin)),
                    predicted = as.numeric(tapply(posterior, bin, mean)),
                    observed = as.numeric(tapply(right, bin, mean)))
  cal$band_lo <- ifelse(cal$n > 0, stats::qbinom(0.025, cal$n, pmin(1, cal$predicted)) / cal$n, NA)
  cal$band_hi <- ifelse(cal$n > 0, stats::qbinom(0.975, cal$n, pmin(1, cal$predicted)) / cal$n, NA)
  list(confusion = conf, prior_error = sum(prior[levels] / sum(prior[levels]) * err),
       error_per_model = err, calibration = cal, accuracy = mean(right))
}
