# Checks of the inference code on toy models with known posteriors, apart
# from Tarnwick. Run: Rscript abc/tests/test_toys.R (make test-abc).
args <- commandArgs(FALSE)
here <- dirname(normalizePath(sub("^--file=", "", grep("^--file=", args, value = TRUE)[1])))
source(file.path(here, "..", "abc.R"))
source(file.path(here, "check.R"))
options(tarnwick.abc.quiet = TRUE)
threads <- 2

# Normal mean with known variance: theta ~ N(0, 1), m = 10 data points
# x_j ~ N(theta, 1); the sample mean is sufficient and the posterior is
# N(m xbar / (m + 1), 1 / (m + 1)).
m <- 10
post_sd <- sqrt(1 / (m + 1))
simulate_normal <- function(n) {
  theta <- rnorm(n)
  x <- matrix(rnorm(n * m, theta), n)
  cbind(theta = theta, xbar = rowMeans(x), med = apply(x, 1, median), noise1 = runif(n), noise2 = rnorm(n))
}
set.seed(101)
ref <- simulate_normal(20000)
set.seed(202)
pods <- simulate_normal(300)

# Every method's intervals cover at their nominal rate, and are about as
# wide as the exact ones (the prior itself would cover too).
cases <- list(
  list(method = "rejection", stats = "xbar", tol = 0.005),
  list(method = "loclinear", stats = c("xbar", "med"), tol = 0.05),
  list(method = "rf", stats = c("xbar", "med", "noise1", "noise2"), tol = NA),
  # each tree drawing a fifth of the table
  list(method = "rf", stats = c("xbar", "med", "noise1", "noise2"), tol = NA, tree_sample = 4000))
levels <- c(coverage50 = 0.5, coverage90 = 0.9, coverage95 = 0.95)
for (cs in cases) {
  e <- abc_estimate(ref[, "theta", drop = FALSE], ref[, cs$stats, drop = FALSE], pods[, cs$stats, drop = FALSE],
                    cs$method, tolerance = cs$tol, trees = 300, threads = threads, seed = 7,
                    tree_sample = cs$tree_sample)
  if (!is.null(cs$tree_sample)) cs$method <- paste0(cs$method, " (", cs$tree_sample, " draws per tree)")
  meas <- abc_estimation_measures(e, pods[, "theta", drop = FALSE], ref[, "theta", drop = FALSE])
  for (lv in names(levels))
    check(in_band(meas[[lv]], nrow(pods), levels[[lv]], k = 9),
          sprintf("normal mean, %s: %s = %.3f at nominal %.2f", cs$method, lv, meas[[lv]], levels[[lv]]))
  width <- mean(e$q95 - e$q05) / (2 * qnorm(0.95) * post_sd)
  check(abs(width - 1) < 0.25, sprintf("normal mean, %s: 90 %% interval %.2f times the exact width", cs$method, width))
  exact_mean <- m * pods[, "xbar"] / (m + 1)
  err <- sqrt(mean((e$mean - exact_mean)^2)) / post_sd
  check(err < 0.3, sprintf("normal mean, %s: posterior means %.3f posterior sd from the exact ones", cs$method, err))
}

# The rejection posterior approaches the exact one as the tolerance shrinks:
# Wasserstein distance between the accepted sample and the exact posterior,
# averaged over a few observed points.
set.seed(303)
th <- rnorm(1e6)
xb <- cbind(xbar = rnorm(1e6, th, sqrt(1 / m)))
obs_points <- c(-1.5, -0.5, 0, 0.7, 1.8)
grid <- (1:99) / 100
w1 <- sapply(c(0.5, 0.25, 0.1, 0.02), function(tol) {
  mean(sapply(obs_points, function(x0) {
    r <- abc_rejection(th, xb, x0, tol)
    exact <- qnorm(grid, m * x0 / (m + 1), post_sd)
    mean(abs(abc_wquantile(r$values, r$weights, grid) - exact))
  }))
})
check(all(diff(w1) < 0), sprintf("rejection: distance to the exact posterior falls with the tolerance (%s)",
                                 paste(sprintf("%.4f", w1), collapse = " > ")))
check(w1[4] < 0.01, sprintf("rejection: at tolerance 0.02 within %.4f of the exact posterior", w1[4]))

# Local-linear weights: Epanechnikov, falling with distance, in [0, 1]; the
# logit transform keeps adjusted values inside a bounded prior.
set.seed(404)
u <- runif(5000)
su <- cbind(s = rbinom(5000, 20, u) / 20 + rnorm(5000, 0, 0.01))
ll <- abc_loclinear(u, su, 0.97, 0.1, abc_transform("logit", 0, 1))
check(all(ll$weights >= 0 & ll$weights <= 1) && cor(ll$weights, ll$distances) < -0.9,
      "local-linear: weights in [0, 1] fall with distance")
check(all(ll$values > 0 & ll$values < 1), "local-linear: logit-adjusted values stay inside (0, 1)")
ll0 <- abc_loclinear(u, su, 0.97, 0.1)
check(any(ll0$values > 1), "local-linear: without the transform some adjusted values leave (0, 1) here")

# Two models with a known Bayes factor: M1 theta = 0, M2 theta ~ N(0, 1);
# xbar is sufficient for both, xbar ~ N(0, 1/m) under M1 and N(0, 1 + 1/m)
# under M2.
exact_p2 <- function(x) {
  l1 <- dnorm(x, 0, sqrt(1 / m)); l2 <- dnorm(x, 0, sqrt(1 + 1 / m))
  l2 / (l1 + l2)
}
simulate_models <- function(n1, n2) {
  theta <- c(rep(0, n1), rnorm(n2))
  x <- matrix(rnorm((n1 + n2) * m, theta), n1 + n2)
  data.frame(model = rep(c("M1", "M2"), c(n1, n2)), xbar = rowMeans(x), sd = apply(x, 1, sd),
             noise = runif(n1 + n2), stringsAsFactors = FALSE)
}
set.seed(505)
tm <- simulate_models(30000, 10000)
grid_x <- c(-1.2, -0.6, -0.3, 0, 0.2, 0.5, 0.9)
St <- as.matrix(tm[, "xbar", drop = FALSE])
pr <- sapply(grid_x, function(x0) abc_rejection_models(tm$model, St, x0, 0.02)$probabilities[["M2"]])
naive <- sapply(grid_x, function(x0) {
  a <- abc_rejection_models(tm$model, St, x0, 0.02)$accepted
  a[["M2"]] / sum(a)
})
check(max(abs(pr - exact_p2(grid_x))) < 0.06,
      sprintf("model rejection: P(M2) within %.3f of the exact value with 3:1 simulations", max(abs(pr - exact_p2(grid_x)))))
check(max(abs(naive - exact_p2(grid_x))) > 0.15, "model rejection: uncorrected acceptance shares would be off here")
pr_prior <- abc_rejection_models(tm$model, St, 0.3, 0.02, prior = c(M1 = 0.8, M2 = 0.2))$probabilities[["M2"]]
p2 <- exact_p2(0.3)
check(abs(pr_prior - 0.2 * p2 / (0.2 * p2 + 0.8 * (1 - p2))) < 0.06, "model rejection: model priors are applied")

# Random-forest model choice with unequal numbers of simulations: the vote
# follows the exact Bayes choice, the posterior probability of the selected
# model is near the exact one and the out-of-bag prior error near the Bayes
# error.
set.seed(606)
tr <- simulate_models(6000, 3000)
set.seed(707)
tp <- simulate_models(150, 150)
stats <- c("xbar", "sd", "noise")
fit <- abc_rf_choose_fit(tr$model, as.matrix(tr[, stats]), trees = 300, threads = threads, seed = 11)
pc <- abc_rf_choose_predict(fit, as.matrix(tp[, stats]))
ex <- exact_p2(tp$xbar)
bayes <- ifelse(ex > 0.5, "M2", "M1")
ex_sel <- ifelse(pc$selected == "M2", ex, 1 - ex)
check(mean(pc$selected == bayes) > 0.85, sprintf("rf choice: agrees with the exact Bayes choice in %.2f of the points", mean(pc$selected == bayes)))
# A forest's estimate of a probability is noisy point by point (about 0.1
# here) but must not be biased.
check(mean(abs(pc$posterior - ex_sel)) < 0.15 && abs(mean(pc$posterior - ex_sel)) < 0.05,
      sprintf("rf choice: posterior probability %.3f from the exact one on average, bias %.3f",
              mean(abs(pc$posterior - ex_sel)), mean(pc$posterior - ex_sel)))
set.seed(808)
xb <- c(rnorm(1e5, 0, sqrt(1 / m)), rnorm(1e5, 0, sqrt(1 + 1 / m)))
bayes_err <- mean(pmin(exact_p2(xb), 1 - exact_p2(xb)))
check(abs(fit$prior_error - bayes_err) < 0.05,
      sprintf("rf choice: out-of-bag prior error %.3f, Bayes error %.3f", fit$prior_error, bayes_err))
check(all(rowSums(fit$confusion) == c(6000, 3000)), "rf choice: confusion matrix counts every simulation once")
again <- abc_rf_choose_predict(abc_rf_choose_fit(tr$model, as.matrix(tr[, stats]), trees = 300,
                                                 threads = threads, seed = 11), as.matrix(tp[, stats]))
check(identical(again, pc), "rf choice: the same seed and threads give the same result")

# Goodness of fit on the accepted distances: data of the model give no
# small p-values beyond chance; a point far off the model gets a small one.
set.seed(909)
gref <- simulate_normal(5000)[, c("xbar", "med")]
gp <- simulate_normal(100)[, c("xbar", "med")]
g <- abc_gof(gref, gp, 0.02, nulls = 200, seed = 3)
check(in_band(mean(g$p_value < 0.05), 100, 0.05, k = 1), sprintf("gof: %.2f of model data below p = 0.05", mean(g$p_value < 0.05)))
far <- abc_gof(gref, rbind(c(xbar = 1, med = -1)), 0.02, nulls = 200, seed = 3)
check(far$p_value < 0.01, sprintf("gof: a point off the model gets p = %.3f", far$p_value))

finish_checks()
