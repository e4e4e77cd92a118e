# Random-forest model choice. A classification forest on the statistics and
# their linear-discriminant axes votes for a model. With two models the
# selected model's posterior probability comes from a second, regression
# forest fitted to the first forest's out-of-bag misclassification (1 minus
# its prediction at the observed point; Pudlo et al. 2016), at least 1/2: the
# selected model is the more probable one. With K > 2 models that estimate of
# P(selected is right | s) need not be the largest of K probabilities, and can
# fall below 1/K; instead a probability forest (Malley et al. 2012) estimates
# P(m | s) for every model, the selected model is the most probable one and its
# posterior, the largest of K probabilities summing to 1, lies in [1/K, 1]. Unequal numbers of simulations per model, or model priors,
# enter as case weights (prior_m / N_m), so the forests see the models in the
# proportions of their prior.

# Fewest simulations (with every statistic defined) a model needs to take part
# in a model choice: fewer say nothing about how often it gives such data.
abc_min_per_model <- 10

abc_model_weights <- function(models, prior = NULL) {
  lv <- sort(unique(models))
  few <- table(models)[lv] < abc_min_per_model
  if (any(few))
    abc_stop("model ", lv[few][1], " has ", as.numeric(table(models)[lv[few][1]]),
             " simulation(s) with every statistic defined; a model choice needs at least ",
             abc_min_per_model, " per model")
  if (is.null(prior)) prior <- setNames(rep(1 / length(lv), length(lv)), lv)
  miss <- setdiff(lv, names(prior))
  if (length(miss)) abc_stop("no prior probability given for model ", miss[1])
  extra <- setdiff(names(prior), lv)
  if (length(extra)) abc_stop("model ", extra[1], " of the model priors has no row in the table")
  if (any(!(prior > 0))) abc_stop("model prior probabilities must be positive")
  prior <- prior[lv] / sum(prior[lv])
  counts <- table(factor(models, levels = lv))
  list(levels = lv, prior = prior, counts = counts,
       case = as.numeric(prior[models] / counts[models]))
}

# Linear-discriminant axes of the statistics; statistics that are constant
# within a model (LDA cannot use them) are left out of the axes only.
abc_lda_fit <- function(S, models) {
  g <- factor(models)
  ok <- vapply(seq_len(ncol(S)), function(j) all(tapply(S[, j], g, stats::var) > 0), TRUE)
  if (sum(ok) == 0) return(NULL)
  fit <- tryCatch(suppressWarnings(MASS::lda(S[, ok, drop = FALSE], grouping = g)), error = function(e) NULL)
  if (is.null(fit)) return(NULL)
  list(fit = fit, cols = colnames(S)[ok])
}

abc_lda_axes <- function(lda, S) {
  if (is.null(lda)) return(NULL)
  ax <- stats::predict(lda$fit, S[, lda$cols, drop = FALSE])$x
  ax <- matrix(ax, nrow = nrow(S))
  colnames(ax) <- paste0("LD", seq_len(ncol(ax)))
  ax
}

abc_features <- function(S, lda) cbind(S, abc_lda_axes(lda, S))

abc_rf_choose_fit <- function(models, S, trees = 500, threads = 1, seed = 1, prior = NULL, lda = TRUE) {
  if (!requireNamespace("ranger", quietly = TRUE))
    abc_stop("R package ranger is missing (Debian: r-cran-ranger; sh tools/ensure-deps.sh --abc)")
  models <- as.character(models)
  mw <- abc_model_weights(models, prior)
  if (length(mw$levels) < 2) abc_stop("model choice needs at least two models in the table")
  ld <- if (lda) abc_lda_fit(S, models) else NULL
  X <- abc_features(S, ld)
  y <- factor(models, levels = mw$levels)
  rf <- ranger::ranger(x = X, y = y, num.trees = trees, importance = "impurity",
                       case.weights = mw$case, num.threads = threads, seed = seed)
  oob <- as.character(rf$predictions)
  if (any(is.na(oob))) abc_stop("too few trees: some simulations were never out of bag (use more --trees)")
  wrong <- as.numeric(oob != models)
  rf2 <- if (length(mw$levels) == 2)
    ranger::ranger(x = X, y = wrong, num.trees = trees, case.weights = mw$case,
                   num.threads = threads, seed = abc_sub_seed(seed, 1))
  else
    # A probability is a share of a leaf: leaves of at least sqrt(n) simulations
    # (and 10) keep the share from being a handful of draws.
    ranger::ranger(x = X, y = y, num.trees = trees, case.weights = mw$case, probability = TRUE,
                   min.node.size = max(10L, as.integer(ceiling(sqrt(length(y))))),
                   num.threads = threads, seed = abc_sub_seed(seed, 1))
  conf <- table(true = factor(models, levels = mw$levels), selected = factor(oob, levels = mw$levels))
  per_model_error <- 1 - diag(conf) / rowSums(conf)
  list(forest = rf, error_forest = rf2, lda = ld, levels = mw$levels, prior = mw$prior,
       counts = mw$counts, confusion = conf,
       prior_error = sum(mw$prior * per_model_error),
       importance = sort(rf$variable.importance, decreasing = TRUE),
       stats = colnames(S), threads = threads, seed = seed, trees = trees)
}

# Selected model, its posterior probability and the vote shares.
abc_rf_choose_predict <- function(fit, S0) {
  S0 <- S0[, fit$stats, drop = FALSE]
  X0 <- abc_features(S0, fit$lda)
  votes <- stats::predict(fit$forest, X0, predict.all = TRUE, num.threads = fit$threads)$predictions
  votes <- matrix(votes, nrow = nrow(X0))
  # ranger numbers the classes by its own level list.
  votes[] <- match(fit$forest$forest$levels[votes], fit$levels)
  share <- t(apply(votes, 1, function(v) tabulate(v, nbins = length(fit$levels)))) / fit$trees
  share <- matrix(share, nrow = nrow(X0))
  colnames(share) <- fit$levels
  K <- length(fit$levels)
  if (K == 2) {
    sel <- fit$levels[max.col(share, ties.method = "first")]
    err <- stats::predict(fit$error_forest, X0, num.threads = fit$threads)$predictions
    post <- pmin(1, pmax(1 / 2, 1 - err))
  } else {
    p <- stats::predict(fit$error_forest, X0, num.threads = fit$threads)$predictions
    p <- matrix(p, nrow = nrow(X0))[, match(fit$levels, colnames(p)), drop = FALSE]
    p <- p / rowSums(p)
    sel <- fit$levels[max.col(p, ties.method = "first")]
    post <- apply(p, 1, max)
  }
  data.frame(selected = sel, posterior = post, share, check.names = FALSE,
             stringsAsFactors = FALSE)
}
