# Parameter transforms for the regression methods: log for parameters with a
# log-uniform (or any positive) prior, logit on [a, b] for bounded ones, so
# adjusted values stay inside the prior's support once transformed back.

abc_transform <- function(kind = "none", lower = NA, upper = NA) {
  kind <- match.arg(kind, c("none", "log", "logit", "loglogit"))
  if (kind %in% c("logit", "loglogit") && !(is.finite(lower) && is.finite(upper) && lower < upper))
    abc_stop(kind, " transform needs bounds a < b, got ", lower, " and ", upper)
  if (kind == "loglogit" && !(lower > 0))
    abc_stop("loglogit transform needs a positive lower bound, got ", lower)
  list(kind = kind, lower = lower, upper = upper)
}

abc_forward <- function(tr, x) {
  switch(tr$kind,
    none = x,
    log = {
      if (any(x <= 0)) abc_stop("log transform of a value that is not positive (", min(x), ")")
      log(x)
    },
    logit = abc_logit(x, tr$lower, tr$upper),
    loglogit = {
      if (any(x <= 0)) abc_stop("loglogit transform of a value that is not positive (", min(x), ")")
      abc_logit(log(x), log(tr$lower), log(tr$upper))
    })
}

abc_logit <- function(x, lower, upper) {
  if (any(x < lower - 1e-12 * abs(lower) | x > upper + 1e-12 * abs(upper)))
    abc_stop("logit transform: value outside [", lower, ", ", upper, "]")
  # Values on the bounds are moved in by a hair instead of becoming infinite.
  u <- (x - lower) / (upper - lower)
  eps <- 1e-10
  u <- pmin(pmax(u, eps), 1 - eps)
  log(u / (1 - u))
}

abc_backward <- function(tr, y) {
  switch(tr$kind,
    none = y,
    log = exp(y),
    logit = tr$lower + (tr$upper - tr$lower) / (1 + exp(-y)),
    loglogit = exp(log(tr$lower) + (log(tr$upper) - log(tr$lower)) / (1 + exp(-y))))
}

# "k1=log,k2=logit:0:1,k3=loglogit:1e-4:1e-2,k4=none" -> named list of
# transforms (loglogit: log, then logit between the logs of the bounds).
abc_parse_transforms <- function(text) {
  out <- list()
  if (is.null(text) || !nzchar(text)) return(out)
  for (item in abc_split_names(text)) {
    kv <- strsplit(item, "=", fixed = TRUE)[[1]]
    if (length(kv) != 2) abc_stop("transform '", item, "' is not of the form key=log, key=logit:a:b or key=none")
    parts <- strsplit(kv[2], ":", fixed = TRUE)[[1]]
    if (parts[1] %in% c("logit", "loglogit")) {
      if (length(parts) != 3) abc_stop("transform '", item, "': ", parts[1], " needs its bounds, key=", parts[1], ":a:b")
      b <- suppressWarnings(as.numeric(parts[2:3]))
      out[[kv[1]]] <- abc_transform(parts[1], b[1], b[2])
    } else if (parts[1] %in% c("log", "none") && length(parts) == 1) {
      out[[kv[1]]] <- abc_transform(parts[1])
    } else abc_stop("transform '", item, "': unknown kind '", kv[2], "'")
  }
  out
}

# Transforms from a prior file: "key loguniform a b" gives loglogit on
# [a, b] (log alone would let adjusted values run off above b) and
# "key uniform a b" logit on [a, b] (the same for intloguniform and
# intuniform); a key drawn in several models gets the
# union of its ranges. Lines with other distributions, bounds that name other
# keys, sections and comments give no transform.
abc_priors_transforms <- function(path) {
  if (!file.exists(path)) abc_stop("cannot open ", path)
  abc_priors_transforms_text(readLines(path, warn = FALSE))
}

# The same from the prior file's lines, as a table's "# prior" lines carry them.
abc_priors_transforms_text <- function(lines) {
  lo <- list(); hi <- list(); kind <- list()
  for (l in lines) {
    l <- trimws(sub("#.*$", "", l))
    if (!nzchar(l) || startsWith(l, "[")) next
    f <- strsplit(l, "[[:space:]]+")[[1]]
    if (length(f) < 4 || !(f[2] %in% c("uniform", "loguniform", "intuniform", "intloguniform"))) next
    b <- suppressWarnings(as.numeric(f[3:4]))
    if (any(!is.finite(b))) next
    k <- f[1]
    kd <- if (f[2] %in% c("loguniform", "intloguniform")) "loglogit" else "logit"
    if (!is.null(kind[[k]]) && kind[[k]] != kd) kd <- "none"
    kind[[k]] <- kd
    lo[[k]] <- min(b[1], if (is.null(lo[[k]])) Inf else lo[[k]])
    hi[[k]] <- max(b[2], if (is.null(hi[[k]])) -Inf else hi[[k]])
  }
  out <- list()
  for (k in names(kind))
    out[[k]] <- if (kind[[k]] == "none") abc_transform("none") else abc_transform(kind[[k]], lo[[k]], hi[[k]])
  out
}

# Keys whose prior draws whole numbers (intuniform, intloguniform) in prior
# file lines: their adjusted draws are rounded, as a parameter file needs.
abc_whole_keys <- function(lines) {
  f <- strsplit(trimws(sub("#.*$", "", lines)), "[[:space:]]+")
  unique(vapply(Filter(function(x) length(x) >= 2 && x[2] %in% c("intuniform", "intloguniform"), f), `[`, "", 1))
}

abc_transform_for <- function(transforms, k) {
  if (is.null(transforms[[k]])) abc_transform("none") else transforms[[k]]
}
