# Goodness of fit: is the observed point as close to the simulations as
# simulated data are? The statistic is the mean distance from a point to its
# accepted (nearest tolerance * n) simulations; its null distribution comes
# from simulations of the table taken as pseudo-observed points, each
# compared with the rest. p = (1 + #{null >= observed}) / (1 + nulls).
abc_gof_statistic <- function(S, s0, tolerance, scales, exclude = 0L) {
  d <- abc_distances(S, s0, scales)
  if (exclude > 0) d <- d[-exclude]
  mean(d[abc_accept(d, tolerance)$idx])
}

abc_gof <- function(S, S0, tolerance, nulls = 200, seed = 1, scales = abc_scales(S)) {
  n <- nrow(S)
  if (n < 3) abc_stop("goodness of fit needs at least 3 simulations")
  nulls <- min(nulls, n)
  set.seed(seed)
  pick <- sample.int(n, nulls)
  null <- vapply(pick, function(i) abc_gof_statistic(S, S[i, ], tolerance, scales, exclude = i), 0)
  obs <- apply(S0, 1, function(s0) abc_gof_statistic(S, s0, tolerance, scales))
  data.frame(distance = obs,
             p_value = vapply(obs, function(o) (1 + sum(null >= o)) / (1 + nulls), 0))
}
