# Figures and index of the pseudo-observed-data study (PNG, base graphics).

abc_png <- function(path, width = 1000, height = 700) {
  grDevices::png(path, width = width, height = height, type = "cairo", res = 110)
}

method_colours <- c(rejection = "#1b9e77", loclinear = "#d95f02", rf = "#7570b3")

abc_fig_prior_posterior <- function(post, theta, truth, path) {
  params <- colnames(theta)
  k <- nrow(truth)
  abc_png(path, 330 * k, 230 * length(params))
  op <- graphics::par(mfrow = c(length(params), k), mar = c(3.5, 3, 2, 0.5), mgp = c(2, 0.6, 0))
  for (p in params) for (j in seq_len(k)) {
    # Parameters spread over orders of magnitude (log-uniform priors) on a log axis.
    lg <- all(theta[, p] > 0) && max(theta[, p]) / min(theta[, p]) > 20
    tf <- if (lg) log10 else identity
    pr <- stats::density(tf(theta[, p]))
    dens <- list()
    for (m in names(post)) {
      r <- post[[m]][[p]]
      if (m == "rf") { v <- r$values; w <- r$weights[j, ] } else { v <- r[[j]]$values; w <- r[[j]]$weights }
      keep <- w > 0
      dens[[m]] <- stats::density(tf(v[keep]), weights = w[keep] / sum(w[keep]), from = min(tf(theta[, p])), to = max(tf(theta[, p])))
    }
    ymax <- max(pr$y, unlist(lapply(dens, function(d) d$y)))
    plot(pr, main = sprintf("%s, set %d", p, j), xlab = if (lg) paste("log10", p) else p, ylab = "", ylim = c(0, ymax),
         col = "grey50", lty = 2)
    for (m in names(dens)) graphics::lines(dens[[m]], col = method_colours[[m]], lwd = 2)
    graphics::abline(v = tf(truth[j, p]), col = "black", lwd = 1.5)
    if (p == params[1] && j == 1) graphics::legend("topright", c("prior", names(dens), "true"), bty = "n", cex = 0.8,
                                                 col = c("grey50", method_colours[names(dens)], "black"), lty = c(2, rep(1, length(dens) + 1)))
  }
  graphics::par(op); grDevices::dev.off()
}

abc_fig_coverage <- function(est, path) {
  params <- unique(est$param); methods <- unique(est$method)
  abc_png(path, 1200, 450)
  op <- graphics::par(mfrow = c(1, 3), mar = c(8, 4, 2, 0.5))
  for (lv in c(50, 90, 95)) {
    cov <- est[[paste0("coverage", lv)]]
    lo <- est[[paste0("band", lv, "_lo")]]; hi <- est[[paste0("band", lv, "_hi")]]
    x <- match(est$param, params) + (match(est$method, methods) - (length(methods) + 1) / 2) * 0.22
    plot(x, cov, ylim = range(c(cov, lo, hi, lv / 100)) + c(-0.02, 0.02), xaxt = "n", xlab = "",
         ylab = "observed coverage", main = sprintf("%d %% intervals", lv), pch = 19,
         col = method_colours[est$method], xlim = c(0.5, length(params) + 0.5))
    graphics::segments(x, lo, x, hi, col = method_colours[est$method])
    graphics::abline(h = lv / 100, lty = 2)
    graphics::axis(1, seq_along(params), params, las = 2, cex.axis = 0.8)
    if (lv == 50) graphics::legend("bottomleft", methods, col = method_colours[methods], pch = 19, bty = "n", cex = 0.8)
  }
  graphics::par(op); grDevices::dev.off()
}

abc_fig_true_estimated <- function(estimates, path) {
  params <- unique(estimates$param); methods <- unique(estimates$method)
  abc_png(path, 280 * length(params), 260 * length(methods))
  op <- graphics::par(mfrow = c(length(methods), length(params)), mar = c(3.5, 3.5, 2, 0.5), mgp = c(2, 0.6, 0))
  for (m in methods) for (p in params) {
    e <- estimates[estimates$method == m & estimates$param == p, ]
    lim <- range(e$truth)
    lg <- all(e$truth > 0) && lim[2] / lim[1] > 20
    plot(e$truth, e$median, xlab = paste("true", p), ylab = "posterior median", main = m, pch = 16, cex = 0.4,
         col = grDevices::adjustcolor(method_colours[[m]], 0.5), xlim = lim, ylim = lim, log = if (lg) "xy" else "")
    graphics::abline(0, 1)
  }
  graphics::par(op); grDevices::dev.off()
}

abc_fig_importance <- function(imp, path, top = 20) {
  imp <- utils::head(sort(imp, decreasing = TRUE), top)
  abc_png(path, 900, 600)
  op <- graphics::par(mar = c(4, 12, 2, 1))
  graphics::barplot(rev(imp), horiz = TRUE, las = 1, main = "model choice: variable importance (impurity)", cex.names = 0.8)
  graphics::par(op); grDevices::dev.off()
}

abc_fig_lda <- function(fit, S, models, s_obs, path, label = "observed") {
  if (is.null(fit$lda)) return(FALSE)
  ax <- abc_lda_axes(fit$lda, S)
  ao <- abc_lda_axes(fit$lda, s_obs)
  lv <- fit$levels
  cols <- grDevices::hcl.colors(length(lv), "Dark 3")
  abc_png(path, 800, 600)
  if (ncol(ax) == 1) {
    ds <- lapply(lv, function(m) stats::density(ax[models == m, 1]))
    plot(NULL, xlim = range(unlist(lapply(ds, `[[`, "x")), ao[, 1]), ylim = c(0, max(unlist(lapply(ds, `[[`, "y")))),
         xlab = "LD1", ylab = "density", main = "linear discriminant axis of the simulations")
    for (i in seq_along(lv)) graphics::lines(ds[[i]], col = cols[i], lwd = 2)
    graphics::abline(v = ao[, 1], lwd = 2)
    graphics::legend("topright", c(lv, label), col = c(cols, "black"), lwd = 2, bty = "n")
  } else {
    plot(ax[, 1], ax[, 2], col = grDevices::adjustcolor(cols[match(models, lv)], 0.3), pch = 16, cex = 0.4,
         xlab = "LD1", ylab = "LD2", main = "linear discriminant axes of the simulations")
    graphics::points(ao[, 1], ao[, 2], pch = 4, cex = 2, lwd = 3)
    graphics::legend("topright", c(lv, label), col = c(cols, "black"), pch = c(rep(16, length(lv)), 4), bty = "n")
  }
  grDevices::dev.off()
  TRUE
}

abc_fig_confusion <- function(conf, path) {
  p <- conf / pmax(1, rowSums(conf))
  k <- nrow(conf)
  abc_png(path, 600, 550)
  op <- graphics::par(mar = c(5, 6, 3, 1))
  graphics::image(seq_len(k), seq_len(k), t(p)[, k:1, drop = FALSE], col = grDevices::hcl.colors(20, "Blues 3", rev = TRUE),
                  zlim = c(0, 1), xaxt = "n", yaxt = "n", xlab = "selected model", ylab = "", main = "confusion (rows: true model)")
  graphics::axis(1, seq_len(k), colnames(conf)); graphics::axis(2, seq_len(k), rev(rownames(conf)), las = 1)
  for (i in seq_len(k)) for (j in seq_len(k))
    graphics::text(j, k + 1 - i, sprintf("%d\n(%.2f)", conf[i, j], p[i, j]))
  graphics::par(op); grDevices::dev.off()
}

abc_fig_calibration <- function(cal, path) {
  cal <- cal[cal$n > 0, ]
  abc_png(path, 600, 550)
  plot(cal$predicted, cal$observed, xlim = c(0.4, 1), ylim = c(0.3, 1), pch = 19,
       xlab = "posterior probability of the selected model (bin mean)", ylab = "observed share correct",
       main = "calibration of model choice (rf)")
  graphics::segments(cal$predicted, cal$band_lo, cal$predicted, cal$band_hi)
  graphics::abline(0, 1, lty = 2)
  graphics::text(cal$predicted, cal$observed, cal$n, pos = 4, cex = 0.8)
  grDevices::dev.off()
}

abc_study_figures <- function(res, post, theta, truth, dir) {
  f <- c()
  f["prior and posterior"] <- "prior_posterior.png"
  abc_fig_prior_posterior(post, theta, truth, file.path(dir, f[["prior and posterior"]]))
  if (!is.null(res$estimation)) {
    f["coverage per parameter"] <- "coverage.png"
    abc_fig_coverage(res$estimation, file.path(dir, "coverage.png"))
    f["true against estimated"] <- "true_vs_estimated.png"
    abc_fig_true_estimated(res$estimates, file.path(dir, "true_vs_estimated.png"))
  }
  if (!is.null(res$choice)) {
    ch <- res$choice
    f["variable importance"] <- "importance.png"
    abc_fig_importance(ch$fit$importance, file.path(dir, "importance.png"))
    if (abc_fig_lda(ch$fit, ch$S, ch$models, ch$S0[1, , drop = FALSE], file.path(dir, "lda.png"), "pseudo-observed set 1"))
      f["LDA projection"] <- "lda.png"
    f["confusion matrix"] <- "confusion.png"
    abc_fig_confusion(ch$rf$confusion, file.path(dir, "confusion.png"))
    f["calibration"] <- "calibration.png"
    abc_fig_calibration(ch$rf$calibration, file.path(dir, "calibration.png"))
  }
  f
}

md_table <- function(d, digits = 3) {
  fm <- lapply(d, function(x) if (is.numeric(x)) formatC(x, digits = digits, format = "fg") else as.character(x))
  c(paste0("| ", paste(names(d), collapse = " | "), " |"),
    paste0("|", paste(rep("---", ncol(d)), collapse = "|"), "|"),
    do.call(paste, c(fm, sep = " | ")) |> (\(s) paste0("| ", s, " |"))())
}

abc_study_index <- function(res, tab, pods, stats, times, figs, out, opt) {
  L <- c("# ABC study on pseudo-observed data", "",
         sprintf("Reference table `%s`: %d rows, %d left out by status, %d with an undefined statistic; training rows %d%s.",
                 basename(tab$path), tab$n_rows, tab$n_not_ok, res$n_undefined, res$n_train,
                 if (!is.null(res$choice)) paste0(" (", paste(names(res$choice$fit$counts), as.numeric(res$choice$fit$counts), sep = ": ", collapse = ", "), ")") else ""),
         sprintf("Pseudo-observed table `%s`: %d rows, %d used (simulation ids apart from the table's, so no seed is shared).",
                 basename(pods$path), pods$n_rows, res$n_pods),
         sprintf("Statistics (%d): %s.", length(stats), paste0("`", stats, "`", collapse = ", ")),
         sprintf("Trees %d, threads %d, seed %d, tolerance (fraction of the table accepted) %s.", res$trees, res$threads, res$seed,
                 paste(names(res$tolerance), res$tolerance, sep = " ", collapse = ", ")),
         sprintf("Table file sizes: %.0f kB and %.0f kB.", file.size(tab$path) / 1e3, file.size(pods$path) / 1e3),
         "", "## Times (seconds, this machine)", "",
         md_table(data.frame(step = names(times), seconds = round(as.numeric(times), 1))), "")
  if (!is.null(res$estimation)) {
    e <- res$estimation
    L <- c(L, "## Parameter estimation", "",
           "Coverage of the 50/90/95 % intervals with the binomial 95 % band for the number of sets; NMSE = sum((estimate - true)^2) / (n Var true) of the posterior mean; MAE of the posterior median; width = mean interval width / the prior's central interval of the same level.", "",
           md_table(data.frame(method = e$method, param = e$param,
                               cov50 = e$coverage50, band50 = sprintf("%.2f-%.2f", e$band50_lo, e$band50_hi),
                               cov90 = e$coverage90, band90 = sprintf("%.2f-%.2f", e$band90_lo, e$band90_hi),
                               cov95 = e$coverage95, band95 = sprintf("%.2f-%.2f", e$band95_lo, e$band95_hi),
                               NMSE = e$nmse_mean, MAE = e$mae_median, width50 = e$width50_ratio,
                               width90 = e$width90_ratio, width95 = e$width95_ratio)), "")
  }
  if (!is.null(res$choice)) {
    ch <- res$choice
    cf <- as.data.frame.matrix(ch$rf$confusion)
    L <- c(L, "## Model choice", "",
           sprintf("Random forest: prior error rate %.3f on the pseudo-observed sets (out-of-bag on the table: %.3f). Rejection (tolerance %s): %.3f.",
                   ch$rf$prior_error, ch$oob_prior_error, abc_tolerance_for(res$tolerance, "rejection"), ch$rejection$prior_error), "",
           "Confusion matrix of the forest (rows: true model, columns: selected):", "",
           md_table(cbind(true = rownames(cf), cf)), "",
           "Calibration of the forest's posterior probability of the selected model:", "",
           md_table(ch$rf$calibration[ch$rf$calibration$n > 0, ]), "")
  }
  L <- c(L, "## Figures", "", paste0("- ", names(figs), ": [", figs, "](figures/", figs, ")"), "",
         "Result tables: `estimation.tsv`, `estimates.tsv`, `choice_*.tsv`, `times.tsv`.")
  writeLines(L, file.path(out, "index.md"))
}
