# Random-forest estimation of one parameter: a regression forest of the
# (transformed) parameter on the statistics, and the posterior of an observed
# point as the quantile-forest weights of the table's simulations: in each
# tree the point falls into a leaf, the simulations drawn into that leaf's
# bootstrap sample share weight 1 (by their draw counts), and the trees are
# averaged. Mean, median and quantiles are those of the weighted values; the
# local error is the weighted mean of the squared out-of-bag errors.
#
# ranger grows tree b of a forest seeded s from the seed b * s mod 2^32 alone
# (whatever the threads), so the forest is grown a batch of trees at a time,
# the batches shared among `threads` processes, and of each tree only what
# the observed points' weights and the out-of-bag errors need is kept: 500
# trees on 10^5 rows held as one ranger object with the terminal nodes of
# every row took over 4 GB. The estimates are the same to the last bit.

# Trees per batch: ranger finds their terminal nodes in one prediction, which
# costs about 0.3 s per 10^5 rows however many trees it has; a batch of 16
# holds some 60 MB on 10^5 rows.
abc_rf_batch <- 16L
# Weights held at once by the summaries (cells of 8 bytes: 64 MB).
abc_rf_block_cells <- 2^23
# Rows per prediction: ranger returns each row's terminal nodes as a vector of
# its own, 17 MB per 10^5 rows for a batch.
abc_rf_predict_rows <- 25000L

# The ranger calls that grow a forest, a batch at a time: each call is a seed,
# its number of trees and those of its trees the forest keeps. Without a
# sub-sample, tree b is ranger's tree b of the forest seeded `seed`, one call
# each; with one, each batch is one call of its own seed (each call sorts the
# table's columns, 0.2 s on 10^5 rows, more than a tree on 10^4 draws takes).
abc_rf_plan <- function(trees, seed, sub_sample) {
  lapply(split(seq_len(trees), ceiling(seq_len(trees) / abc_rf_batch)), function(bs) {
    if (sub_sample) {
      j <- ceiling(bs[1] / abc_rf_batch)
      return(list(list(seed = 1 + (as.numeric(seed) + 104729 * j) %% 2147483646, n = length(bs),
                       keep = seq_along(bs))))
    }
    lapply(bs, function(b) {
      s <- (b * as.numeric(seed)) %% 2^32
      # Seeded 0, ranger seeds a forest from the clock; the tree seeded 0 is
      # the second one of the forest seeded 2^31.
      if (s == 0) list(seed = 2^31, n = 2L, keep = 2L) else list(seed = s, n = 1L, keep = 1L)
    })
  })
}

# The trees of a batch; for each, its observed points' leaves (observed index
# `pt`, table row, weight within the tree) and its out-of-bag rows (as bits)
# with their predictions.
abc_rf_grow <- function(S, y, S0, calls, mtry, min_node, fraction) {
  grown <- list()
  for (cl in calls) {
    rf <- ranger::ranger(x = S, y = y, num.trees = cl$n, mtry = mtry, min.node.size = min_node,
                         sample.fraction = fraction, keep.inbag = TRUE, num.threads = 1,
                         seed = cl$seed, oob.error = FALSE, verbose = FALSE)
    for (k in cl$keep) grown[[length(grown) + 1]] <- list(forest = rf$forest, k = k, inbag = rf$inbag.counts[[k]])
    rm(rf)
  }
  forest <- grown[[1]]$forest
  forest$num.trees <- length(grown)
  for (part in c("child.nodeIDs", "split.varIDs", "split.values"))
    forest[[part]] <- lapply(grown, function(g) g$forest[[part]][[g$k]])
  inbag <- lapply(grown, `[[`, "inbag")
  rm(grown)
  leaf_of <- function(X) {
    out <- matrix(0, nrow(X), length(inbag))
    for (first in seq(1, nrow(X), by = abc_rf_predict_rows)) {
      r <- first:min(nrow(X), first + abc_rf_predict_rows - 1)
      out[r, ] <- stats::predict(forest, X[r, , drop = FALSE], type = "terminalNodes", num.threads = 1,
                                 seed = 1)$predictions
    }
    out
  }
  nodes <- leaf_of(S)
  obs_nodes <- leaf_of(S0)
  lapply(seq_along(inbag), function(j) {
    nd <- nodes[, j]
    cnt <- inbag[[j]]
    bits <- cnt == 0
    oob <- which(bits)
    inb <- which(cnt > 0)
    o <- inb[order(nd[inb])]
    node <- nd[o]
    count <- cnt[o]
    cum <- cumsum(count)
    on <- obs_nodes[, j]
    lo <- findInterval(on - 0.5, node) + 1
    hi <- findInterval(on, node)
    len <- hi - lo + 1
    if (any(len <= 0)) stop("internal: an observed point fell into a leaf without training rows")
    pos <- sequence(len, from = lo)
    total <- cum[hi] - c(0, cum)[lo]
    # a leaf's split value is its prediction
    list(pt = rep(seq_len(nrow(S0)), len), row = o[pos], val = count[pos] / rep(total, len),
         oob = packBits(c(bits, logical((8 - length(bits) %% 8) %% 8))),
         pred = forest$split.values[[j]][nd[oob] + 1])
  })
}

# tree_sample: draws per tree (with replacement) when fewer than the rows, a
# sub-sample that makes big tables cheaper; NULL is the bootstrap of all rows.
abc_rf_fit <- function(theta, S, S0, trees = 500, threads = 1, seed = 1,
                       transform = abc_transform("none"), min_node = 5, tree_sample = NULL) {
  if (!requireNamespace("ranger", quietly = TRUE))
    abc_stop("R package ranger is missing (Debian: r-cran-ranger; sh tools/ensure-deps.sh --abc)")
  y <- abc_forward(transform, theta)
  n <- nrow(S)
  S0 <- S0[, colnames(S), drop = FALSE]
  mtry <- max(1L, floor(ncol(S) / 3))
  sub_sample <- !is.null(tree_sample) && tree_sample < n
  # ranger draws floor(n * fraction) rows: the half keeps the floor off a rounding.
  fraction <- if (sub_sample) (tree_sample + 0.5) / n else 1
  plan <- abc_rf_plan(trees, seed, sub_sample)
  grow <- function(calls) abc_rf_grow(S, y, S0, calls, mtry, min_node, fraction)
  sum_oob <- numeric(n)
  times_oob <- numeric(n)
  leaves <- list()
  for (first in seq(1, length(plan), by = threads)) {
    batches <- plan[first:min(length(plan), first + threads - 1)]
    res <- if (threads == 1) lapply(batches, grow)
           else parallel::mclapply(batches, grow, mc.cores = threads, mc.set.seed = FALSE)
    for (r in res) {
      if (inherits(r, "try-error")) stop(conditionMessage(attr(r, "condition")))
      if (!is.list(r)) stop("internal: a process growing trees of a forest ended without them")
      # summed in tree order, as ranger sums its out-of-bag predictions
      for (t in r) {
        oob <- which(as.logical(rawToBits(t$oob)))
        sum_oob[oob] <- sum_oob[oob] + t$pred
        times_oob[oob] <- times_oob[oob] + 1
        leaves[[length(leaves) + 1]] <- t[c("pt", "row", "val")]
      }
    }
    rm(res)
  }
  list(leaves = leaves, theta = theta, oob = abc_backward(transform, sum_oob / times_oob),
       transform = transform, threads = threads, seed = seed, trees = trees, stats = colnames(S),
       m = nrow(S0), tree_sample = if (sub_sample) tree_sample else NULL)
}

# Weights of the observed points `obs` (one row each, one column per table row).
abc_rf_weights <- function(fit, obs = seq_len(fit$m)) {
  W <- matrix(0, length(obs), length(fit$theta))
  at <- match(seq_len(fit$m), obs)
  for (L in fit$leaves) {
    k <- at[L$pt]
    keep <- !is.na(k)
    ij <- cbind(k[keep], L$row[keep])
    W[ij] <- W[ij] + L$val[keep]
  }
  W / fit$trees
}

# Summaries of every observed point: mean, median, quantiles, local error;
# the weights of a block of points at a time.
abc_rf_summaries <- function(fit) {
  err2 <- (fit$theta - fit$oob)^2
  per <- max(1L, floor(abc_rf_block_cells / length(fit$theta)))
  out <- matrix(0, fit$m, length(abc_summary_names))
  err <- numeric(fit$m)
  for (blk in seq_len(ceiling(fit$m / per))) {
    obs <- ((blk - 1) * per + 1):min(fit$m, blk * per)
    W <- abc_rf_weights(fit, obs)
    out[obs, ] <- t(apply(W, 1, function(w) abc_wsummary(fit$theta, w)))
    err[obs] <- drop(W %*% err2)
  }
  colnames(out) <- abc_summary_names
  cbind(out, local_error = sqrt(err))
}
