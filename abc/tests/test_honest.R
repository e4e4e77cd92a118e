# The tools never overstate: only what data can give is a statistic, model
# probabilities are probabilities, extrapolation is said, each parameter says
# how much the data told, degenerate inputs get one clear line.
args <- commandArgs(FALSE)
here <- dirname(normalizePath(sub("^--file=", "", grep("^--file=", args, value = TRUE)[1])))
source(file.path(here, "..", "abc.R"))
source(file.path(here, "check.R"))
cli <- file.path(here, "..", "tarnwick_abc.R")
dir <- tempfile("abc_honest"); dir.create(dir)
on.exit(unlink(dir, recursive = TRUE))

run <- function(...) {
  out <- suppressWarnings(system2("Rscript", c(cli, ...), stdout = TRUE, stderr = TRUE))
  list(status = if (is.null(attr(out, "status"))) 0 else attr(out, "status"), out = out)
}
read_out <- function(f) utils::read.delim(f, comment.char = "#", check.names = FALSE, stringsAsFactors = FALSE)
comments <- function(f) grep("^# ", readLines(f), value = TRUE)
# A table as Tarnwick writes it: its comment lines, header, rows and end line.
write_table <- function(frame, path, meta) {
  abc_write_tsv(frame, path, meta)
  cat(sprintf("# end: %d rows, complete\n", nrow(frame)), file = path, append = TRUE)
}

# theta is learned from s1; eta only from P_samefounder_1, a column no real
# sample gives: used as a statistic it would make eta look perfectly known.
set.seed(11)
n <- 3000
theta <- runif(n); eta <- runif(n)
d <- data.frame(sim_id = 1:n, seed = 100 + 1:n, theta = theta, eta = eta, finaldemesize_0 = 1000,
                tau = rpois(n, 30), s1 = theta + rnorm(n, 0, 0.1), s2 = rnorm(n),
                P_samefounder_1 = eta, status = "ok", stringsAsFactors = FALSE)
priors <- c("theta uniform 0 1", "eta uniform 0 1")
v2 <- file.path(dir, "v2.tsv")
write_table(d, v2, list(`tarnwick-table` = 2, `tarnwick-version` = "0.1.0", `master-seed` = 7,
                          `simulation-only` = "finaldemesize_0 tau P_samefounder_1",
                          prior = structure(priors, class = "abc_lines")))
v1 <- file.path(dir, "v1.tsv")
write_table(d, v1, list(`tarnwick-table` = 1, `master-seed` = 7))
observed <- function(name, s1) {
  f <- file.path(dir, name)
  writeLines(c("finaldemesize_0 tau s1 s2 P_samefounder_1 ", paste("nan nan", s1, "0 nan ")), f)
  f
}
inside <- observed("inside.txt", 0.5)
far <- observed("far.txt", 5)
edge <- observed("edge.txt", 1.05)

# 1. Default statistics: the observable columns only, in both table formats;
# --stats still names any column.
for (tab in c(v2, v1)) {
  vd <- file.path(dir, paste0("val_", basename(tab)))
  r <- run("validate", "--table", tab, "--npods", "200", "--params", "theta,eta", "--methods", "rejection,loclinear",
           "--tolerance", "0.05", "--seed", "3", "--output", vd)
  m <- abc_read_comments(readLines(file.path(vd, "estimation.tsv")))$meta
  ev <- read_out(file.path(vd, "estimation.tsv"))
  check(r$status == 0 && m$statistics == "s1,s2", paste("validate without --stats uses s1,s2 only:", basename(tab)))
  # 4. how much the data told: eta is flagged, theta is not
  check(all(ev$informative[ev$param == "eta"] == "no") && all(ev$informative[ev$param == "theta"] == "yes") &&
          all(ev$nmse_mean[ev$param == "eta"] > 0.9),
        paste("validate flags the parameter the statistics carry nothing on:", basename(tab)))
  check(any(grepl("the data carry no information on eta in this design", r$out)) &&
          identical(m$`no-information`, sprintf("%s eta nmse %.2f", ev$method[ev$param == "eta"],
                                                ev$nmse_mean[ev$param == "eta"])),
        paste("validate says so on standard error and in its # lines:", basename(tab)))
}
vd <- file.path(dir, "val_named")
r <- run("validate", "--table", v2, "--npods", "200", "--params", "eta", "--methods", "rejection",
         "--tolerance", "0.05", "--stats", "s1,P_samefounder_1", "--seed", "3", "--output", vd)
check(r$status == 0 && read_out(file.path(vd, "estimation.tsv"))$nmse_mean < 0.1,
      "--stats names a simulation-only column when asked")
writeLines(sub("# tarnwick-table 2", "# tarnwick-table 3", readLines(v2)), file.path(dir, "v3.tsv"))
r <- run("estimate", "--table", file.path(dir, "v3.tsv"), "--observed", inside, "--params", "theta",
         "--method", "rejection", "--output", file.path(dir, "x.tsv"))
check(r$status == 1 && any(grepl("v3.tsv: table format 3, these tools read formats 1 and 2", r$out, fixed = TRUE)),
      "a table format newer than the tools is refused")

# 3. Extrapolation is said by every method, and the regression stays honest.
for (method in c("rejection", "loclinear", "rf")) {
  f <- file.path(dir, paste0("far_", method, ".tsv"))
  r <- run("estimate", "--table", v2, "--observed", far, "--params", "theta", "--method", method,
           "--tolerance", "0.05", "--trees", "100", "--seed", "2", "--output", f)
  ex <- grep("^# extrapolation ", comments(f), value = TRUE)
  check(r$status == 0 && any(grepl("extrapolation: obs=1 table s1=5 outside [", r$out, fixed = TRUE)) &&
          any(startsWith(ex, "# extrapolation obs=1 table s1=5 outside [")),
        paste(method, ": an observed point beyond the table is said on standard error and in # lines"))
  f2 <- file.path(dir, paste0("in_", method, ".tsv"))
  r <- run("estimate", "--table", v2, "--observed", inside, "--params", "theta", "--method", method,
           "--tolerance", "0.05", "--trees", "100", "--seed", "2", "--output", f2)
  check(r$status == 0 && "# extrapolation none" %in% comments(f2) && !any(grepl("extrapolation:", r$out)),
        paste(method, ": a point inside the table is not flagged"))
}
e <- read_out(file.path(dir, "far_loclinear.tsv"))
S <- as.matrix(d[, c("s1", "s2")])
ll <- abc_loclinear(theta, S, c(s1 = 5, s2 = 0), 0.05, abc_transform("logit", 0, 1))
own <- abc_wsummary(ll$unadjusted, ll$weights)
check(e$q05 >= 0 && e$q95 <= 1 && e$q95 - e$q05 >= own[["q95"]] - own[["q05"]] - 1e-12 &&
        e$q975 - e$q025 >= own[["q975"]] - own[["q025"]] - 1e-12,
      sprintf("loclinear beyond the table: inside the prior and no narrower than the accepted simulations (%.3g vs %.3g)",
              e$q95 - e$q05, own[["q95"]] - own[["q05"]]))
# Transforms come from the priors the table carries; a format 1 table says it has none.
f <- file.path(dir, "edge_v2.tsv")
r <- run("estimate", "--table", v2, "--observed", edge, "--params", "theta", "--method", "loclinear",
         "--tolerance", "0.2", "--output", f)
e <- read_out(f)
check(r$status == 0 && grepl("theta=logit", abc_read_comments(readLines(f))$meta$transforms) && e$q975 <= 1,
      "loclinear takes its transforms from the table's priors and stays inside them")
r <- run("estimate", "--table", v1, "--observed", edge, "--params", "theta", "--method", "loclinear",
         "--tolerance", "0.2", "--output", file.path(dir, "edge_v1.tsv"))
check(r$status == 0 && any(grepl("the regression runs untransformed", r$out)),
      "loclinear on a table without priors says it runs untransformed")

# 4. Each estimate's 90 % width against the prior's: near 1 for eta, small for theta.
f <- file.path(dir, "widths.tsv")
r <- run("estimate", "--table", v2, "--observed", inside, "--params", "theta,eta", "--method", "rejection",
         "--tolerance", "0.05", "--output", f)
e <- read_out(f)
check(r$status == 0 && e$width90_vs_prior[e$param == "theta"] < 0.5 && abs(e$width90_vs_prior[e$param == "eta"] - 1) < 0.1,
      sprintf("width90_vs_prior: theta %.2f, eta %.2f", e$width90_vs_prior[1], e$width90_vs_prior[2]))
# 8. The versions a methods section needs.
m <- abc_read_comments(readLines(f))$meta
check(m$`tarnwick-version` == "0.1.0" && m$`R-version` == paste(R.version$major, R.version$minor, sep = ".") &&
        m$`ranger-version` == as.character(utils::packageVersion("ranger")) && m$seed == "1",
      "outputs record the Tarnwick, R and ranger versions and the seed")

# 5. Posterior draws and their figure: the draws give the estimate's own
# quantiles, repeat with the seed, and the plot names its parameters.
for (method in c("loclinear", "rf")) {
  f <- file.path(dir, paste0("est_", method, ".tsv")); sf <- file.path(dir, paste0("sample_", method, ".tsv"))
  r <- run("estimate", "--table", v2, "--observed", inside, "--params", "theta,eta", "--method", method,
           "--tolerance", "0.1", "--trees", "100", "--seed", "4", "--sample", "4000", "--sample-output", sf, "--output", f)
  e <- read_out(f); x <- read_out(sf)
  q <- sapply(c("theta", "eta"), function(k) stats::quantile(x[[k]], c(0.05, 0.5, 0.95), names = FALSE))
  est <- rbind(e$q05, e$median, e$q95)
  check(r$status == 0 && nrow(x) == 4000 && identical(names(x), c("obs", "draw", "theta", "eta")) &&
          max(abs(q - est)) < 0.03 && all(x$theta >= 0 & x$theta <= 1),
        sprintf("%s --sample: draws match the estimate's quantiles within %.3f", method, max(abs(q - est))))
  sf2 <- file.path(dir, "again.tsv")
  run("estimate", "--table", v2, "--observed", inside, "--params", "theta,eta", "--method", method,
      "--tolerance", "0.1", "--trees", "100", "--seed", "4", "--sample", "4000", "--sample-output", sf2, "--output", f)
  check(identical(readLines(sf), readLines(sf2)), paste(method, "--sample: the same seed, the same draws"))
}
png <- file.path(dir, "densities.png")
r <- run("plot", "--table", v2, "--sample", file.path(dir, "sample_rf.tsv"), "--truth", "theta=0.5", "--output", png)
check(r$status == 0 && file.exists(png) && identical(readBin(png, "raw", 4), as.raw(c(0x89, 0x50, 0x4e, 0x47))),
      "plot draws prior and posterior densities into a PNG")
r <- run("plot", "--table", v2, "--sample", file.path(dir, "sample_rf.tsv"), "--params", "capacity", "--output", png)
check(r$status == 1 && any(grepl("error: parameter capacity is not a column of", r$out, fixed = TRUE)),
      "plot refuses a parameter the draws do not hold")

# Posterior predictive check: a statistic at the simulations' centre has p
# near 1, one beyond them p = 0; a table not made from given rows is named a
# prior predictive check.
ppc_tab <- file.path(dir, "ppc_table.tsv")
write_table(d[1:500, ], ppc_tab, list(`tarnwick-table` = 2, `rows-given` = "draws.tsv",
                                        `simulation-only` = "finaldemesize_0 tau P_samefounder_1"))
ppc_obs <- file.path(dir, "ppc_obs.txt")
writeLines(c("finaldemesize_0 tau s1 s2 P_samefounder_1 ",
             sprintf("nan nan %s 9 nan ", format(stats::median(d$s1[1:500]), digits = 17))), ppc_obs)
f <- file.path(dir, "ppc.tsv")
r <- run("ppc", "--table", ppc_tab, "--observed", ppc_obs, "--figure", file.path(dir, "ppc.png"), "--output", f)
p <- read_out(f)
check(r$status == 0 && identical(p$statistic, c("s1", "s2")) && p$p_value[1] > 0.9 && p$p_value[2] == 0 &&
        file.exists(file.path(dir, "ppc.png")) && !any(grepl("prior predictive", r$out)),
      sprintf("ppc: p = %.2f at the centre, %.2f beyond the simulations", p$p_value[1], p$p_value[2]))
r <- run("ppc", "--table", v2, "--observed", ppc_obs, "--output", f)
check(r$status == 0 && any(grepl("this is a prior predictive check", r$out)), "ppc on a prior table says so")

# 2. Three models with known probabilities: x ~ N(mu_m, 1), equal priors.
set.seed(5)
n3 <- 6000
mu <- c(a = -1.5, b = 0, c = 1.5)
m3 <- sample(names(mu), n3, replace = TRUE, prob = c(0.5, 0.3, 0.2))
S3 <- cbind(x = rnorm(n3, mu[m3]), noise = rnorm(n3))
fit <- abc_rf_choose_fit(m3, S3, trees = 300, threads = 2, seed = 4)
g <- seq(-3, 3, length.out = 41)
pr <- abc_rf_choose_predict(fit, cbind(x = g, noise = 0))
exact <- sapply(mu, function(u) stats::dnorm(g, u))
exact <- exact / rowSums(exact)
check(all(pr$posterior >= 1 / 3 & pr$posterior <= 1), sprintf("3 models: the selected model's posterior lies in [1/3, 1] (min %.3f)", min(pr$posterior)))
check(mean(abs(pr$posterior - apply(exact, 1, max))) < 0.1,
      sprintf("3 models: posterior within %.3f of the exact one on average", mean(abs(pr$posterior - apply(exact, 1, max)))))
check(mean(pr$selected == names(mu)[max.col(exact)]) > 0.75, "3 models: the selected model is mostly the exact most probable one")
rj <- t(vapply(seq_along(g), function(j) abc_rejection_models(m3, S3, c(x = g[j], noise = 0), 0.05)$probabilities, numeric(3)))
check(all(abs(rowSums(rj) - 1) < 1e-12) && all(apply(rj, 1, max) >= 1 / 3) &&
        mean(abs(apply(rj, 1, max) - apply(exact, 1, max))) < 0.06,
      "3 models by rejection: probabilities add up, the largest is at least 1/3 and near the exact one")

# 7. Degenerate inputs: one line naming what is wrong, never "internal:".
two <- d[1:400, ]
two$model <- rep(c("a", "b"), c(399, 1))
write_table(two, file.path(dir, "one_sim.tsv"), list(`tarnwick-table` = 2))
write_table(d[0, ], file.path(dir, "no_rows.tsv"), list(`tarnwick-table` = 2))
refused <- d[1:50, ]
refused$status <- "refused: capacity below 1"
refused[, c("s1", "s2")] <- NaN
write_table(refused, file.path(dir, "refused.tsv"), list(`tarnwick-table` = 2))
undefined <- d[1:50, ]
undefined$s1[1:50] <- c(NaN, 0.5)
undefined$s2 <- NaN
undefined$s2[1] <- 1
write_table(undefined, file.path(dir, "undefined.tsv"), list(`tarnwick-table` = 2))
no_obs <- file.path(dir, "no_obs.txt")
writeLines("finaldemesize_0 tau s1 s2 P_samefounder_1 ", no_obs)
cases <- list(
  list(c("estimate", "--table", file.path(dir, "no_rows.tsv"), "--observed", inside, "--params", "theta", "--method", "rejection"),
       "no_rows.tsv: no simulation under the header"),
  list(c("estimate", "--table", file.path(dir, "refused.tsv"), "--observed", inside, "--params", "theta", "--method", "rf"),
       "refused.tsv: none of its 50 rows is ok (refused 50): there is nothing to learn from"),
  list(c("choose", "--table", file.path(dir, "one_sim.tsv"), "--observed", inside, "--trees", "20"),
       "model b has 1 simulation(s) with every statistic defined; a model choice needs at least 10 per model"),
  list(c("choose", "--table", file.path(dir, "one_sim.tsv"), "--observed", inside, "--method", "rejection"),
       "model b has 1 simulation(s) with every statistic defined; a model choice needs at least 10 per model"),
  list(c("estimate", "--table", v2, "--observed", no_obs, "--params", "theta", "--method", "loclinear"),
       "no_obs.txt: no observed row under the header"),
  list(c("gof", "--table", v2, "--observed", no_obs), "no_obs.txt: no observed row under the header"),
  list(c("validate", "--table", file.path(dir, "no_rows.tsv"), "--npods", "10", "--params", "theta"),
       "no_rows.tsv: no simulation under the header"),
  list(c("estimate", "--table", file.path(dir, "undefined.tsv"), "--observed", inside, "--params", "theta",
         "--method", "rejection", "--stats", "s1,s2"),
       "statistic s1 cannot be used: undefined in more than 5 % of the table"))
for (c in cases) {
  r <- run(c[[1]], "--output", file.path(dir, "x.tsv"))
  err <- grep("^error: ", r$out, value = TRUE)
  check(r$status == 1 && length(err) == 1 && endsWith(err, c[[2]]) && !any(grepl("internal", r$out)),
        paste(c[[1]][1], "on a degenerate input:", c[[2]]))
}

finish_checks()
