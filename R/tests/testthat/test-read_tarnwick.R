# The shipped run (inst/extdata/small.txt, run with --genotypes): 2 Allee sets of
# 3 replicates, 20 generations, samples of 5 + 5 diploids at 3 linked loci.
base <- file.path(system.file("extdata", package = "tarnwick"), "small")

test_that("the tables follow the files' row order, with typed columns", {
  t <- read_tarnwick(base)
  expect_named(t, c("output", "demography", "founders", "genotypes"))
  expect_equal(nrow(t$output), 6)
  expect_equal(t$output$allee_set, rep(1:2, each = 3))
  expect_equal(t$output$replicate, rep(1:3, 2))
  # replicate 1 takes the first propagule value, the later ones the last
  expect_equal(t$output$propagule, rep(c(0.1, 10, 10), 2))
  expect_type(t$output$tau, "integer")
  expect_equal(t$output$tau, rep(21L, 6))
  # demography: tau records per replicate, the last one deme 1's final size
  expect_equal(nrow(t$demography), 6 * 21)
  last <- subset(t$demography, generation == 20)
  expect_equal(last$size, t$output$finaldemesize_1)
  expect_true(all(t$demography$deme == 1L))
  # founders: one row per generation, from 1
  expect_equal(nrow(t$founders), 6 * 20)
  expect_equal(range(t$founders$generation), c(1L, 20L))
})

test_that("genotypes hold two copies per sampled individual and locus", {
  g <- read_tarnwick(paste0(base, "_output.txt"))$genotypes
  t <- read_tarnwick(base)$output
  sampled <- sum(t$finaldemesize_1 >= 5)  # deme 0 always supplies its 5
  expect_equal(nrow(g), (6 * 5 + sampled * 5) * 3)
  expect_setequal(unique(g$individual), 1:5)
  expect_type(g$copy1, "integer")
  # the unbiased gene diversity of each locus, averaged over loci and demes, is Het
  h <- function(x) { n <- length(x); p <- table(x) / n; n / (n - 1) * (1 - sum(p^2)) }
  one <- subset(g, allee_set == 1 & replicate == 3)
  hs <- sapply(split(one, list(one$deme, one$locus)), function(s) h(c(s$copy1, s$copy2)))
  expect_equal(mean(hs), subset(t, allee_set == 1 & replicate == 3)$Het, tolerance = 1e-5)
})

test_that("the built-in JSON reader gives the same tables as jsonlite", {
  skip_if_not_installed("jsonlite")
  old <- options(tarnwick.builtin_json = TRUE)
  on.exit(options(old))
  builtin <- read_tarnwick(base)
  options(tarnwick.builtin_json = FALSE)
  expect_identical(builtin, read_tarnwick(base))
})

test_that("files that do not fit the run record stop with the file's name", {
  dir <- tempfile("tarnwick")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  file.copy(Sys.glob(paste0(base, "_*.txt")), dir)
  copy <- file.path(dir, "small")
  expect_error(read_tarnwick(file.path(dir, "none")), "none_run.txt: No such file")
  out <- paste0(copy, "_output.txt")
  text <- readLines(out)
  writeLines(c(text, text[2]), out)
  expect_error(read_tarnwick(copy), "small_output.txt: 7 rows, but the run has 6 replicates")
  cat(paste(text, collapse = "\n"), file = out)  # no final line end: a run cut short
  expect_error(read_tarnwick(copy), "ends in the middle of a line")
})

test_that("the whole-file readers vouch for the program's files and give the plain readers' tables", {
  # The plain line-by-line readers are the oracle.
  run <- tarnwick:::tarnwick_read_run(base)
  ids <- tarnwick:::tarnwick_ids(run)
  name <- paste0(base, "_output.txt")
  quick <- tarnwick:::tarnwick_output_quick(name, run, tarnwick:::tarnwick_row_columns(run$first), ids)
  expect_false(is.null(quick))
  expect_identical(quick, tarnwick:::tarnwick_output_plain(name, run, ids))
  out <- quick$table
  for (f in list(c("_Dfile.txt", "demography"), c("_founder.txt", "founder"))) {
    lengths <- tarnwick:::tarnwick_line_lengths(run$first, f[2], out$tau)
    fast <- tarnwick:::tarnwick_long_quick(paste0(base, f[1]), nrow(out), lengths)
    expect_false(is.null(fast))
    expect_identical(fast, tarnwick:::tarnwick_long(paste0(base, f[1]),
                     tarnwick:::tarnwick_lines(paste0(base, f[1])), nrow(out), "value", lengths))
  }
})
