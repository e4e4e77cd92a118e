# The study statistics (--statistics study) against adegenet where it has
# them and a plain R implementation of the formulas of docs/model.md where it
# has not, to the printed precision, on real data with missing genotypes
# (adegenet's nancycats colonies P11 and P14, three microbov breeds) and on
# the Genepop exports of simulated replicates with their own output rows.
#
#   Rscript study_check.R TARNWICK WORKDIR [GENFILE OUTPUT ROW CHROMOSOMES ...]
#
# CHROMOSOMES: the chromosome of each locus, e.g. 1,1,2.
#
# adegenet: Ho (summary()$Hobs), He (summary()$Hexp times N / (N - 1)), nA
# (nAll of the deme's own alleles), DNei (dist.genpop, method 1), DAS (1 -
# mean of propShared over the pairs of individuals of the two demes). The
# rest in plain R below. Ends with status 1 and the differences on a mismatch.
suppressPackageStartupMessages(library(adegenet))
args <- commandArgs(trailingOnly = TRUE)
tarnwick <- args[1]; work <- args[2]
replicates <- if (length(args) > 2) matrix(args[-(1:2)], nrow = 4) else matrix(character(0), nrow = 4)

printed <- function(a, b) (is.nan(a) && is.nan(b)) || (is.infinite(a) && identical(a, b)) ||
  (is.finite(a) && is.finite(b) && abs(a - b) <= 5e-6 * max(1, abs(b)))
problems <- character(0); compared <- 0L

# Genotypes of one deme: a list over loci of n x 2 matrices of allele codes, NA where missing.
genotypes <- function(x) {
  t <- tab(x)
  lapply(locNames(x), function(l) {
    cols <- which(locFac(x) == l)
    codes <- as.numeric(alleles(x)[[l]])
    g <- t(apply(t[, cols, drop = FALSE], 1, function(k) {
      if (any(is.na(k))) c(NA, NA) else rep(codes, k)
    }))
    matrix(g, ncol = 2)
  })
}

write_genepop <- function(demes, loci, file) {
  lines <- c("study check", loci)
  for (d in seq_along(demes)) {
    lines <- c(lines, "Pop")
    g <- demes[[d]]
    for (i in seq_len(nrow(g[[1]]))) {
      cells <- vapply(g, function(m) if (is.na(m[i, 1])) "000000" else sprintf("%03d%03d", m[i, 1], m[i, 2]), "")
      lines <- c(lines, paste0("d", d, "_", i, " , ", paste(cells, collapse = " ")))
    }
  }
  writeLines(lines, file)
}

write_template <- function(sizes, loci_per_chromosome, file) {
  D <- length(sizes)
  mig <- paste(vapply(seq_len(D), function(i) paste(ifelse(seq_len(D) == i, "-", "0.05"), collapse = " "), ""),
               collapse = " / ")
  lines <- c("study check template", "n 1 seed", "check file base", "1 replicate", paste(D, "demes"),
             paste(c(1000, rep(100, D - 1)), collapse = " "), "1.5 growth rate", "0 |0 |0 Allee set",
             "0 extinction probability", paste(mig, "/ migration matrix"), "0.1 propagules",
             "0 multiple migrations", "30 generations", paste(paste(sizes, collapse = " "), "sample sizes"),
             paste(length(loci_per_chromosome), "chromosomes"), paste(paste(loci_per_chromosome, collapse = " "), "loci"))
  for (L in loci_per_chromosome) lines <- c(lines, if (L > 1) "0.5 -1 recombination rates" else "no rate")
  lines <- c(lines, "s mutation model", "0.0005 mutation rate", "0.2 multi-step probability",
             "0.5 step probability", "p offspring distribution", "1 retry", "0 # target state")
  writeLines(lines, file)
}

# ---- the formulas, plainly ----
mean_def <- function(v) { v <- v[!is.na(v)]; if (length(v)) mean(v) else NaN }
copies <- function(m) { v <- c(m[, 1], m[, 2]); v[!is.na(v)] }
typed <- function(m) !is.na(m[, 1])
He_of <- function(v) { N <- length(v); if (N < 2) NaN else N / (N - 1) * (1 - sum((table(v) / N)^2)) }
theta_k <- function(k, N) {
  if (k == 1) return(0); if (k == N) return(Inf)
  uniroot(function(t) sum(t / (t + 0:(N - 1))) - k, c(1e-12, 1e9), tol = 1e-14)$root
}
dosage_r2 <- function(a, b) {
  ok <- typed(a) & typed(b); a <- a[ok, , drop = FALSE]; b <- b[ok, , drop = FALSE]
  if (nrow(a) < 2) return(NaN)
  num <- 0; den <- 0
  for (u in unique(c(a))) for (v in unique(c(b))) {
    x <- rowSums(a == u); y <- rowSums(b == v)
    if (var(x) < 1e-12 || var(y) < 1e-12) next
    w <- mean(x) / 2 * mean(y) / 2
    num <- num + w * cor(x, y)^2; den <- den + w
  }
  if (den > 0) num / den else NaN
}
private <- function(g, l) {  # Kalinowski's rarefied private alleles of every deme at locus l
  v <- lapply(g, function(d) copies(d[[l]]))
  N <- vapply(v, length, 0)
  out <- rep(NaN, length(g)); if (sum(N > 0) < 2) return(out)
  G <- min(N[N > 0]); all <- unique(unlist(v))
  Q <- function(d, a) choose(N[d] - sum(v[[d]] == a), G) / choose(N[d], G)
  for (j in which(N > 0))
    out[j] <- sum(vapply(all, function(a) (1 - Q(j, a)) * prod(vapply(setdiff(which(N > 0), j), function(e) Q(e, a), 0)), 0))
  out
}

expected_study <- function(g, chromosome, x = NULL) {
  D <- length(g); L <- length(g[[1]]); e <- list()
  for (d in seq_len(D)) {
    s <- d - 1; gd <- g[[d]]
    per <- sapply(gd, function(m) {
      v <- copies(m); n <- sum(typed(m)); if (n == 0) return(rep(NaN, 9))
      k <- length(unique(v)); r <- max(v) - min(v); he <- He_of(v)
      p2 <- sum((table(v) / (2 * n))^2); ho <- mean(m[typed(m), 1] != m[typed(m), 2])
      hs <- if (n >= 2) n / (n - 1) * (1 - p2 - ho / (2 * n)) else NaN
      th <- theta_k(k, 2 * n)
      c(ho, he, k, var(v), k / (r + 1), r, he - (if (is.infinite(th)) 1 else th / (1 + th)), hs, n)
    })
    ok <- !is.na(per[8, ])
    r2 <- c(); adj <- c()
    for (l in seq_len(L - 1)) for (m in (l + 1):L) {
      r2 <- c(r2, dosage_r2(gd[[l]], gd[[m]]))
      if (m == l + 1 && chromosome[l] == chromosome[m]) adj <- c(adj, r2[length(r2)])
    }
    e[[paste0("Ho_", s)]] <- mean_def(per[1, ]); e[[paste0("He_", s)]] <- mean_def(per[2, ])
    e[[paste0("FIS_", s)]] <- if (any(ok)) 1 - sum(per[1, ok]) / sum(per[8, ok]) else NaN
    e[[paste0("nA_", s)]] <- mean_def(per[3, ]); e[[paste0("Varsize_", s)]] <- mean_def(per[4, ])
    e[[paste0("Pa_", s)]] <- mean_def(vapply(seq_len(L), function(l) private(g, l)[d], 0))
    e[[paste0("Mratio_", s)]] <- mean_def(per[5, ]); e[[paste0("Range_", s)]] <- mean_def(per[6, ])
    e[[paste0("Hexcess_", s)]] <- mean_def(per[7, ])
    e[[paste0("r2_", s)]] <- mean_def(r2); e[[paste0("r2adj_", s)]] <- mean_def(adj)
  }
  for (i in seq_len(D - 1)) for (j in (i + 1):D) {
    key <- paste0("_", i - 1, "_", j - 1)
    ht <- c(); hs <- c(); dm <- c(); Jx <- 0; Jy <- 0; Jxy <- 0; vi <- c(); vj <- c(); hi <- c(); hj <- c()
    for (l in seq_len(L)) {
      a <- copies(g[[i]][[l]]); b <- copies(g[[j]][[l]])
      if (!length(a) || !length(b)) next
      wa <- length(a) * (length(a) - 1) / 2; wb <- length(b) * (length(b) - 1) / 2
      ht <- c(ht, He_of(c(a, b))); hs <- c(hs, (He_of(a) * wa + He_of(b) * wb) / (wa + wb))
      dm <- c(dm, (mean(a) - mean(b))^2)
      pa <- table(a) / length(a); pb <- table(b) / length(b); sh <- intersect(names(pa), names(pb))
      Jx <- Jx + sum(pa^2); Jy <- Jy + sum(pb^2); Jxy <- Jxy + sum(pa[sh] * pb[sh])
      vi <- c(vi, var(a)); vj <- c(vj, var(b)); hi <- c(hi, He_of(a)); hj <- c(hj, He_of(b))
    }
    st <- function(h) 1 / (1 - h)^2 - 1
    e[[paste0("FST", key)]] <- if (sum(ht) > 0) sum(ht - hs) / sum(ht) else NaN
    e[[paste0("dmu2", key)]] <- mean(dm)
    e[[paste0("DNei", key)]] <- -log(Jxy / sqrt(Jx * Jy))
    sharing <- c()
    for (u in seq_len(nrow(g[[i]][[1]]))) for (v in seq_len(nrow(g[[j]][[1]]))) {
      s <- 0; n <- 0
      for (l in seq_len(L)) {
        x1 <- g[[i]][[l]][u, ]; y1 <- g[[j]][[l]][v, ]
        if (is.na(x1[1]) || is.na(y1[1])) next
        s <- s + sum(vapply(unique(x1), function(a) min(sum(x1 == a), sum(y1 == a)), 0)); n <- n + 1
      }
      if (n) sharing <- c(sharing, s / (2 * n))
    }
    e[[paste0("DAS", key)]] <- 1 - mean(sharing)
    e[[paste0("lnRV", key)]] <- log(mean(vi) / mean(vj))
    e[[paste0("lnRH", key)]] <- log(st(mean(hi)) / st(mean(hj)))
  }
  e
}

check <- function(what, header, row, expected) {
  for (name in names(expected)) {
    k <- match(name, header)
    if (is.na(k)) { problems <<- c(problems, paste(what, name, "not in the header")); next }
    got <- as.numeric(row[k])
    if (!printed(got, expected[[name]]))
      problems <<- c(problems, sprintf("%s %s: Tarnwick %s, expected %.10g", what, name, row[k], expected[[name]]))
    compared <<- compared + 1L
  }
}

observed_row <- function(template, gen) {
  out <- system2(tarnwick, c("--observed", template, gen, "--statistics", "study"), stdout = TRUE)
  list(header = strsplit(out[1], " ")[[1]], row = strsplit(out[2], " ")[[1]])
}

# ---- real data ----
data(nancycats); data(microbov)
cases <- list(
  nancycats = list(x = nancycats, pops = c("P11", "P14"), chromosomes = c(9)),
  microbov = list(x = microbov, pops = c("Borgou", "Zebu", "Somba"), chromosomes = c(10, 10, 10)))
for (name in names(cases)) {
  cs <- cases[[name]]
  x <- cs$x[pop(cs$x) %in% cs$pops]
  parts <- seppop(x)[cs$pops]
  g <- lapply(parts, genotypes)
  gen <- file.path(work, paste0(name, ".gen")); template <- file.path(work, paste0(name, ".txt"))
  write_genepop(g, locNames(x), gen)
  write_template(vapply(g, function(d) nrow(d[[1]]), 0), cs$chromosomes, template)
  o <- observed_row(template, gen)
  chromosome <- rep(seq_along(cs$chromosomes), cs$chromosomes)
  check(name, o$header, o$row, expected_study(g, chromosome))
  # adegenet's own values.
  ade <- list()
  for (d in seq_along(parts)) {
    s <- summary(parts[[d]]); N <- 2 * (nInd(parts[[d]]) - colSums(is.na(sapply(g[[d]], function(m) m[, 1]))))
    ade[[paste0("Ho_", d - 1)]] <- mean(s$Hobs)
    ade[[paste0("He_", d - 1)]] <- mean(s$Hexp * N / (N - 1))
    ade[[paste0("nA_", d - 1)]] <- mean(nAll(seppop(x, drop = TRUE)[[cs$pops[d]]]))
  }
  nei <- as.matrix(dist.genpop(genind2genpop(x, quiet = TRUE), method = 1))
  shared <- propShared(x)
  for (i in seq_along(parts)) for (j in seq_along(parts)) if (i < j) {
    key <- paste0("_", i - 1, "_", j - 1)
    ade[[paste0("DNei", key)]] <- nei[cs$pops[i], cs$pops[j]]
    ade[[paste0("DAS", key)]] <- 1 - mean(shared[indNames(parts[[i]]), indNames(parts[[j]])])
  }
  check(paste(name, "adegenet"), o$header, o$row, ade)
  cat(sprintf("%s: %d individuals, %d missing genotypes\n", name, nInd(x),
              sum(vapply(g, function(d) sum(vapply(d, function(m) sum(is.na(m[, 1])), 0)), 0))))
}

# ---- simulated replicates: the export beside the replicate's own row ----
for (k in seq_len(ncol(replicates))) {
  gen <- replicates[1, k]; output <- readLines(replicates[2, k]); r <- as.integer(replicates[3, k])
  x <- read.genepop(gen, ncode = 3L, quiet = TRUE)
  pop(x) <- sub("^deme([0-9]+)_.*$", "\\1", indNames(x))
  g <- lapply(seppop(x)[as.character(sort(as.integer(levels(pop(x)))))], genotypes)
  chromosome <- as.integer(strsplit(replicates[4, k], ",")[[1]])
  check(paste(gen, "replicate", r), strsplit(output[1], " ")[[1]], strsplit(output[r + 1], " ")[[1]],
        expected_study(g, chromosome))
}

if (length(problems)) {
  writeLines(head(problems, 40), con = stderr())
  quit(status = 1)
}
cat(sprintf("study statistics: %d values agree with adegenet and the R formulas\n", compared))
