# Prior and posterior densities of the parameters of any table: the prior from
# the table's draws, the posterior from posterior draws (estimate --sample),
# optional true values as vertical lines. A parameter whose prior is
# log-uniform (from the table's priors) is drawn on a log10 axis.

# Units of the keys a prior file names, for the axis labels.
abc_units <- function(key) {
  stem <- sub("\\[.*$", "", key)
  u <- c(growth_rate = "growth factor per generation", capacity = "individuals",
         migration = "probability per generation", propagule = "proportion of the deme, or migrants",
         mutation_rate = "per locus and generation", allee_a = "individuals", allee_b = "individuals",
         generations = "generations", theta = "4 N mu")
  if (stem %in% names(u)) u[[stem]] else ""
}

abc_plot_densities <- function(prior_draws, post_draws, file, truth = NULL, log_axis = character(0),
                               title = "") {
  params <- colnames(post_draws)
  grDevices::png(file, width = 330 * length(params), height = 320)
  on.exit(grDevices::dev.off())
  op <- graphics::par(mfrow = c(1, length(params)), mar = c(4.2, 3.2, 2.5, 0.5), mgp = c(2.2, 0.6, 0),
                      oma = c(0, 0, if (nzchar(title)) 1.5 else 0, 0))
  on.exit(graphics::par(op), add = TRUE, after = FALSE)
  for (p in params) {
    lg <- p %in% log_axis
    tf <- if (lg) log10 else identity
    pr <- stats::density(tf(prior_draws[[p]]))
    po <- stats::density(tf(post_draws[[p]]))
    u <- abc_units(p)
    xl <- paste0(if (lg) "log10 " else "", p, if (nzchar(u)) paste0(" (", u, ")") else "")
    plot(po, main = p, xlab = xl, ylab = "density", col = "#1b6ca8", lwd = 2, ylim = c(0, max(po$y, pr$y)))
    graphics::lines(pr, lty = 2, col = "grey40")
    if (!is.null(truth) && !is.na(truth[p])) graphics::abline(v = tf(truth[[p]]), col = "#c0392b", lwd = 1.5)
    if (p == params[1])
      graphics::legend("topright", c("posterior", "prior", if (!is.null(truth)) "true value"),
                       col = c("#1b6ca8", "grey40", if (!is.null(truth)) "#c0392b"),
                       lty = c(1, 2, if (!is.null(truth)) 1), lwd = c(2, 1, if (!is.null(truth)) 1.5),
                       bty = "n", cex = 0.8)
  }
  if (nzchar(title)) graphics::mtext(title, outer = TRUE, cex = 0.9)
  invisible(file)
}
