# A tiny harness: named checks, a summary, and a non-zero exit on failure.
abc_checks <- new.env()
abc_checks$failed <- character(0)
abc_checks$n <- 0

check <- function(ok, what) {
  abc_checks$n <- abc_checks$n + 1
  ok <- isTRUE(ok)
  cat(if (ok) "ok   " else "FAIL ", what, "\n", sep = "")
  if (!ok) abc_checks$failed <- c(abc_checks$failed, what)
  invisible(ok)
}

finish_checks <- function() {
  cat(abc_checks$n - length(abc_checks$failed), " of ", abc_checks$n, " checks passed\n", sep = "")
  if (length(abc_checks$failed)) quit(save = "no", status = 1)
}

# Fraction within the family-wise band: with k checks at nominal rate p on n
# points, each band holds the observed rate with probability 1 - alpha / k.
in_band <- function(observed, n, p, k, alpha = 0.01) {
  b <- stats::qbinom(c(alpha / (2 * k), 1 - alpha / (2 * k)), n, p) / n
  observed >= b[1] && observed <= b[2]
}
