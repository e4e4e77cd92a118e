# The command line on small tables in the reference-table format: reading,
# left-out rows and statistics, output columns, seeds, errors.
args <- commandArgs(FALSE)
here <- dirname(normalizePath(sub("^--file=", "", grep("^--file=", args, value = TRUE)[1])))
source(file.path(here, "..", "abc.R"))
source(file.path(here, "check.R"))
cli <- file.path(here, "..", "tarnwick_abc.R")
dir <- tempfile("abc_cli"); dir.create(dir)
on.exit(unlink(dir, recursive = TRUE))

run <- function(...) {
  out <- suppressWarnings(system2("Rscript", c(cli, ...), stdout = TRUE, stderr = TRUE))
  list(status = if (is.null(attr(out, "status"))) 0 else attr(out, "status"), out = out)
}
read_out <- function(f) utils::read.delim(f, comment.char = "#", check.names = FALSE, stringsAsFactors = FALSE)
meta_of <- function(f) abc_read_comments(readLines(f))$meta

# A two-model table: comment lines, a status column with two rows that
# stopped (their statistics nan), a constant statistic, a statistic only a
# simulation knows (nan in the observed file) and one undefined in one row.
set.seed(1)
n <- 2000
model <- rep(c("a", "b"), c(1200, 800))
growth <- runif(n, 0.5, 3)
rate <- exp(runif(n, log(1e-5), log(1e-3)))
d <- data.frame(sim_id = 1:n, seed = 5000 + 1:n, model = model, growth_rate = growth,
                mutation_rate = rate, theta = 4000 * rate,
                finaldemesize_0 = 1000, tau = rpois(n, 20),
                Het = growth / 3 + rnorm(n, 0, 0.05), num_alleles = log10(rate) + (model == "b") + rnorm(n, 0, 0.2),
                FST = rnorm(n), status = "ok", stringsAsFactors = FALSE)
d[["migration[0,1]"]] <- runif(n, 0.005, 0.2)
d$status[c(10, 20)] <- c("stopped (status 3)", "bound reached")
d$Het[c(10, 20)] <- NaN
d$FST[30] <- NaN
tab <- file.path(dir, "table.tsv")
abc_write_tsv(d, tab, list(`tarnwick-table` = 1, `priors-sha256` = "00ff", `master-seed` = 42))
cat("# end: 2000 rows, complete\n", file = tab, append = TRUE)
obs <- file.path(dir, "observed.txt")
# The observed file as Tarnwick writes it: space-separated with a trailing space.
writeLines(c("finaldemesize_0 tau Het num_alleles FST ",
             "nan nan 0.5 -3.5 0.1 ", "nan nan 0.8 -3 -0.2 "), obs)
priors <- file.path(dir, "priors.txt")
writeLines(c("# priors", "[model a]", "growth_rate uniform 0.5 3", "mutation_rate loguniform 1e-5 1e-3",
             "[model b]", "growth_rate uniform 0.5 3", "mutation_rate loguniform 1e-5 1e-3"), priors)

want <- c("obs", "param", "mean", "median", "q025", "q05", "q25", "q75", "q95", "q975")
for (method in c("rejection", "loclinear", "rf")) {
  f <- file.path(dir, paste0("est_", method, ".tsv"))
  r <- run("estimate", "--table", tab, "--observed", obs, "--params", "growth_rate,mutation_rate",
           "--method", method, "--tolerance", "0.1", "--trees", "100", "--threads", "2", "--seed", "9",
           "--priors", priors, "--output", f)
  check(r$status == 0, paste("estimate", method, "runs"))
  e <- read_out(f)
  check(identical(names(e)[1:10], want) && nrow(e) == 4 && identical(e$param, rep(c("growth_rate", "mutation_rate"), 2)),
        paste("estimate", method, ": one row per observed row and parameter, named columns"))
  check(all(e$q025 <= e$q05 & e$q05 <= e$q25 & e$q25 <= e$median & e$median <= e$q75 & e$q75 <= e$q95 & e$q95 <= e$q975),
        paste("estimate", method, ": quantiles in order"))
  check(all(e$q025[e$param == "growth_rate"] >= 0.5 & e$q975[e$param == "growth_rate"] <= 3) &&
        all(e$q025[e$param == "mutation_rate"] >= 1e-5 & e$q975[e$param == "mutation_rate"] <= 1e-3),
        paste("estimate", method, ": growth and mutation rates inside their priors"))
  mt <- meta_of(f)
  check(mt$`rows-not-ok` == "2" && mt$`rows-undefined-statistic` == "1" && mt$seed == "9" &&
        mt$statistics == "Het,num_alleles,FST" && mt$`simulation-only` == "finaldemesize_0,tau",
        paste("estimate", method, ": counts left-out rows, names seed and statistics"))
}
tr <- abc_priors_transforms(priors)
check(tr$growth_rate$kind == "logit" && tr$mutation_rate$kind == "loglogit" && tr$mutation_rate$upper == 1e-3,
      "priors: uniform gives logit, loguniform loglogit on the prior's bounds")
tx <- abc_parse_transforms("migration[0,1]=loglogit:0.005:0.2,growth_rate=log")
check(identical(names(tx), c("migration[0,1]", "growth_rate")) && tx[["migration[0,1]"]]$upper == 0.2,
      "transforms: keys with commas inside brackets")
f <- file.path(dir, "est_bracket.tsv")
r <- run("estimate", "--table", tab, "--observed", obs, "--params", "migration[0,1],growth_rate", "--method", "rejection",
         "--tolerance", "0.1", "--output", f)
check(r$status == 0 && identical(unique(read_out(f)$param), c("migration[0,1]", "growth_rate")),
      "estimate: a key with a comma inside brackets is one parameter")

# Observed Het 0.5 -> growth about 1.5; 0.8 -> about 2.4.
e <- read_out(file.path(dir, "est_loclinear.tsv"))
g <- e$median[e$param == "growth_rate"]
check(abs(g[1] - 1.5) < 0.3 && abs(g[2] - 2.4) < 0.3, sprintf("estimate loclinear: growth rates %.2f, %.2f", g[1], g[2]))

# Forests repeat with the same seed, whatever the threads, and change with
# the seed and with a sub-sample per tree (which the output names).
f1 <- file.path(dir, "rf1.tsv"); f2 <- file.path(dir, "rf2.tsv"); f3 <- file.path(dir, "rf3.tsv")
f4 <- file.path(dir, "rf4.tsv"); f5 <- file.path(dir, "rf5.tsv")
for (x in list(list(f1, "9", "2"), list(f2, "9", "1"), list(f3, "10", "2"), list(f4, "9", "2", "--tree-sample", "150")))
  run("estimate", "--table", tab, "--observed", obs, "--params", "growth_rate", "--method", "rf",
      "--trees", "100", "--threads", x[[3]], "--seed", x[[2]], "--output", x[[1]], unlist(x[-(1:3)]))
run("estimate", "--table", tab, "--observed", obs, "--params", "growth_rate", "--method", "rf",
    "--trees", "100", "--threads", "1", "--seed", "9", "--tree-sample", "150", "--output", f5)
# all but the line naming the threads
body <- function(f) grep("^# threads ", readLines(f), value = TRUE, invert = TRUE)
check(identical(body(f1), body(f2)) && length(body(f1)) == length(readLines(f1)) - 1,
      "rf: same seed on 2 and 1 threads, same bytes")
check(!identical(readLines(f1), readLines(f3)), "rf: another seed, another forest")
check(identical(body(f4), body(f5)) && !identical(read_out(f1)$mean, read_out(f4)$mean) &&
        meta_of(f4)$`tree-sample` == "150" && is.null(meta_of(f1)$`tree-sample`),
      "rf --tree-sample: another forest, named in the output, the same on 2 and 1 threads")

# Model choice, both methods; the diagnostics hold the confusion matrix.
fc <- file.path(dir, "choose.tsv"); fd <- file.path(dir, "diag.tsv")
r <- run("choose", "--table", tab, "--observed", obs, "--trees", "200", "--seed", "3", "--diagnostics", fd, "--output", fc)
ch <- read_out(fc)
check(r$status == 0 && identical(names(ch), c("obs", "selected", "posterior", "votes_a", "votes_b")) &&
      all(abs(ch$votes_a + ch$votes_b - 1) < 1e-9) && all(ch$posterior >= 0 & ch$posterior <= 1),
      "choose rf: selected model, posterior probability and votes")
check(any(grepl("^confusion\ta\t", readLines(fd))) && any(grepl("^importance\tLD1\t", readLines(fd))),
      "choose rf: confusion matrix and importance in the diagnostics")
r <- run("choose", "--table", tab, "--observed", obs, "--method", "rejection", "--tolerance", "0.05", "--output", fc)
ch <- read_out(fc)
check(r$status == 0 && all(abs(ch$probability_a + ch$probability_b - 1) < 1e-9) && all(ch$accepted_a + ch$accepted_b == 100),
      "choose rejection: probabilities and accepted counts")

r <- run("gof", "--table", tab, "--observed", obs, "--tolerance", "0.05", "--nulls", "50", "--output", fc)
gf <- read_out(fc)
check(r$status == 0 && nrow(gf) == 4 && all(gf$p_value > 0 & gf$p_value <= 1), "gof: one p-value per observed row and model")

vd <- file.path(dir, "validate")
r <- run("validate", "--table", tab, "--npods", "100", "--params", "growth_rate", "--methods", "loclinear,rf",
         "--tolerance", "0.1", "--trees", "100", "--threads", "2", "--output", vd)
check(r$status == 0 && all(file.exists(file.path(vd, c("estimation.tsv", "estimates.tsv", "choice_confusion.tsv",
                                                    "choice_calibration.tsv", "choice_summary.tsv", "times.tsv")))),
      "validate: writes its measures")
ev <- read_out(file.path(vd, "estimation.tsv"))
check(nrow(ev) == 2 && all(ev$n == 100) && all(ev$nmse_mean < 0.5), "validate: growth rate recovered from Het")
r <- run("validate", "--table", tab, "--npods", "50", "--params", "growth_rate", "--methods", "rejection,loclinear",
         "--tolerance", "rejection=0.02,loclinear=0.2", "--output", vd)
check(r$status == 0 && grepl("rejection=0.02,loclinear=0.2", meta_of(file.path(vd, "estimation.tsv"))$tolerance),
      "validate: a tolerance per method")

# Errors: one line, status 1.
bad <- list(
  list(c("estimate", "--table", tab, "--observed", obs, "--params", "nope", "--method", "rf", "--output", fc), "parameter nope"),
  list(c("estimate", "--table", tab, "--observed", obs, "--params", "growth_rate", "--method", "abc", "--output", fc), "--method"),
  list(c("estimate", "--table", tab, "--observed", obs, "--params", "growth_rate", "--method", "rf", "--trees", "x", "--output", fc), "--trees"),
  list(c("estimate", "--table", tab, "--observed", obs, "--params", "growth_rate", "--method", "rf", "--tree-sample", "0", "--output", fc), "--tree-sample"),
  list(c("estimate", "--table", file.path(dir, "missing.tsv"), "--observed", obs, "--params", "growth_rate", "--method", "rf", "--output", fc), "cannot open"),
  list(c("estimate", "--tabel", tab), "unknown option --tabel"),
  list(c("estimate", "--table", tab, "--observed", obs, "--params", "growth_rate", "--method", "rejection", "--stats", "tau", "--output", fc), "tau cannot be used"),
  list(c("choose", "--table", tab, "--observed", obs, "--model-column", "kind", "--output", fc), "model column kind"),
  list(c("estimate", "--table", tab, "--observed", obs, "--params", "growth_rate", "--method", "loclinear", "--tolerance", "0.001", "--output", fc), "too few"),
  list(c("frobnicate"), "unknown command"))
for (b in bad) {
  r <- run(b[[1]])
  err <- grep("^error: ", r$out, value = TRUE)
  check(r$status == 1 && length(err) == 1 && grepl(b[[2]], err, fixed = TRUE), paste("error:", b[[2]]))
}
empty <- file.path(dir, "empty.tsv")
writeLines(c("# tarnwick-table 1", "# master-seed 3"), empty)
r <- run("estimate", "--table", empty, "--observed", obs, "--params", "growth_rate", "--method", "rejection", "--output", fc)
check(r$status == 1 && any(grepl("empty.tsv: no header line", r$out, fixed = TRUE)), "error: a table of comment lines only")
broken <- file.path(dir, "broken.tsv")
writeLines(c("# tarnwick-table 1", "sim_id\tseed\tgrowth_rate\tHet\tstatus", "1\t2\t0.5\t0.1\tok", "2\t3\tx\t0.2\tok",
             "# end: 2 rows, complete"), broken)
r <- run("estimate", "--table", broken, "--observed", obs, "--params", "growth_rate", "--method", "rejection", "--stats", "Het", "--output", fc)
check(r$status == 1 && any(grepl("column growth_rate holds a value that is not a number: 'x' \\(data row 2\\)", r$out)),
      "error: a cell that is not a number names its column and row")

# A table that is not whole is refused unless the user takes it as it is.
lines <- readLines(tab)
body <- lines[seq_len(length(lines) - 1)]
cut <- file.path(dir, "cut.tsv")
stopped <- file.path(dir, "stopped.tsv")
writeLines(body[seq_len(length(body) - 1000)], cut)
writeLines(c(body[seq_len(length(body) - 1000)], "# end: 1000 rows, stopped at simulation 1001: interrupted by SIGTERM"), stopped)
killed <- file.path(dir, "killed.tsv")
cat(paste0(paste(body[seq_len(length(body) - 1000)], collapse = "\n"), "\n1001\t5"), file = killed)
args <- c("--observed", obs, "--params", "growth_rate", "--method", "rejection", "--output", fc)
for (k in list(list(cut, "it has no end line"), list(stopped, "stopped at simulation 1001"),
               list(killed, "the last line has no line end"))) {
  r <- run("estimate", "--table", k[[1]], args)
  check(r$status == 1 && any(grepl(k[[2]], r$out, fixed = TRUE)) && any(grepl("--allow-incomplete", r$out, fixed = TRUE)),
        paste("error: a table that is not whole:", k[[2]]))
  r <- run("estimate", "--table", k[[1]], "--allow-incomplete", args)
    m <- meta_of(fc)
  used <- sum(as.numeric(c(m$`rows-used`, m$`rows-not-ok`, m$`rows-undefined-statistic`)))
  check(r$status == 0 && used == 1000, paste("--allow-incomplete reads it as it is:", k[[2]]))
}
wrong <- file.path(dir, "wrong.tsv")
writeLines(c(body[seq_len(length(body) - 1000)], "# end: 999 rows, complete"), wrong)
r <- run("estimate", "--table", wrong, args)
check(r$status == 1 && any(grepl("its end line counts 999 rows, the table holds 1000", r$out, fixed = TRUE)),
      "error: an end line that miscounts the rows")

finish_checks()
