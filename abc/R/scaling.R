# Statistics on one scale: each divided by its median absolute deviation over
# the reference table (its standard deviation where the MAD is 0, e.g. a
# statistic that is mostly one value), so distances weigh them alike.

abc_scales <- function(S) {
  s <- apply(S, 2, stats::mad)
  sdv <- apply(S, 2, stats::sd)
  s[!(s > 0)] <- sdv[!(s > 0)]
  s[!(s > 0)] <- 1
  s
}

# Euclidean distances of every row of S to the point s0, both scaled.
abc_distances <- function(S, s0, scales) {
  Z <- sweep(sweep(S, 2, s0, "-"), 2, scales, "/")
  sqrt(rowSums(Z * Z))
}

# The k = ceiling(tolerance * n) nearest rows (at least 2); ties at the
# cut-off are broken by row order, so the choice is deterministic.
abc_accept <- function(d, tolerance) {
  if (!(is.numeric(tolerance) && length(tolerance) == 1 && tolerance > 0 && tolerance <= 1))
    abc_stop("tolerance must be a fraction in (0, 1], got ", tolerance)
  k <- max(2L, as.integer(ceiling(tolerance * length(d))))
  k <- min(k, length(d))
  o <- order(d, seq_along(d))
  idx <- o[seq_len(k)]
  list(idx = idx, h = d[o[k]])
}
