# Validation of the ABC methods on pseudo-observed data of a colonisation
# study: coverage, errors, interval widths, model choice, figures and an
# index, and a verdict in the exit status (verdict.R). Called by run_study.sh
# (make abc-study), which makes the tables.
#   Rscript abc/study/study.R --table T --pods P --out DIR --params k1,k2 [--trees n]
#     [--threads n] [--seed s] [--tolerance x] [--loclinear-tolerance x] [--priors P]
#     [--times F] [--model-column model]
args <- commandArgs(FALSE)
here <- dirname(normalizePath(sub("^--file=", "", grep("^--file=", args, value = TRUE)[1])))
source(file.path(here, "..", "abc.R"))
source(file.path(here, "figures.R"))
source(file.path(here, "verdict.R"))

opt <- list(trees = "500", threads = "2", seed = "1", tolerance = "0.01", `loclinear-tolerance` = "0.1",
            `model-column` = "model")
a <- commandArgs(TRUE)
for (i in seq(1, length(a), by = 2)) opt[[sub("^--", "", a[i])]] <- a[i + 1]
for (k in c("table", "pods", "out", "params"))
  if (is.null(opt[[k]])) stop("study.R needs --", k)
trees <- as.integer(opt$trees); threads <- as.integer(opt$threads); seed <- as.integer(opt$seed)
tol <- c(rejection = as.numeric(opt$tolerance), loclinear = as.numeric(opt$`loclinear-tolerance`)); params <- abc_split_names(opt$params); mc <- opt$`model-column`
out <- opt$out
dir.create(file.path(out, "figures"), recursive = TRUE, showWarnings = FALSE)

t0 <- proc.time()[["elapsed"]]
tab <- abc_read_table(opt$table)
pods <- abc_read_table(opt$pods)
read_time <- proc.time()[["elapsed"]] - t0
# Statistics a real data set also gives (those Tarnwick --observed fills):
# the table's header names the columns only a simulation knows (sizes,
# founders, times, tries, the haplotype count, which needs phased data).
stats <- abc_candidate_stats(tab)
# Statistics that cannot be used (constant, often undefined) are dropped as
# the command line would.
prep <- abc_prepare(tab, NULL, NULL)
stats <- intersect(stats, prep$stats)

# log and logit transforms for the local-linear regression, from the priors.
transforms <- if (is.null(opt$priors)) list() else abc_priors_transforms(opt$priors)
res <- abc_validate(tab, pods = pods, params = params, model_column = mc, tolerance = tol,
                    trees = trees, threads = threads, seed = seed, stats = stats, transforms = transforms)
abc_write_validation(res, out)

# Posteriors of a few pseudo-observed sets for the prior-vs-posterior figure.
prep2 <- abc_prepare(tab, NULL, stats)
S <- abc_stat_matrix(prep2$table, stats)
theta <- as.matrix(prep2$table[, params, drop = FALSE])
pd <- pods$data[Reduce(`&`, lapply(stats, function(j) is.finite(pods$data[[j]])), TRUE), ]
few <- pd[seq_len(min(3, nrow(pd))), ]
S0 <- abc_stat_matrix(few, stats)
post <- list()
for (m in c("loclinear", "rf"))
  post[[m]] <- attr(abc_estimate(theta, S, S0, m, tolerance = tol, trees = trees, threads = threads,
                                 seed = seed, transforms = transforms, keep_weights = TRUE), "posteriors")

figs <- abc_study_figures(res, post, theta, as.matrix(few[, params, drop = FALSE]), file.path(out, "figures"))

times <- c(read_tables = read_time, res$times)
if (!is.null(opt$times) && file.exists(opt$times)) {
  tt <- utils::read.delim(opt$times, header = FALSE, col.names = c("step", "seconds"))
  times <- c(setNames(tt$seconds, tt$step), times)
}
abc_study_index(res, tab, pods, stats, times, figs, out, opt)
# The verdict sets the exit status: the study fails when a coverage or a
# calibration bin leaves its band.
verdict <- abc_study_verdict(res$estimation, res$choice$rf$calibration)
cat(c("", abc_verdict_lines(verdict)), file = file.path(out, "index.md"), sep = "\n", append = TRUE)
abc_write_tsv(verdict, file.path(out, "verdict.tsv"), abc_validation_meta(res))
cat("results in ", out, "/index.md\n", sep = "")
if (!all(verdict$inside)) {
  cat("ABC study failed: ", sum(!verdict$inside), " of ", nrow(verdict),
      " coverages and calibration bins outside their bands (", out, "/index.md, Verdict)\n", sep = "", file = stderr())
  quit(save = "no", status = 1)
}
