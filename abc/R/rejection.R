# Rejection ABC: the accepted simulations, all with the same weight, are the
# posterior sample.
abc_rejection <- function(theta, S, s0, tolerance, scales = abc_scales(S)) {
  d <- abc_distances(S, s0, scales)
  a <- abc_accept(d, tolerance)
  list(values = theta[a$idx], weights = rep(1, length(a$idx)), idx = a$idx,
       distances = d[a$idx], h = a$h)
}
