# Tarnwick's ABC inference: source this file to get every function.
#   source("abc/abc.R")
# Needs Debian's r-cran-ranger and r-cran-mass (tools/ensure-deps.sh --abc).
local({
  here <- NULL
  for (i in rev(seq_len(sys.nframe()))) {
    f <- sys.frame(i)$ofile
    if (!is.null(f)) { here <- dirname(normalizePath(f)); break }
  }
  if (is.null(here)) here <- file.path(getwd(), "abc")
  for (f in c("errors.R", "seeds.R", "table.R", "transform.R", "weighted.R",
              "scaling.R", "rejection.R", "loclinear.R", "rf_estimate.R",
              "rf_choose.R", "model_rejection.R", "gof.R", "extrapolation.R", "validate.R", "sample.R", "plot.R", "ppc.R",
              "cross_validation.R",
              "output.R"))
    sys.source(file.path(here, "R", f), envir = globalenv())
})
