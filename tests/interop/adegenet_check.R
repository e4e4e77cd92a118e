# Cross-check of Tarnwick's statistics in adegenet, on the Genepop exports of
# replicates in which every deme x locus is typed with equal sample sizes:
# per deme and locus the number of alleles and the gene diversity without
# sample-size correction (Tarnwick's unbiased H times (n - 1) / n, n the copies
# of the deme), adegenet's Hs() per deme against the mean of those over the
# loci, and each locus's FST recomputed from adegenet's allele counts with
# Tarnwick's estimator (unbiased diversities, H_S weighted by pairs of copies).
#
#   Rscript adegenet_check.R R/R/tarnwick.R BASE GENFILE_PREFIX [BASE GENFILE_PREFIX ...]
#
# GENFILE_PREFIX + "_a<set>_r<replicate>.gen" are the exports of the analysed
# replicates of BASE. Ends with status 1 and the differences on a mismatch.
suppressPackageStartupMessages(library(adegenet))
args <- commandArgs(trailingOnly = TRUE)
source(args[1])
printed <- function(a, b) (is.nan(a) && is.nan(b)) || (!is.nan(a) && !is.nan(b) &&
                                                        abs(a - b) <= 5e-6 * max(1, abs(b)))
unbiased <- function(counts) {
  n <- sum(counts)
  if (n < 2) return(if (n == 1) 0 else NaN)
  1 - sum(counts * (counts - 1) / 2) / (n * (n - 1) / 2)
}
our_fst <- function(by_deme) {  # rows: demes, columns: alleles of one locus
  a <- rowSums(by_deme)
  keep <- a >= 2
  w <- a[keep] * (a[keep] - 1) * 0.5
  hs <- sum(apply(by_deme[keep, , drop = FALSE], 1, unbiased) * w) / sum(w)
  ht <- unbiased(colSums(by_deme[keep, , drop = FALSE]))
  if (!is.nan(ht) && ht > 0) (ht - hs) / ht else NaN
}

problems <- character(0)
cells <- 0L; loci_checked <- 0L; replicates <- 0L
pairs <- matrix(args[-1], nrow = 2)
for (k in seq_len(ncol(pairs))) {
  base <- pairs[1, k]; prefix <- pairs[2, k]
  t <- read_tarnwick(base)
  out <- t$output
  for (row in seq_len(nrow(out))) {
    r <- out[row, ]
    gen <- sprintf("%s_a%d_r%d.gen", prefix, r$allee_set, r$replicate)
    if (!file.exists(gen)) next
    replicates <- replicates + 1L
    x <- read.genepop(gen, ncode = 3L, quiet = TRUE)
    pop(x) <- sub("^deme([0-9]+)_.*$", "\\1", indNames(x))
    xp <- genind2genpop(x, quiet = TRUE)
    counts <- tab(xp)
    loci <- as.character(locFac(xp))
    demes <- rownames(counts)
    hs <- Hs(x)
    where <- sprintf("%s Allee set %d replicate %d", basename(base), r$allee_set, r$replicate)
    for (d in demes) {
      n <- sum(counts[d, loci == locNames(xp)[1]])
      ours <- numeric(0)
      for (l in locNames(xp)) {
        here <- counts[d, loci == l]
        cells <- cells + 1L
        alleles <- sum(here > 0)
        if (alleles != r[[paste0(l, "_num_alleles_", d)]])
          problems <- c(problems, sprintf("%s deme %s %s: adegenet %d alleles, Tarnwick %g", where,
                                          d, l, alleles, r[[paste0(l, "_num_alleles_", d)]]))
        h <- 1 - sum((here / sum(here))^2)
        mine <- r[[paste0(l, "_H_", d)]] * (n - 1) / n
        ours <- c(ours, mine)
        if (!printed(h, mine))
          problems <- c(problems, sprintf("%s deme %s %s: adegenet gene diversity %.7g, Tarnwick %.7g",
                                          where, d, l, h, mine))
      }
      if (!printed(unname(hs[d]), mean(ours)))
        problems <- c(problems, sprintf("%s deme %s: Hs %.7g, Tarnwick's mean %.7g", where, d,
                                        hs[d], mean(ours)))
    }
    for (l in locNames(xp)) {
      loci_checked <- loci_checked + 1L
      f <- our_fst(counts[, loci == l, drop = FALSE])
      if (!printed(f, r[[paste0(l, "_FST")]]))
        problems <- c(problems, sprintf("%s %s: FST from adegenet's counts %.7g, Tarnwick %.7g",
                                        where, l, f, r[[paste0(l, "_FST")]]))
    }
  }
}
cat(sprintf("adegenet %s: %d replicates, %d deme x locus cells (alleles, gene diversity), Hs of every deme, FST of %d loci\n",
            packageVersion("adegenet"), replicates, cells, loci_checked))
if (replicates == 0) { cat("no export was read\n"); quit(status = 1) }
if (length(problems)) {
  cat(head(problems, 20), sep = "\n")
  cat(length(problems), "differences\n")
  quit(status = 1)
}
cat("all agree to the printed precision\n")
