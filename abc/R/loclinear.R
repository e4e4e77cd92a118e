# Local-linear regression adjustment with a heteroscedastic correction.
# Accepted simulations are weighted with the Epanechnikov kernel
# 1 - (d/h)^2 (h the largest accepted distance), the transformed parameter is
# regressed on the statistics' differences to the observed point, and each
# value is moved to the observed point:
#   theta*_i = m(s_obs) + r_i * sigma(s_obs) / sigma(s_i),
# where m is the weighted linear fit, r_i its residual and log sigma^2 a
# second weighted linear fit of log r_i^2.
abc_loclinear <- function(theta, S, s0, tolerance, transform = abc_transform("none"),
                          scales = abc_scales(S)) {
  d <- abc_distances(S, s0, scales)
  a <- abc_accept(d, tolerance)
  idx <- a$idx
  h <- a$h
  w <- if (h > 0) 1 - (d[idx] / h)^2 else rep(1, length(idx))
  w <- pmax(w, 0)
  keep <- w > 0
  idx <- idx[keep]; w <- w[keep]
  p <- ncol(S)
  if (length(idx) < 2 * (p + 1))
    abc_stop("tolerance ", tolerance, " keeps ", length(idx), " weighted simulations, too few for a regression on ",
             p, " statistics (need ", 2 * (p + 1), ")")
  y <- abc_forward(transform, theta[idx])
  X <- cbind(1, sweep(sweep(S[idx, , drop = FALSE], 2, s0, "-"), 2, scales, "/"))
  fit <- stats::lm.wfit(X, y, w)
  beta <- fit$coefficients
  beta[is.na(beta)] <- 0
  mfit <- drop(X %*% beta)
  r <- y - mfit
  r2 <- r^2
  floor_r2 <- max(mean(r2) * 1e-12, .Machine$double.xmin)
  lfit <- stats::lm.wfit(X, log(pmax(r2, floor_r2)), w)
  g <- lfit$coefficients
  g[is.na(g)] <- 0
  lsig <- drop(X %*% g)
  adj <- beta[1] + r * exp((g[1] - lsig) / 2)
  list(values = abc_backward(transform, adj), weights = w, idx = idx, h = h,
       distances = d[idx], unadjusted = theta[idx])
}
