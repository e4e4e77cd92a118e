# Posterior draws from an estimate's weighted posteriors (abc_estimate with
# keep_weights): resampling with replacement, each value drawn with its weight.
# Rejection and local-linear accept the same simulations for every parameter,
# so their draws are joint (one accepted simulation per draw, its adjusted
# values for the regression); the forest weighs the table per parameter, so its
# draws are marginal, one independent resample per parameter.

# est: abc_estimate's output with attr "posteriors"; returns a data frame obs,
# draw, one column per parameter. Draws of observed row j use the seed
# abc_sub_seed(seed, 1000 + j).
abc_posterior_sample <- function(est, n, seed, method) {
  posts <- attr(est, "posteriors")
  params <- names(posts)
  unadjusted <- attr(est, "unadjusted")
  nobs <- max(est$obs)
  out <- list()
  for (j in seq_len(nobs)) {
    set.seed(abc_sub_seed(seed, 1000 + j))
    d <- data.frame(obs = rep(j, n), draw = seq_len(n))
    if (method == "rf") {
      for (k in params) {
        w <- posts[[k]]$weights[j, ]
        d[[k]] <- posts[[k]]$values[sample.int(length(w), n, replace = TRUE, prob = w)]
      }
    } else {
      first <- posts[[params[1]]][[j]]
      pick <- sample.int(length(first$weights), n, replace = TRUE, prob = first$weights)
      for (k in params) {
        r <- posts[[k]][[j]]
        # where the intervals fell back to the accepted simulations, so do the draws
        v <- if (paste0("obs=", j, " param=", k) %in% unadjusted) r$unadjusted else r$values
        d[[k]] <- v[pick]
      }
    }
    out[[j]] <- d
  }
  do.call(rbind, out)
}
