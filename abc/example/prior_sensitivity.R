# A prior-sensitivity check of the worked example: the posterior (rejection,
# 1 % of the table) under the table's prior and under priors truncated to a
# part of one parameter's range (the table's rows inside it: the same draws,
# a narrower prior). A parameter whose posterior follows its prior was not
# learned; one that stays put was, and is not moved by the other's prior.
#   Rscript abc/example/prior_sensitivity.R OUT PARAMS
args <- commandArgs(FALSE)
here <- dirname(normalizePath(sub("^--file=", "", grep("^--file=", args, value = TRUE)[1])))
source(file.path(here, "..", "abc.R"))
a <- commandArgs(TRUE)
out <- a[1]; params <- abc_split_names(a[2])
options(tarnwick.abc.quiet = TRUE)
tab <- abc_read_table(file.path(out, "table.tsv"))
obs <- abc_read_observed(file.path(out, "observed.txt"))
prep <- abc_prepare(tab, obs, NULL)
priors <- list(
  list(name = "table's prior", keep = rep(TRUE, nrow(prep$table))),
  list(name = "growth_rate in [1.05, 1.5]", keep = prep$table$growth_rate <= 1.5),
  list(name = "capacity[1] in [20, 100]", keep = prep$table[["capacity[1]"]] <= 100),
  list(name = "mutation_rate in [1e-4, 1e-3]", keep = prep$table$mutation_rate <= 1e-3))
rows <- list()
for (p in priors) {
  d <- prep$table[p$keep, , drop = FALSE]
  S <- abc_stat_matrix(d, prep$stats)
  e <- abc_estimate(as.matrix(d[, params, drop = FALSE]), S, abc_stat_matrix(obs, prep$stats), "rejection",
                    tolerance = 0.01)
  rows[[p$name]] <- data.frame(prior = p$name, simulations = nrow(d), param = e$param, median = e$median,
                               q05 = e$q05, q95 = e$q95, check.names = FALSE)
}
res <- do.call(rbind, rows)
abc_write_tsv(res, file.path(out, "prior_sensitivity.tsv"),
              c(list(`tarnwick-abc` = 1, command = "prior-sensitivity", method = "rejection", tolerance = 0.01,
                     statistics = paste(prep$stats, collapse = ",")), abc_versions(tab$meta)))
