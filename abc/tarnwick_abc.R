#!/usr/bin/env Rscript
# ABC inference on Tarnwick reference tables.
#   Rscript abc/tarnwick_abc.R estimate|choose|gof|validate --table T ... --output F
# Run without arguments for the options.

usage <- "usage: Rscript abc/tarnwick_abc.R COMMAND OPTIONS
  estimate --table T --observed O --params k1,k2,... --method rejection|loclinear|rf
           [--tolerance x] [--trees n] [--threads n] [--seed s] [--stats s1,s2,...]
           [--transform k=log,k=logit:a:b] [--priors P] [--model-column k --model M]
           [--tree-sample n] [--sample n --sample-output F2] --output F
  choose   --table T --observed O [--model-column k] [--method rf|rejection] [--tolerance x]
           [--trees n] [--threads n] [--seed s] [--stats ...] [--model-prior m1=p1,m2=p2]
           [--diagnostics F2] --output F
  gof      --table T --observed O [--model-column k] [--tolerance x] [--nulls n] [--seed s]
           [--stats ...] --output F
  validate --table T [--pods P | --npods n] [--params k1,...] [--methods m1,m2,...]
           [--model-column k] [--tolerance x] [--trees n] [--threads n] [--seed s]
           [--stats ...] [--transform ...] [--priors P] [--tree-sample n] --output DIR
  plot     --table T --sample F [--obs j] [--params k1,...] [--truth k1=v1,...] --output F.png
  ppc      --table P --observed O [--obs j] [--stats ...] [--figure F.png] --output F
           (P: Tarnwick --table-rows of estimate --sample's draws)
  every command: [--allow-incomplete] reads a table without its complete end line as it is"

script_dir <- local({
  a <- grep("^--file=", commandArgs(FALSE), value = TRUE)
  if (length(a)) dirname(normalizePath(sub("^--file=", "", a[1]))) else "abc"
})
source(file.path(script_dir, "abc.R"))

fail <- function(msg, status = 1) {
  cat("error: ", msg, "\n", sep = "", file = stderr())
  quit(save = "no", status = status)
}

known <- list(
  estimate = c("table", "observed", "params", "method", "tolerance", "trees", "threads", "seed",
               "stats", "transform", "priors", "model-column", "model", "output", "sample", "sample-output",
               "tree-sample"),
  choose = c("table", "observed", "model-column", "method", "tolerance", "trees", "threads", "seed",
             "stats", "model-prior", "diagnostics", "output", "no-lda"),
  gof = c("table", "observed", "model-column", "model", "tolerance", "nulls", "seed", "stats", "output"),
  validate = c("table", "pods", "npods", "params", "methods", "model-column", "tolerance", "trees",
               "threads", "seed", "stats", "transform", "priors", "output", "model-prior", "tree-sample"),
  plot = c("table", "sample", "obs", "params", "truth", "output"),
  ppc = c("table", "observed", "obs", "stats", "figure", "output"))
known <- lapply(known, c, "allow-incomplete")
flags <- c("no-lda", "allow-incomplete")

parse_args <- function(args) {
  if (length(args) == 0) fail(usage)
  cmd <- args[1]
  if (!(cmd %in% names(known))) fail(paste0("unknown command '", cmd, "'\n", usage))
  opt <- list()
  i <- 2
  while (i <= length(args)) {
    a <- args[i]
    if (!startsWith(a, "--")) fail(paste0("unexpected argument '", a, "'"))
    k <- substring(a, 3)
    if (!(k %in% known[[cmd]])) fail(paste0("unknown option --", k, " for ", cmd))
    if (!is.null(opt[[k]])) fail(paste0("option --", k, " given twice"))
    if (k %in% flags) { opt[[k]] <- TRUE; i <- i + 1; next }
    if (i == length(args)) fail(paste0("option --", k, " needs a value"))
    opt[[k]] <- args[i + 1]
    i <- i + 2
  }
  list(cmd = cmd, opt = opt)
}

need <- function(opt, k) if (is.null(opt[[k]])) fail(paste0("option --", k, " is required")) else opt[[k]]

num_opt <- function(opt, k, default, integer = FALSE, min = -Inf) {
  if (is.null(opt[[k]])) return(default)
  v <- suppressWarnings(as.numeric(opt[[k]]))
  if (!is.finite(v) || (integer && v != floor(v)) || v < min)
    fail(paste0("option --", k, ": '", opt[[k]], "' is not ", if (integer) "an integer" else "a number",
                if (is.finite(min)) paste0(" >= ", min) else ""))
  v
}

list_opt <- function(opt, k) abc_split_names(opt[[k]])

# Draws per tree of an estimation forest; none given, each tree draws as many
# rows as the table has.
tree_sample_opt <- function(opt) if (is.null(opt[["tree-sample"]])) NULL else num_opt(opt, "tree-sample", 0, TRUE, 1)

named_numbers <- function(s, what) {
  if (is.null(s)) return(NULL)
  kv <- strsplit(strsplit(s, ",", fixed = TRUE)[[1]], "=", fixed = TRUE)
  if (any(lengths(kv) != 2)) fail(paste0(what, " must be of the form name=value,name=value"))
  v <- suppressWarnings(as.numeric(vapply(kv, `[`, "", 2)))
  if (any(!is.finite(v))) fail(paste0(what, ": a value is not a number"))
  setNames(v, vapply(kv, `[`, "", 1))
}

# Rows of one model only (estimation within a model).
restrict_model <- function(tab, opt) {
  if (is.null(opt[["model"]])) return(tab)
  mc <- if (is.null(opt[["model-column"]])) "model" else opt[["model-column"]]
  if (!(mc %in% names(tab$data))) fail(paste0("model column ", mc, " is not a column of ", tab$path))
  keep <- as.character(tab$data[[mc]]) == opt[["model"]]
  if (!any(keep)) fail(paste0("no ok row of model ", opt[["model"]], " in ", tab$path))
  tab$data <- tab$data[keep, , drop = FALSE]
  tab
}

# Transforms for the regression: from --priors, else from the priors the table
# carries (format 2), then the --transform items over them.
transforms_of <- function(opt, tab) {
  tr <- if (!is.null(opt$priors)) abc_priors_transforms(opt$priors)
        else if (!is.null(tab$meta[["prior"]]))
          structure(abc_priors_transforms_text(tab$meta[["prior"]]), from_table = TRUE)
        else list()
  ex <- abc_parse_transforms(opt$transform)
  tr[names(ex)] <- ex
  tr
}

common_meta <- function(cmd, prep, opt, seed, threads) {
  c(list(`tarnwick-abc` = 1, command = cmd, table = prep$path,
       `table-master-seed` = if (is.null(prep$meta[["master-seed"]])) "unknown" else prep$meta[["master-seed"]][1]),
    abc_versions(prep$meta),
    list(seed = seed, threads = threads,
       `rows-used` = nrow(prep$table), `rows-not-ok` = prep$n_not_ok,
       `rows-undefined-statistic` = prep$n_undefined,
       statistics = paste(prep$stats, collapse = ","),
       `statistics-left-out` = if (length(prep$left_out)) paste(prep$left_out, collapse = ",") else "none",
       `simulation-only` = if (length(prep$simulation_only)) paste(prep$simulation_only, collapse = ",") else "none"))
}

# Extrapolation lines of the observed rows against the table, said on
# standard error and kept for the output's "#" lines.
extrapolation_of <- function(S, S0, idx = NULL) {
  l <- abc_extrapolation_lines(S, S0, "table")
  if (!is.null(idx)) l <- c(l, abc_extrapolation_lines(S, S0, "accepted", idx))
  abc_note_extrapolation(l)
  structure(l, class = "abc_lines")
}

report_rows <- function(prep) {
  abc_note("table ", prep$path, ": ", prep$n_rows, " rows, ", prep$n_not_ok, " left out by status, ",
           prep$n_undefined, " left out for an undefined statistic; ", length(prep$stats), " statistics used")
}

model_column <- function(opt, prep) {
  mc <- if (is.null(opt[["model-column"]])) "model" else opt[["model-column"]]
  if (!(mc %in% names(prep$table))) fail(paste0("model column ", mc, " is not a column of ", prep$path))
  if (mc %in% prep$stats) prep$stats <- setdiff(prep$stats, mc)
  mc
}

run_estimate <- function(opt) {
  method <- need(opt, "method")
  if (!(method %in% abc_methods)) fail(paste0("--method must be rejection, loclinear or rf, got '", method, "'"))
  seed <- abc_check_seed(num_opt(opt, "seed", 1, TRUE))
  threads <- num_opt(opt, "threads", 1, TRUE, 1)
  trees <- num_opt(opt, "trees", 500, TRUE, 1)
  tree_sample <- tree_sample_opt(opt)
  tol <- num_opt(opt, "tolerance", 0.01)
  params <- list_opt(opt, "params")
  out <- need(opt, "output")
  tab <- restrict_model(abc_read_table(need(opt, "table"), isTRUE(opt[["allow-incomplete"]])), opt)
  obs <- abc_read_observed(need(opt, "observed"))
  stats <- list_opt(opt, "stats")
  prep <- abc_prepare(tab, obs, setdiff(stats, params))
  if (is.null(stats)) prep$stats <- setdiff(prep$stats, params)
  abc_check_params(prep, params)
  report_rows(prep)
  theta <- as.matrix(prep$table[, params, drop = FALSE])
  S <- abc_stat_matrix(prep$table, prep$stats)
  S0 <- abc_stat_matrix(obs, prep$stats)
  tr <- transforms_of(opt, tab)
  # The forest's posterior is made of table values, inside the prior whatever
  # the transform: the table's priors transform the regression only.
  if (method == "rf" && isTRUE(attr(tr, "from_table"))) tr <- list()
  if (method == "loclinear" && !length(tr))
    abc_note("no priors (a format 1 table and no --priors): the regression runs untransformed and may leave the prior's support")
  idx <- if (method == "rf") NULL else {
    scales <- abc_scales(S)
    lapply(seq_len(nrow(S0)), function(j) abc_accept(abc_distances(S, S0[j, ], scales), tol)$idx)
  }
  extrapolation <- extrapolation_of(S, S0, idx)
  nsample <- num_opt(opt, "sample", 0, TRUE, 1)
  if (nsample > 0 && is.null(opt[["sample-output"]])) fail("--sample needs --sample-output F")
  if (nsample == 0 && !is.null(opt[["sample-output"]])) fail("--sample-output needs --sample n")
  est <- abc_estimate(theta, S, S0, method, tolerance = tol, trees = trees, threads = threads,
                      seed = seed, transforms = tr, keep_weights = nsample > 0, tree_sample = tree_sample)
  meta <- common_meta("estimate", prep, opt, seed, threads)
  meta$method <- method
  if (method == "rf") meta$trees <- trees else meta$tolerance <- tol
  if (method == "rf" && !is.null(tree_sample)) meta$`tree-sample` <- tree_sample
  meta$transforms <- if (length(tr)) paste(vapply(names(tr), function(k) paste0(k, "=", tr[[k]]$kind), ""), collapse = ",") else "none"
  meta$extrapolation <- extrapolation
  un <- attr(est, "unadjusted")
  for (u in un) abc_note("loclinear ", u, ": outside the simulations the adjusted intervals were narrower than the accepted simulations' own; those are reported")
  meta$unadjusted <- structure(un, class = "abc_lines")
  if (nsample > 0) {
    draws <- abc_posterior_sample(est, nsample, seed, method)
    pl <- if (!is.null(opt$priors)) readLines(opt$priors, warn = FALSE) else tab$meta[["prior"]]
    for (k in intersect(abc_whole_keys(pl), params)) draws[[k]] <- round(draws[[k]])
    smeta <- c(meta, list(sample = nsample,
                          draws = if (method == "rf") "marginal (one weighted resample per parameter)"
                                  else "joint (accepted simulations resampled by weight; adjusted values for loclinear)"))
    abc_write_tsv(draws, opt[["sample-output"]], smeta)
  }
  attr(est, "unadjusted") <- NULL
  attr(est, "posteriors") <- NULL
  abc_write_tsv(est, out, meta)
}

run_choose <- function(opt) {
  method <- if (is.null(opt$method)) "rf" else opt$method
  if (!(method %in% c("rf", "rejection"))) fail(paste0("--method must be rf or rejection, got '", method, "'"))
  seed <- abc_check_seed(num_opt(opt, "seed", 1, TRUE))
  threads <- num_opt(opt, "threads", 1, TRUE, 1)
  trees <- num_opt(opt, "trees", 500, TRUE, 1)
  tol <- num_opt(opt, "tolerance", 0.01)
  out <- need(opt, "output")
  tab <- abc_read_table(need(opt, "table"), isTRUE(opt[["allow-incomplete"]]))
  obs <- abc_read_observed(need(opt, "observed"))
  prep <- abc_prepare(tab, obs, list_opt(opt, "stats"))
  mc <- model_column(opt, prep)
  prep$stats <- setdiff(prep$stats, mc)
  report_rows(prep)
  models <- as.character(prep$table[[mc]])
  prior <- named_numbers(opt[["model-prior"]], "--model-prior")
  S <- abc_stat_matrix(prep$table, prep$stats)
  S0 <- abc_stat_matrix(obs, prep$stats)
  meta <- common_meta("choose", prep, opt, seed, threads)
  meta$method <- method
  meta$`model-column` <- mc
  meta$extrapolation <- extrapolation_of(S, S0)
  if (method == "rf") {
    fit <- abc_rf_choose_fit(models, S, trees = trees, threads = threads, seed = seed, prior = prior,
                             lda = is.null(opt[["no-lda"]]))
    pr <- abc_rf_choose_predict(fit, S0)
    res <- data.frame(obs = seq_len(nrow(S0)), selected = pr$selected, posterior = pr$posterior,
                      check.names = FALSE, stringsAsFactors = FALSE)
    for (m in fit$levels) res[[paste0("votes_", m)]] <- pr[[m]]
    meta$trees <- trees
    meta$`model-prior` <- paste0(names(fit$prior), "=", format(fit$prior, digits = 6), collapse = ",")
    meta$`simulations-per-model` <- paste0(names(fit$counts), "=", as.numeric(fit$counts), collapse = ",")
    meta$`prior-error` <- format(fit$prior_error, digits = 6)
    abc_write_tsv(res, out, meta)
    if (!is.null(opt$diagnostics)) {
      conf <- as.data.frame.matrix(fit$confusion)
      d1 <- data.frame(kind = "confusion", name = rownames(conf), conf, check.names = FALSE)
      names(d1)[-(1:2)] <- paste0("selected_", names(conf))
      d2 <- data.frame(kind = "importance", name = names(fit$importance), value = as.numeric(fit$importance))
      abc_write_tsv(d1, opt$diagnostics, c(meta, list(part = "confusion (rows: true model; columns: out-of-bag selection)")))
      con <- file(opt$diagnostics, "a"); writeLines("", con); close(con)
      tmp <- tempfile(); abc_write_tsv(d2, tmp, list(part = "variable importance (impurity)"))
      cat(readLines(tmp), file = opt$diagnostics, sep = "\n", append = TRUE)
    }
  } else {
    scales <- abc_scales(S)
    rows <- lapply(seq_len(nrow(S0)), function(j) {
      r <- abc_rejection_models(models, S, S0[j, ], tol, prior, scales)
      d <- data.frame(obs = j, selected = r$selected, posterior = max(r$probabilities),
                      check.names = FALSE, stringsAsFactors = FALSE)
      for (m in names(r$probabilities)) d[[paste0("probability_", m)]] <- r$probabilities[[m]]
      for (m in names(r$accepted)) d[[paste0("accepted_", m)]] <- r$accepted[[m]]
      d
    })
    meta$tolerance <- tol
    abc_write_tsv(do.call(rbind, rows), out, meta)
  }
}

run_gof <- function(opt) {
  seed <- abc_check_seed(num_opt(opt, "seed", 1, TRUE))
  tol <- num_opt(opt, "tolerance", 0.01)
  nulls <- num_opt(opt, "nulls", 200, TRUE, 1)
  out <- need(opt, "output")
  tab <- abc_read_table(need(opt, "table"), isTRUE(opt[["allow-incomplete"]]))
  obs <- abc_read_observed(need(opt, "observed"))
  prep <- abc_prepare(tab, obs, list_opt(opt, "stats"))
  mc <- if (is.null(opt[["model-column"]])) "model" else opt[["model-column"]]
  prep$stats <- setdiff(prep$stats, mc)
  report_rows(prep)
  S <- abc_stat_matrix(prep$table, prep$stats)
  S0 <- abc_stat_matrix(obs, prep$stats)
  scales <- abc_scales(S)
  groups <- if (mc %in% names(prep$table)) as.character(prep$table[[mc]]) else rep("all", nrow(S))
  if (!is.null(opt$model)) {
    if (!(opt$model %in% groups)) fail(paste0("no ok row of model ", opt$model, " in ", prep$path))
    lv <- opt$model
  } else lv <- sort(unique(groups))
  rows <- list()
  for (m in lv) {
    g <- abc_gof(S[groups == m, , drop = FALSE], S0, tol, nulls, abc_sub_seed(seed, match(m, lv)), scales)
    rows[[m]] <- data.frame(obs = seq_len(nrow(S0)), model = m, g, check.names = FALSE)
  }
  res <- do.call(rbind, rows)
  res <- res[order(res$obs), ]
  meta <- common_meta("gof", prep, opt, seed, 1)
  meta$tolerance <- tol
  meta$extrapolation <- extrapolation_of(S, S0)
  meta$nulls <- nulls
  abc_write_tsv(res, out, meta)
}

run_validate <- function(opt) {
  seed <- abc_check_seed(num_opt(opt, "seed", 1, TRUE))
  threads <- num_opt(opt, "threads", 1, TRUE, 1)
  trees <- num_opt(opt, "trees", 500, TRUE, 1)
  tree_sample <- tree_sample_opt(opt)
  tol <- if (!is.null(opt$tolerance) && grepl("=", opt$tolerance, fixed = TRUE)) NULL else num_opt(opt, "tolerance", 0.01)
  if (!is.null(opt$tolerance) && grepl("=", opt$tolerance, fixed = TRUE)) {
    tol <- named_numbers(opt$tolerance, "--tolerance")
    bad <- setdiff(names(tol), c("rejection", "loclinear"))
    if (length(bad)) fail(paste0("--tolerance: '", bad[1], "' is not rejection or loclinear"))
  }
  outdir <- need(opt, "output")
  params <- list_opt(opt, "params")
  methods <- if (is.null(opt$methods)) abc_methods else list_opt(opt, "methods")
  bad <- setdiff(methods, abc_methods)
  if (length(bad)) fail(paste0("unknown method '", bad[1], "' in --methods"))
  tab <- abc_read_table(need(opt, "table"), isTRUE(opt[["allow-incomplete"]]))
  pods <- if (!is.null(opt$pods)) abc_read_table(opt$pods, isTRUE(opt[["allow-incomplete"]])) else NULL
  if (is.null(pods) == is.null(opt$npods)) fail("give either --pods P or --npods n")
  res <- abc_validate(tab, pods = pods, npods = num_opt(opt, "npods", 0, TRUE, 1), params = params,
                      methods = methods, model_column = opt[["model-column"]], tolerance = tol,
                      trees = trees, threads = threads, seed = seed, stats = list_opt(opt, "stats"),
                      transforms = transforms_of(opt, tab),
                      model_prior = named_numbers(opt[["model-prior"]], "--model-prior"),
                      tree_sample = tree_sample)
  abc_write_validation(res, outdir)
}

# Prior and posterior densities: the table's draws of each parameter against
# one observed row's posterior draws (estimate --sample).
run_plot <- function(opt) {
  tab <- abc_read_table(need(opt, "table"), isTRUE(opt[["allow-incomplete"]]))
  sf <- need(opt, "sample")
  # draws are no table: no end line
  draws <- abc_cells_to_frame(abc_read_delimited(sf, "\t", allow_incomplete = TRUE)$cells, sf)
  if (!all(c("obs", "draw") %in% names(draws)))
    fail(paste0(sf, ": not a sample of posterior draws (no obs and draw columns)"))
  j <- num_opt(opt, "obs", 1, TRUE, 1)
  draws <- draws[draws$obs == j, , drop = FALSE]
  if (nrow(draws) < 2) fail(paste0(sf, ": fewer than 2 draws of observed row ", j))
  params <- if (is.null(opt$params)) setdiff(names(draws), c("obs", "draw")) else list_opt(opt, "params")
  for (k in params) {
    if (!(k %in% names(draws))) fail(paste0("parameter ", k, " is not a column of ", sf))
    if (!(k %in% names(tab$data)) || !is.numeric(tab$data[[k]])) fail(paste0("parameter ", k, " is not a numeric column of ", tab$path))
  }
  truth <- named_numbers(opt$truth, "--truth")
  if (!is.null(truth) && length(setdiff(names(truth), params)))
    fail(paste0("--truth names ", setdiff(names(truth), params)[1], ", which is not plotted"))
  tr <- if (is.null(tab$meta[["prior"]])) list() else abc_priors_transforms_text(tab$meta[["prior"]])
  logs <- names(tr)[vapply(tr, function(t) t$kind == "loglogit", TRUE)]
  abc_plot_densities(tab$data[, params, drop = FALSE], draws[, params, drop = FALSE], need(opt, "output"),
                     truth = truth, log_axis = logs, title = paste0(basename(tab$path), ", observed row ", j))
}

# Posterior predictive check of observed row j against a table simulated from
# its posterior draws.
run_ppc <- function(opt) {
  tab <- abc_read_table(need(opt, "table"), isTRUE(opt[["allow-incomplete"]]))
  obs <- abc_read_observed(need(opt, "observed"))
  j <- num_opt(opt, "obs", 1, TRUE, 1)
  if (j > nrow(obs)) fail(paste0(opt$observed, ": no observed row ", j))
  obs <- obs[j, , drop = FALSE]
  prep <- abc_prepare(tab, obs, list_opt(opt, "stats"))
  prep$stats <- setdiff(prep$stats, "model")
  report_rows(prep)
  if (is.null(tab$meta[["rows-given"]]))
    abc_note(tab$path, " was not made by --table-rows: its parameters are the prior's, so this is a prior predictive check")
  S <- abc_stat_matrix(prep$table, prep$stats)
  S0 <- abc_stat_matrix(obs, prep$stats)
  res <- abc_ppc(S, S0[1, ])
  meta <- common_meta("ppc", prep, opt, 1, 1)
  meta$obs <- j
  meta$extrapolation <- extrapolation_of(S, S0)
  abc_write_tsv(res, need(opt, "output"), meta)
  if (!is.null(opt$figure)) abc_plot_ppc(S, S0[1, ], res, opt$figure)
}

main <- function() {
  a <- parse_args(commandArgs(TRUE))
  f <- switch(a$cmd, estimate = run_estimate, choose = run_choose, gof = run_gof, validate = run_validate,
              plot = run_plot, ppc = run_ppc)
  tryCatch(f(a$opt), tarnwick_abc_error = function(e) fail(conditionMessage(e)),
           error = function(e) fail(paste0("internal: ", gsub("\n", " ", conditionMessage(e)))))
}
main()
