# Cross-validation on pseudo-observed data: parameters known, estimated as if
# observed. The pseudo-observed sets come from a table of their own (made
# with a disjoint seed range) or are held out of the reference table.

abc_split_pods <- function(tab, pods, npods, seed) {
  if (!is.null(pods)) return(list(train = tab, pods = pods))
  n <- nrow(tab$data)
  if (npods >= n) abc_stop("--npods ", npods, " leaves no simulation to learn from (", n, " ok rows)")
  set.seed(seed)
  pick <- sort(sample.int(n, npods))
  p <- tab
  p$data <- tab$data[pick, , drop = FALSE]
  p$n_not_ok <- 0
  tab$data <- tab$data[-pick, , drop = FALSE]
  list(train = tab, pods = p)
}

abc_validate <- function(tab, pods = NULL, npods = 0, params = NULL, methods = abc_methods,
                         model_column = NULL, model = NULL, tolerance = 0.01, trees = 500,
                         threads = 1, seed = 1, stats = NULL, transforms = list(), model_prior = NULL,
                         keep_weights = FALSE, tree_sample = NULL) {
  times <- list()
  sp <- abc_split_pods(tab, pods, npods, seed)
  prep <- abc_prepare(sp$train, NULL, stats)
  mc <- if (is.null(model_column)) "model" else model_column
  has_models <- mc %in% names(prep$table)
  prep$stats <- setdiff(prep$stats, c(mc, params))
  pd <- sp$pods$data
  miss <- setdiff(c(prep$stats, params), names(pd))
  if (length(miss)) abc_stop("column ", miss[1], " of the reference table is not in the pseudo-observed table")
  fin <- Reduce(`&`, lapply(prep$stats, function(j) is.finite(pd[[j]])), TRUE)
  pd <- pd[fin, , drop = FALSE]
  res <- list(n_train = nrow(prep$table), n_pods = nrow(pd), n_pods_undefined = sum(!fin),
              n_not_ok = prep$n_not_ok, n_undefined = prep$n_undefined, stats = prep$stats,
              left_out = prep$left_out, seed = seed, threads = threads, trees = trees,
              tolerance = tolerance, methods = methods, params = params, table_meta = tab$meta,
              tree_sample = tree_sample)
  if (!is.null(params) && length(params)) {
    et <- prep$table; ep <- pd
    if (!is.null(model)) {
      if (!has_models) abc_stop("no model column ", mc, " to pick model ", model, " from")
      et <- et[as.character(et[[mc]]) == model, , drop = FALSE]
      ep <- ep[as.character(ep[[mc]]) == model, , drop = FALSE]
      if (nrow(et) == 0 || nrow(ep) == 0) abc_stop("no simulation or pseudo-observed set of model ", model)
    }
    abc_check_params(list(table = et, stats = prep$stats, path = prep$path), params)
    theta <- as.matrix(et[, params, drop = FALSE])
    truth <- as.matrix(ep[, params, drop = FALSE])
    S <- abc_stat_matrix(et, prep$stats)
    S0 <- abc_stat_matrix(ep, prep$stats)
    est_all <- list(); meas <- list(); posts <- list()
    for (m in methods) {
      t0 <- proc.time()[["elapsed"]]
      tr <- if (m == "rf" && isTRUE(attr(transforms, "from_table"))) list() else transforms
      e <- abc_estimate(theta, S, S0, m, tolerance = tolerance, trees = trees, threads = threads,
                        seed = seed, transforms = tr, keep_weights = keep_weights, tree_sample = tree_sample)
      times[[paste0("estimate_", m)]] <- proc.time()[["elapsed"]] - t0
      if (keep_weights) posts[[m]] <- attr(e, "posteriors")
      if (is.null(e$local_error)) e$local_error <- NA_real_
      e$truth <- truth[cbind(e$obs, match(e$param, params))]
      est_all[[m]] <- cbind(method = m, e)
      meas[[m]] <- cbind(method = m, abc_estimation_measures(e, truth, theta))
    }
    res$estimates <- do.call(rbind, est_all)
    res$estimation <- do.call(rbind, meas)
    res$theta <- theta
    res$truth <- truth
    res$posteriors <- posts
    res$n_est_train <- nrow(et); res$n_est_pods <- nrow(ep)
  }
  if (has_models && length(unique(prep$table[[mc]])) >= 2) {
    t0 <- proc.time()[["elapsed"]]
    S <- abc_stat_matrix(prep$table, prep$stats)
    S0 <- abc_stat_matrix(pd, prep$stats)
    fit <- abc_rf_choose_fit(as.character(prep$table[[mc]]), S, trees = trees, threads = threads,
                             seed = abc_sub_seed(seed, 100), prior = model_prior)
    pr <- abc_rf_choose_predict(fit, S0)
    truth <- as.character(pd[[mc]])
    cm <- abc_choice_measures(pr$selected, pr$posterior, truth, fit$levels, fit$prior)
    times$choose_rf <- proc.time()[["elapsed"]] - t0
    scales <- abc_scales(S)
    t0 <- proc.time()[["elapsed"]]
    rej <- t(vapply(seq_len(nrow(S0)), function(j)
      abc_rejection_models(as.character(prep$table[[mc]]), S, S0[j, ], abc_tolerance_for(tolerance, "rejection"),
                           model_prior, scales)$probabilities,
      numeric(length(fit$levels))))
    rsel <- fit$levels[max.col(rej, ties.method = "first")]
    cr <- abc_choice_measures(rsel, apply(rej, 1, max), truth, fit$levels, fit$prior)
    times$choose_rejection <- proc.time()[["elapsed"]] - t0
    res$choice <- list(fit = fit, predictions = cbind(truth = truth, pr, stringsAsFactors = FALSE),
                       rf = cm, rejection = cr, oob_prior_error = fit$prior_error, S = S, S0 = S0,
                       models = as.character(prep$table[[mc]]), model_column = mc)
  }
  res$times <- unlist(times)
  res
}

# "METHOD PARAM nmse X" of every method and parameter the data told nothing about.
abc_no_information_lines <- function(res) {
  if (is.null(res$estimation)) return(character(0))
  e <- res$estimation[res$estimation$informative == "no", ]
  sprintf("%s %s nmse %.2f", e$method, e$param, e$nmse_mean)
}

abc_validation_meta <- function(res) {
  meta <- c(list(`tarnwick-abc` = 1, command = "validate"), abc_versions(res$table_meta),
    list(seed = res$seed, threads = res$threads,
       trees = res$trees, tolerance = paste(names(res$tolerance), res$tolerance, sep = if (is.null(names(res$tolerance))) "" else "=", collapse = ","), `training-rows` = res$n_train,
       `pseudo-observed` = res$n_pods, `pseudo-observed-undefined` = res$n_pods_undefined,
       `rows-not-ok` = res$n_not_ok, statistics = paste(res$stats, collapse = ","),
       `no-information` = structure(abc_no_information_lines(res), class = "abc_lines")))
  if (is.null(res$tree_sample)) return(meta)
  append(meta, list(`tree-sample` = res$tree_sample), after = match("trees", names(meta)))
}

# Writes estimation.tsv, estimates.tsv, choice_confusion.tsv,
# choice_calibration.tsv and choice_summary.tsv into a folder.
abc_write_validation <- function(res, outdir) {
  dir.create(outdir, showWarnings = FALSE, recursive = TRUE)
  if (!is.null(res$estimation)) {
    e <- res$estimation[res$estimation$informative == "no", ]
    for (i in seq_len(nrow(e)))
      abc_note(e$method[i], ": the data carry no information on ", e$param[i], " in this design (NMSE of the mean ",
               sprintf("%.2f", e$nmse_mean[i]), ": no better than the prior mean)")
  }
  meta <- abc_validation_meta(res)
  if (!is.null(res$estimation)) {
    abc_write_tsv(res$estimation, file.path(outdir, "estimation.tsv"), meta)
    abc_write_tsv(res$estimates, file.path(outdir, "estimates.tsv"), meta)
  }
  if (!is.null(res$choice)) {
    ch <- res$choice
    conf <- function(m, name) {
      d <- as.data.frame.matrix(m$confusion)
      names(d) <- paste0("selected_", names(d))
      cbind(method = name, true = rownames(m$confusion), d)
    }
    abc_write_tsv(rbind(conf(ch$rf, "rf"), conf(ch$rejection, "rejection")),
                  file.path(outdir, "choice_confusion.tsv"), meta)
    abc_write_tsv(rbind(cbind(method = "rf", ch$rf$calibration), cbind(method = "rejection", ch$rejection$calibration)),
                  file.path(outdir, "choice_calibration.tsv"), meta)
    abc_write_tsv(data.frame(method = c("rf", "rejection"),
                             prior_error = c(ch$rf$prior_error, ch$rejection$prior_error),
                             oob_prior_error = c(ch$oob_prior_error, NA),
                             accuracy = c(ch$rf$accuracy, ch$rejection$accuracy)),
                  file.path(outdir, "choice_summary.tsv"), meta)
    imp <- ch$fit$importance
    abc_write_tsv(data.frame(statistic = names(imp), importance = as.numeric(imp)),
                  file.path(outdir, "choice_importance.tsv"), meta)
  }
  if (length(res$times))
    abc_write_tsv(data.frame(step = names(res$times), seconds = as.numeric(res$times)),
                  file.path(outdir, "times.tsv"), meta)
  invisible(outdir)
}
