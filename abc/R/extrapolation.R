# Where the observed point lies beyond what the simulations cover: per
# statistic, outside the range of the table's values, or outside the range of
# the simulations accepted for it. An estimate there extrapolates (a
# regression adjustment most of all), and the tools say so.

# One text per statistic of s0 outside the range of the rows of S:
# "stat=value outside [lo, hi]"; none when s0 lies inside.
abc_outside_range <- function(S, s0) {
  lo <- apply(S, 2, min)
  hi <- apply(S, 2, max)
  out <- which(s0 < lo | s0 > hi)
  f <- function(x) trimws(formatC(x, digits = 6, format = "g"))
  sprintf("%s=%s outside [%s, %s]", colnames(S)[out], f(s0[out]), f(lo[out]), f(hi[out]))
}

# The lines of every observed row that lies outside the table's range:
# "obs=j what=table stat=value outside [lo, hi]".
abc_extrapolation_lines <- function(S, S0, what = "table", idx = NULL) {
  out <- character(0)
  for (j in seq_len(nrow(S0))) {
    rows <- if (is.null(idx)) seq_len(nrow(S)) else idx[[j]]
    for (t in abc_outside_range(S[rows, , drop = FALSE], S0[j, ]))
      out <- c(out, paste0("obs=", j, " ", what, " ", t))
  }
  out
}

# Says each line on standard error.
abc_note_extrapolation <- function(lines) {
  for (l in lines) abc_note("extrapolation: ", l, ": the estimate there rests on no simulation alike")
  invisible(lines)
}
