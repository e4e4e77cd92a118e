# Figures of the worked example: prior against posterior (random forest) of
# each parameter given the observed statistics, and the observed point on the
# linear discriminant axis of the two models.
#   Rscript abc/example/figures.R OUT PARAMS TREES THREADS SEED
args <- commandArgs(FALSE)
here <- dirname(normalizePath(sub("^--file=", "", grep("^--file=", args, value = TRUE)[1])))
source(file.path(here, "..", "abc.R"))
source(file.path(here, "..", "study", "figures.R"))
a <- commandArgs(TRUE)
out <- a[1]; params <- abc_split_names(a[2]); trees <- as.integer(a[3]); threads <- as.integer(a[4]); seed <- as.integer(a[5])
dir.create(file.path(out, "figures"), showWarnings = FALSE)
options(tarnwick.abc.quiet = TRUE)
tab <- abc_read_table(file.path(out, "table.tsv"))
obs <- abc_read_observed(file.path(out, "observed.txt"))
prep <- abc_prepare(tab, obs, NULL)
S <- abc_stat_matrix(prep$table, prep$stats)
S0 <- abc_stat_matrix(obs, prep$stats)
theta <- as.matrix(prep$table[, params, drop = FALSE])
e <- abc_estimate(theta, S, S0, "rf", trees = trees, threads = threads, seed = seed, keep_weights = TRUE)
post <- attr(e, "posteriors")
abc_png(file.path(out, "figures", "posterior.png"), 330 * length(params), 300)
op <- graphics::par(mfrow = c(1, length(params)), mar = c(4, 3, 2, 0.5), mgp = c(2, 0.6, 0))
for (p in params) {
  lg <- p %in% c("capacity[1]", "migration[0,1]", "mutation_rate", "growth_rate")
  tf <- if (lg) log10 else identity
  v <- tf(post[[p]]$values); w <- post[[p]]$weights[1, ]
  pr <- stats::density(tf(theta[, p]))
  po <- stats::density(v[w > 0], weights = w[w > 0] / sum(w))
  plot(po, main = p, xlab = if (lg) paste0("log10 ", p) else p, ylab = "", col = method_colours[["rf"]], lwd = 2,
       ylim = c(0, max(po$y, pr$y)))
  graphics::lines(pr, lty = 2, col = "grey40")
  if (p == params[1]) graphics::legend("topright", c("posterior", "prior"), col = c(method_colours[["rf"]], "grey40"),
                                       lty = c(1, 2), lwd = c(2, 1), bty = "n", cex = 0.8)
}
graphics::par(op); grDevices::dev.off()
models <- as.character(prep$table$model)
fit <- abc_rf_choose_fit(models, S, trees = trees, threads = threads, seed = seed)
abc_fig_lda(fit, S, models, S0, file.path(out, "figures", "lda.png"), "nancycats P04/P09")
abc_fig_importance(fit$importance, file.path(out, "figures", "importance.png"))
