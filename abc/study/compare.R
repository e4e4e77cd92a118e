# Figures of several runs of the ABC study side by side (model-choice error,
# NMSE per parameter and method) as a Markdown page, from the result folders
# that make abc-study wrote.
#   Rscript abc/study/compare.R --out FILE LABEL=FOLDER [LABEL=FOLDER ...]
args <- commandArgs(TRUE)
out <- "-"
if (length(args) >= 2 && args[1] == "--out") { out <- args[2]; args <- args[-(1:2)] }
if (!length(args) || !all(grepl("=", args))) {
  message("Use: Rscript abc/study/compare.R [--out FILE] LABEL=FOLDER ..."); quit(status = 1)
}
labels <- sub("=.*$", "", args); folders <- sub("^[^=]*=", "", args)
read_tsv <- function(folder, name) {
  path <- file.path(folder, name)
  if (!file.exists(path)) { message(path, ": no such file (has the study finished?)"); quit(status = 1) }
  utils::read.delim(path, comment.char = "#", check.names = FALSE, stringsAsFactors = FALSE)
}
meta <- function(folder, key) {
  l <- grep(paste0("^# ", key, " "), readLines(file.path(folder, "estimation.tsv")), value = TRUE)
  if (length(l)) sub(paste0("^# ", key, " "), "", l[1]) else NA
}
fmt <- function(x) formatC(x, digits = 3, format = "fg", flag = "#")
lines <- c("# ABC study: runs side by side", "",
           paste0("Made by `Rscript abc/study/compare.R ", paste(args, collapse = " "),
                  "` from the result folders of `make abc-study` (one per run; each folder's index.md ",
                  "says how it was made). Model-choice error: the share of pseudo-observed sets given ",
                  "the wrong model; NMSE = sum((estimate - true)^2) / (n Var true) of the posterior mean."),
           "",
           "| run | statistics | pseudo-observed sets used | forest error (pseudo-observed) | forest error (out of bag) | rejection error |",
           "|---|---|---|---|---|---|")
nmse <- list()
for (k in seq_along(folders)) {
  ch <- read_tsv(folders[k], "choice_summary.tsv")
  est <- read_tsv(folders[k], "estimation.tsv")
  stats <- meta(folders[k], "statistics")
  n_stats <- if (is.na(stats)) NA else length(strsplit(stats, ",")[[1]])
  rf <- ch[ch$method == "rf", ]; rej <- ch[ch$method == "rejection", ]
  lines <- c(lines, sprintf("| %s | %s | %s | %s | %s | %s |", labels[k], n_stats,
                            meta(folders[k], "pseudo-observed"), fmt(rf$prior_error),
                            fmt(rf$oob_prior_error), fmt(rej$prior_error)))
  nmse[[labels[k]]] <- data.frame(method = est$method, param = est$param, NMSE = est$nmse_mean)
}
params <- unique(nmse[[1]]$param)
lines <- c(lines, "", "NMSE of the posterior mean per parameter (rows: run and method):", "",
           paste0("| run | method | ", paste(params, collapse = " | "), " |"),
           paste0("|---|---|", paste(rep("---", length(params)), collapse = "|"), "|"))
for (lab in names(nmse)) {
  e <- nmse[[lab]]
  for (m in unique(e$method)) {
    v <- vapply(params, function(p) e$NMSE[e$method == m & e$param == p][1], 0)
    lines <- c(lines, sprintf("| %s | %s | %s |", lab, m, paste(fmt(v), collapse = " | ")))
  }
}
if (out == "-") writeLines(lines) else writeLines(lines, out)
