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

# The readers the quick paths can use here: scan always, fread with data.table.
quick_readers <- function() c("scan", if (requireNamespace("data.table", quietly = TRUE)) "fread")

test_that("whole-number files: each quick reader gives the line reader's values or steps aside", {
  # (name, text, values per line, whether fread's path must take it)
  cases <- list(
    list("plain", "1 2 3 \n-4 0 6 \n", c(3, 3), TRUE),
    list("trailing blanks stripped", "1 2 3\n4 5 6\n", c(3, 3), TRUE),
    list("lines of their own lengths", "1 \n2 3 \n4 5 6 \n", 1:3, FALSE),
    list("the longest line first", "1 2 3 \n4 \n5 6 \n", c(3, 1, 2), FALSE),
    list("leading zeros, minus zero", "007 -0 \n", 2, TRUE),
    list("the largest R integers", "2147483647 -2147483647 \n", 2, TRUE),
    list("two blanks", "1  2 \n3 4 \n", c(2, 2), FALSE),
    list("a leading blank", " 1 2 \n3 4 \n", c(2, 2), FALSE),
    list("an empty line", "1 2 \n\n3 4 \n", c(2, 0, 2), FALSE),
    list("an empty line for a full one", "1 2 \n\n3 4 \n", c(2, 2, 2), FALSE),
    list("an empty first line", "\n1 2 \n3 4 \n", c(2, 2, 2), FALSE),
    list("an empty last line", "1 2 \n3 4 \n\n", c(2, 2, 2), FALSE),
    list("beyond R integers", "2147483648 1 \n3 4 \n", c(2, 2), FALSE),
    list("a plus", "+1 2 \n", 2, FALSE),
    list("a fraction", "1 2.5 \n", 2, FALSE),
    list("a lone minus", "1 - \n", 2, FALSE),
    list("a letter", "1 2a \n", 2, FALSE),
    list("CR LF line ends", "1 2\r\n3 4\r\n", c(2, 2), FALSE),
    list("a line too many", "1 2 \n3 4 \n5 6 \n", c(2, 2), FALSE),
    list("a first line too long", "1 2 3 \n4 5 \n6 7 \n", c(2, 2, 2), FALSE),
    list("a line too short", "1 2 \n3 \n", c(2, 2), FALSE),
    list("no final line end", "1 2 \n3 4", c(2, 2), FALSE))
  f <- tempfile()
  on.exit(unlink(f))
  for (case in cases) {
    writeBin(charToRaw(case[[2]]), f)
    n <- length(case[[3]])
    plain <- tryCatch(tarnwick:::tarnwick_long(f, tarnwick:::tarnwick_lines(f), n, "value", case[[3]]),
                      error = function(e) NULL)
    for (reader in quick_readers()) {
      quick <- tarnwick:::tarnwick_long_quick(f, n, case[[3]], reader)
      if (is.null(plain)) expect_null(quick, label = paste(case[[1]], reader))
      else if (!is.null(quick)) expect_identical(quick, plain, label = paste(case[[1]], reader))
    }
    if (case[[4]] && "fread" %in% quick_readers())
      expect_identical(tarnwick:::tarnwick_long_fread(f, n, case[[3]]), plain, label = case[[1]])
  }
})

test_that("the output's decimals are R's own to the last bit, whichever reader splits the file", {
  # data.table's decimal parser rounds some values otherwise (0.700544 among
  # them): 2,000 rows of values in every form the program writes, and others
  run <- tarnwick:::tarnwick_read_run(base)
  run$parts[[1]]$replicates <- 1000L
  run$first <- run$parts[[1]]
  ids <- tarnwick:::tarnwick_ids(run)
  rc <- tarnwick:::tarnwick_row_columns(run$first)
  columns <- c(rc$forward, rc$stats, rc$founder)
  whole <- grep("^(finaldemesize_|lastzero_|tau$|numberoftries$)", columns)
  set.seed(30)
  n <- nrow(ids) * (length(columns) - length(whole))
  x <- 10^runif(n, -300, 300) * sample(c(-1, 1), n, TRUE)
  tokens <- sprintf(sample(c("%g", "%g", "%.17g", "%.9g", "%.3e"), n, TRUE), x)
  special <- c("0.700544", "-0.0072884", "9.86874972e-06", "864.889837", "1.11022e-15", "0", "-0",
               "1", "nan", "-nan", "inf", "-inf", "1e+300", "4.94066e-324", ".5", "5.")
  tokens[sample(n, 4000)] <- sample(special, 4000, TRUE)
  values <- matrix("", nrow(ids), length(columns))
  values[, whole] <- as.character(sample(0:100000, nrow(ids) * length(whole), TRUE))
  values[, -whole] <- tokens
  dir <- tempfile("tarnwick")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  name <- file.path(dir, "many_output.txt")
  writeLines(c(paste0(paste(run$first$columns, collapse = " "), " "),
               paste0(apply(values, 1, paste, collapse = " "), " ")), name)
  plain <- tarnwick:::tarnwick_output_plain(name, run, ids)
  for (reader in quick_readers()) {
    quick <- tarnwick:::tarnwick_output_quick(name, run, rc, ids, reader)
    expect_false(is.null(quick))
    expect_identical(quick, plain, label = reader)
    expect_true(identical(quick, plain, num.eq = FALSE), label = reader)  # bit for bit
  }
  if ("fread" %in% quick_readers())
    expect_false(is.null(tarnwick:::tarnwick_output_fread(name, run, rc, ids)))
})

test_that("edited output files: each quick reader gives the line reader's table or steps aside", {
  run <- tarnwick:::tarnwick_read_run(base)
  ids <- tarnwick:::tarnwick_ids(run)
  rc <- tarnwick:::tarnwick_row_columns(run$first)
  lines <- readLines(paste0(base, "_output.txt"))
  header <- strsplit(lines[1], " ")[[1]]
  cell <- function(column, value) function(l) {
    t <- strsplit(l[2], " ")[[1]]
    t[match(column, header)] <- value
    c(l[1], paste0(paste(t, collapse = " "), " "), l[-(1:2)])
  }
  # (name, edit of the lines, whether fread's path must take it)
  cases <- list(
    list("as written", identity, TRUE),
    list("trailing blanks stripped", function(l) sub(" $", "", l), TRUE),
    list("minus zero", cell("Het", "-0"), TRUE),
    list("inf", cell("FST", "-inf"), TRUE),
    list("a plus before a decimal", cell("Het", "+0.5"), FALSE),
    list("an exponent without digits", cell("Het", "5e"), FALSE),
    list("+nan", cell("Het", "+nan"), FALSE),
    list("NA", cell("Het", "NA"), FALSE),
    list("NaN", cell("Het", "NaN"), FALSE),
    list("Inf", cell("Het", "Inf"), FALSE),
    list("hex", cell("FST", "0x1A"), FALSE),
    list("a capital E", cell("Het", "1E5"), FALSE),
    list("a tab", cell("Het", "\t0.5"), FALSE),
    list("a plus in a whole number", cell("tau", "+21"), FALSE),
    list("an exponent in a whole number", cell("tau", "2e1"), FALSE),
    list("nan in a whole number", cell("tau", "nan"), FALSE),
    list("two blanks", function(l) sub(" ", "  ", l), FALSE),
    list("a leading blank", function(l) c(l[1], paste0(" ", l[-1])), FALSE),
    list("a value too many", function(l) c(l[1], paste0(l[-1], "1 ")), FALSE),
    list("a row cut short", function(l) c(l[1], sub("[^ ]+ $", "", l[-1])), FALSE),
    list("a row too many", function(l) c(l, l[2]), FALSE),
    list("an empty line", function(l) c(l[1:2], "", l[-(1:2)]), FALSE))
  f <- tempfile()
  on.exit(unlink(f))
  for (case in cases) {
    writeBin(charToRaw(paste0(paste(case[[2]](lines), collapse = "\n"), "\n")), f)
    plain <- tryCatch(tarnwick:::tarnwick_output_plain(f, run, ids), error = function(e) NULL)
    for (reader in quick_readers()) {
      quick <- tarnwick:::tarnwick_output_quick(f, run, rc, ids, reader)
      if (is.null(plain)) expect_null(quick, label = paste(case[[1]], reader))
      else if (!is.null(quick)) expect_true(identical(quick, plain, num.eq = FALSE), label = paste(case[[1]], reader))
    }
    if (case[[3]] && "fread" %in% quick_readers())
      expect_true(identical(tarnwick:::tarnwick_output_fread(f, run, rc, ids), plain, num.eq = FALSE),
                  label = case[[1]])
  }
})

test_that("the genotype file read whole gives the line reader's table", {
  run <- tarnwick:::tarnwick_read_run(base)
  o <- tarnwick:::tarnwick_output(base, run)
  name <- paste0(base, "_Gfile.txt")
  rows <- which(o$analysed)
  empty <- read_tarnwick(base)$genotypes[0, ]
  plain <- tarnwick:::tarnwick_genotypes_plain(name, run$first, o$table, rows, empty)
  for (reader in quick_readers()) {
    quick <- tarnwick:::tarnwick_genotypes_quick(name, run$first, o$table, rows, reader)
    expect_false(is.null(quick))
    expect_identical(quick, plain, label = reader)
  }
  # a state with a fraction goes to the line reader, which names it
  f <- tempfile()
  on.exit(unlink(f))
  lines <- readLines(name)
  writeLines(c(sub("^[^ ]+", "3.5", lines[1]), lines[-1]), f)
  for (reader in quick_readers())
    expect_null(tarnwick:::tarnwick_genotypes_quick(f, run$first, o$table, rows, reader))
  expect_error(tarnwick:::tarnwick_genotypes_plain(f, run$first, o$table, rows, empty),
               "line 1: allele state '3.5' is not a whole number")
})

test_that("a fault of the output file is told before one of the demography file", {
  # 1.5.2 passes every byte check, so the output's decimals are being read
  # (in the background where R forks) when the demography file's fault shows
  dir <- tempfile("tarnwick")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  file.copy(Sys.glob(paste0(base, "_*.txt")), dir)
  copy <- file.path(dir, "small")
  out <- readLines(paste0(copy, "_output.txt"))
  out[2] <- sub("^([^ ]+ [^ ]+ [^ ]+ [^ ]+ [^ ]+ [^ ]+ )[^ ]+", "\\11.5.2", out[2])
  writeLines(out, paste0(copy, "_output.txt"))
  dfile <- readLines(paste0(copy, "_Dfile.txt"))
  writeLines(c(dfile, dfile[1]), paste0(copy, "_Dfile.txt"))
  for (reader in quick_readers()) for (fork in c(TRUE, FALSE)) {
    old <- options(tarnwick.reader = reader, tarnwick.fork = fork)
    expect_error(read_tarnwick(copy), "small_output.txt, line 2: '1.5.2' is not a number", fixed = TRUE)
    options(old)
  }
})

test_that("the output's decimals read in this process give the forked reader's tables", {
  forked <- read_tarnwick(base)
  old <- options(tarnwick.fork = FALSE)
  on.exit(options(old))
  expect_true(identical(read_tarnwick(base), forked, num.eq = FALSE))
})
