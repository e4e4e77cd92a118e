# Tarnwick's result files as R data frames: the code of the R package in R/
# (R CMD INSTALL R, then library(tarnwick)), and a file that can still be
# sourced on its own where nothing can be installed:
#
#   source("R/R/tarnwick.R")
#   t <- read_tarnwick("results/test")   # list(output, demography, founders, genotypes)
#
# Base R only (jsonlite is used when it is installed, else a small reader of
# its own, also with options(tarnwick.builtin_json = TRUE); data.table's fread
# reads the whole-number files when it is installed, else base R's scan, also
# with options(tarnwick.reader = "scan")); read_tarnwick(base, data.table = TRUE)
# returns data.tables when the data.table package is installed. The tables, their columns and types are
# those of the Python package python/tarnwick (README, "Using the results"):
# ids come from the row order of the files, Allee set after Allee set and
# replicate after replicate (a merged chunked run: the chunks in order); the
# settings come from the run record, which holds them as
# "Tarnwick --check --json" writes them.

tarnwick_settings_line <- "settings (as Tarnwick --check --json writes them):"

tarnwick_stop <- function(...) stop(paste0(...), call. = FALSE)

# The lines of a file; a file that does not end in a line end did not finish, and
# a carriage return before a line end means it was converted after the run (the
# program writes LF ends only), which would shift every last value of a row.
tarnwick_lines <- function(name, required = TRUE, what = "") {
  if (!file.exists(name)) {
    if (!required) return(character(0))
    tarnwick_stop("cannot read ", what, name, ": No such file or directory")
  }
  size <- file.size(name)
  if (size == 0) return(character(0))
  text <- readChar(name, size, useBytes = TRUE)
  # A run record's free text (the parameter file's comments) may not be UTF-8.
  if (!validUTF8(text)) text <- iconv(text, "UTF-8", "UTF-8", sub = "\uFFFD")
  if (!endsWith(text, "\n"))
    tarnwick_stop(name, " ends in the middle of a line: the run did not finish")
  lines <- strsplit(text, "\n", fixed = TRUE)[[1]]
  # strsplit drops the piece after the last line end only; a final empty line stays
  n_ends <- nchar(gsub("[^\n]", "", text))
  if (length(lines) < n_ends) lines <- c(lines, rep("", n_ends - length(lines)))
  cr <- grep("\r", lines, fixed = TRUE)
  if (length(cr))
    tarnwick_stop(name, ", line ", cr[1], ": a carriage return (CR LF line ends): the file was ",
                  "changed after the run; give it back its LF line ends (dos2unix)")
  lines
}

# A value as the program writes it: a decimal number, nan, -nan or inf. Anything
# else (a letter, a comma, 0x1A, 1_000) is a hand edit and is refused rather than
# guessed at; as.numeric alone would read hex and blanks.
tarnwick_number_re <- "^(?:[-+]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][-+]?[0-9]+)?|-?nan|[-+]?inf)$"
tarnwick_whole_re <- "^-?[0-9]+$"

tarnwick_numbers <- function(tokens, name, line) {
  bad <- !grepl(tarnwick_number_re, tokens, perl = TRUE)
  if (any(bad)) tarnwick_stop(name, ", line ", line, ": '", tokens[bad][1], "' is not a number")
  v <- suppressWarnings(as.numeric(tokens))
  v[is.na(v)] <- NaN
  v
}

tarnwick_check_whole <- function(tokens, name, line, what) {
  bad <- !grepl(tarnwick_whole_re, tokens, perl = TRUE)
  if (any(bad)) tarnwick_stop(name, ", line ", line, ": ", what, " '", tokens[bad][1], "' is not a whole number")
}

# A minimal JSON reader for the program's own output: objects become named
# lists, arrays lists, null NULL.
tarnwick_json <- function(text) {
  if (!isTRUE(getOption("tarnwick.builtin_json")) && requireNamespace("jsonlite", quietly = TRUE))
    return(jsonlite::fromJSON(text, simplifyVector = FALSE))
  tarnwick_json_builtin(text)
}

# (its own function: a sourced file's functions are compiled at their first
# call, and this one is not called where jsonlite is installed)
tarnwick_json_builtin <- function(text) {
  chars <- strsplit(text, "")[[1]]
  at <- 1L
  blank <- function() while (at <= length(chars) && chars[at] %in% c(" ", "\n", "\t", "\r")) at <<- at + 1L
  value <- function() {
    blank()
    ch <- chars[at]
    if (ch == "{") {
      at <<- at + 1L
      out <- list()
      blank()
      if (chars[at] == "}") { at <<- at + 1L; return(out) }
      repeat {
        blank(); key <- value(); blank()
        at <<- at + 1L  # the colon
        v <- value()
        out[key] <- list(v)
        blank()
        ch <- chars[at]; at <<- at + 1L
        if (ch == "}") return(out)
      }
    } else if (ch == "[") {
      at <<- at + 1L
      out <- list()
      blank()
      if (chars[at] == "]") { at <<- at + 1L; return(out) }
      repeat {
        out[length(out) + 1L] <- list(value())
        blank()
        ch <- chars[at]; at <<- at + 1L
        if (ch == "]") return(out)
      }
    } else if (ch == "\"") {
      at <<- at + 1L
      start <- at
      while (chars[at] != "\"") at <<- at + if (chars[at] == "\\") 2L else 1L
      s <- paste(chars[start:(at - 1L)][start <= at - 1L], collapse = "")
      at <<- at + 1L
      if (start > at - 2L) s <- ""
      return(gsub("\\\\(.)", "\\1", s))
    } else {
      start <- at
      while (at <= length(chars) && !(chars[at] %in% c(",", "}", "]", " ", "\n"))) at <<- at + 1L
      word <- paste(chars[start:(at - 1L)], collapse = "")
      if (word == "true") return(TRUE)
      if (word == "false") return(FALSE)
      if (word == "null") return(NULL)
      return(as.numeric(word))
    }
  }
  value()
}

tarnwick_part <- function(lines, where) {
  start <- match(tarnwick_settings_line, lines)
  if (is.na(start))
    tarnwick_stop(where, " holds no settings: it was written by a Tarnwick older than the ",
                  "loaders; run the parameter file again")
  end <- if (start < length(lines)) start + match("}", lines[(start + 1):length(lines)]) else NA
  if (is.na(end)) tarnwick_stop(where, ": its settings are cut short: the record is not whole")
  status <- grep("^exit status: ", lines, value = TRUE)
  if (length(status) == 0) tarnwick_stop(where, " has no exit status line: it is not a whole run record")
  d <- tarnwick_json(paste(lines[(start + 1):end], collapse = "\n"))
  if (!identical(d$format, "tarnwick-check 1"))
    tarnwick_stop(where, ": settings in the format ", d$format, ", not tarnwick-check 1")
  values <- list()
  for (s in d$settings) values[s$key] <- list(s$value)
  num <- function(x) as.numeric(unlist(x))
  list(demes = as.integer(values$demes),
       sample_sizes = as.integer(unlist(values$sample_sizes)),
       loci = as.integer(unlist(values$loci)),
       model = values$mutation_model,
       propagules = num(values$propagules),
       allee_sets = as.integer(d$derived$allee_sets),
       replicates = as.integer(d$derived$replicates_per_set),
       conditioned = isTRUE(d$derived$conditioned),
       columns = unlist(d$files$output$columns),
       files = d$files, where = where, status = sub("^exit status: ", "", status[1]),
       recombination = lapply(seq_along(unlist(values$loci)) - 1L, function(c)
         num(values[[paste0("recombination_rates_", c)]])))
}

# A run whose exit status is not 0 is refused unless allow_stopped.
tarnwick_read_run <- function(base, allow_stopped = FALSE) {
  name <- paste0(base, "_run.txt")
  lines <- tarnwick_lines(name, what = "the run record ")
  if (length(lines) == 0) tarnwick_stop(name, " is empty")
  demography_all <- FALSE
  if (lines[1] == "Tarnwick run record") {
    parts <- list(tarnwick_part(lines, name))
    merged <- FALSE
    # --demography-all: files of that name left by an earlier run are not this run's
    demography_all <- any(startsWith(lines, "demography of every colonised deme:"))
  } else if (lines[1] == "Tarnwick chunked run record") {
    starts <- grep("^=== chunk ", lines)
    if (length(starts) == 0) tarnwick_stop(name, ": a chunked run record without chunks")
    ends <- c(starts[-1] - 1L, length(lines))
    parts <- lapply(seq_along(starts), function(k)
      tarnwick_part(lines[(starts[k] + 1):ends[k]], paste0(name, " (", lines[starts[k]], ")")))
    merged <- TRUE
  } else {
    tarnwick_stop(name, " is not a Tarnwick run record (its first line is '", substr(lines[1], 1, 60), "')")
  }
  for (p in parts) if (p$status != "0" && !allow_stopped)
    tarnwick_stop(p$where, ": exit status ", p$status, ": ",
                  if (p$status == "(running)") "the run is still going or was killed" else "the run did not finish",
                  "; load it with allow_stopped to read the replicates it wrote")
  list(parts = parts, merged = merged, first = parts[[1]], demography_all = demography_all,
       finished = all(vapply(parts, function(p) p$status == "0", TRUE)))
}

# (allee_set, replicate, propagule) of every row in file order, numbers from 1.
tarnwick_ids <- function(run) {
  sets <- integer(0); reps <- integer(0); props <- numeric(0)
  for (a in seq_len(run$first$allee_sets)) {
    offset <- 0L
    for (p in run$parts) {
      i <- seq_len(p$replicates)
      sets <- c(sets, rep(a, length(i)))
      reps <- c(reps, offset + i)
      props <- c(props, p$propagules[pmin(i, length(p$propagules))])
      offset <- offset + p$replicates
    }
  }
  data.frame(allee_set = as.integer(sets), replicate = as.integer(reps), propagule = props)
}

# Model j writes m, i and j back to back (m110 may be cell (1, 10) or (11, 0));
# the tables name the cells m_i_j and v_i_j.
tarnwick_row_columns <- function(p) {
  D <- p$demes
  cols <- p$columns
  forward <- cols[seq_len(2 * D + 5)]
  founder <- cols[(length(cols) - 2 * D + 1):length(cols)]
  stats <- cols[(2 * D + 6):(length(cols) - 2 * D)]
  if (p$model == "j") {
    g <- expand.grid(letter = c("m", "v"), j = seq_len(2 * p$sample_sizes[2] + 1) - 1L,
                     i = seq_len(2 * p$sample_sizes[1] + 1) - 1L, stringsAsFactors = FALSE)
    stats <- paste(g$letter, g$i, g$j, sep = "_")
  }
  list(forward = forward, stats = stats, founder = founder)
}

tarnwick_tokens <- function(line) {
  t <- strsplit(line, " ", fixed = TRUE)[[1]]
  t[t != ""]
}

# The bytes of a result file as one string, when it ends in a line end and has
# no carriage return; else NULL (the plain reader then names the fault).
tarnwick_text <- function(name) {
  size <- file.size(name)
  if (is.na(size) || size == 0) return(NULL)
  text <- readChar(name, size, useBytes = TRUE)
  if (!endsWith(text, "\n") || grepl("\r", text, fixed = TRUE)) return(NULL)
  text
}

# The whole-file reader of the quick paths: data.table's fread (C, threads) where
# it is installed, else base R's scan alone; options(tarnwick.reader = "scan")
# keeps to scan. fread reads only whole numbers: its decimal parser rounds some
# values other than R's own (0.195368; 325 of 2.3 million in a run of 10^5
# replicates), so decimals always go through scan.
tarnwick_reader <- function() {
  r <- getOption("tarnwick.reader")
  if (!is.null(r)) return(r)
  if (requireNamespace("data.table", quietly = TRUE)) "fread" else "scan"
}

# A result file's bytes and where its lines end; NULL when it is empty, lacks
# its final line end or (unless the caller checks every byte itself) holds a
# CR or NUL (the plain reader names the fault).
tarnwick_raw <- function(name, guard = TRUE) {
  size <- file.size(name)
  if (is.na(size) || size == 0) return(NULL)
  bytes <- readBin(name, "raw", size)
  if (bytes[size] != as.raw(10L) || (guard && tarnwick_holds(bytes, list(as.raw(13L), as.raw(0L)))))
    return(NULL)
  list(bytes = bytes, ends = grepRaw(as.raw(10L), bytes, fixed = TRUE, all = TRUE))
}

tarnwick_holds <- function(bytes, pieces) {
  for (p in pieces) if (length(grepRaw(p, bytes, fixed = TRUE))) return(TRUE)
  FALSE
}

# fread of blank-separated fields without header, quotes or NA strings; NULL on
# any warning (a short line, a column it gave up on) or error. Warnings are
# muffled rather than caught so that fread finishes and cleans up.
tarnwick_fread <- function(name, skip = 0L, drop = NULL) {
  warned <- FALSE
  t <- tryCatch(withCallingHandlers(
    data.table::fread(name, sep = " ", header = FALSE, skip = skip, quote = "", na.strings = NULL,
                      drop = drop, blank.lines.skip = FALSE, strip.white = FALSE,
                      integer64 = "double", showProgress = FALSE, data.table = FALSE),
    warning = function(w) { warned <<- TRUE; invokeRestart("muffleWarning") }),
    error = function(e) NULL)
  if (warned) NULL else t
}

# The output table read whole: NULL wherever the file holds anything the quick
# paths cannot vouch for (a byte no value has, two blanks, a short row with
# statistics, ...); the plain reader then gives the same table or the message
# of the line.
tarnwick_output_quick <- function(name, run, rc, ids, reader = tarnwick_reader()) {
  if (reader == "fread") {
    quick <- tarnwick_output_fread(name, run, rc, ids)
    if (!is.null(quick)) return(quick)
  }
  tarnwick_output_scan(name, run, rc, ids)
}

# A file whose rows all hold every column: fread reads the whole-number columns
# (integers only where each value is one: a sign, digits) and proves every row
# has the header's number of values; scan reads the decimals in one pass with
# R's own number reader, as the plain reader does. That reader also takes
# "5e", "+nan", "NA", hex and a leading tab, which the program never writes:
# only the bytes of its numbers pass, a plus only after an e, and after an e
# a digit or a sign and a digit. later: scan in a forked process and return
# the ids and whole-number columns with finish(), which gives the result (NULL
# if scan failed).
tarnwick_output_fread <- function(name, run, rc, ids, later = FALSE) {
  raw <- tarnwick_raw(name, guard = FALSE)
  if (is.null(raw)) return(NULL)
  b <- raw$bytes
  nl <- raw$ends[1]
  p <- run$first
  if (!identical(tarnwick_tokens(rawToChar(b[seq_len(nl - 1L)])), p$columns)) return(NULL)
  # after the header only the bytes of numbers (with the program's lower-case
  # e), nan and inf; a NUL would cut the text short
  text <- suppressWarnings(readChar(name, length(b), useBytes = TRUE))
  if (nchar(text, type = "bytes") != length(b) ||
      !grepl("\\A[^\n]*+\n[-+0-9.enaif \n]*+\\z", text, perl = TRUE, useBytes = TRUE)) return(NULL)
  rm(text)
  if (tarnwick_holds(b, c("  ", "\n ", "\n\n"))) return(NULL)
  at <- grepRaw("+", b, fixed = TRUE, all = TRUE)  # a plus only after an e
  if (!all(b[at - 1L] == as.raw(101L))) return(NULL)
  at <- grepRaw("e", b, offset = nl, fixed = TRUE, all = TRUE)
  if (length(at)) {
    after <- b[at + 1L]
    sign <- after %in% charToRaw("+-")
    digit <- function(x) x >= as.raw(48L) & x <= as.raw(57L)
    if (!all(digit(after) | sign) || !all(digit(b[at[sign] + 2L]))) return(NULL)
  }
  rows <- length(raw$ends) - 1L
  rm(b, raw)
  columns <- c(rc$forward, rc$stats, rc$founder)
  nf <- length(rc$forward)
  if (rows == 0L || rows > nrow(ids) || (run$finished && rows != nrow(ids))) return(NULL)
  whole <- grep("^(finaldemesize_|lastzero_|tau$|numberoftries$)", rc$forward)
  decimal <- setdiff(seq_along(columns), whole)
  # fread drops the decimals; it refuses a row of another length and any
  # column past the header's would remain
  w <- tarnwick_fread(name, skip = 1L, drop = decimal)
  if (is.null(w) || nrow(w) != rows || ncol(w) != length(whole) ||
      !all(vapply(w, function(x) is.integer(x) && !anyNA(x), TRUE))) return(NULL)
  first <- if (rows == nrow(ids)) as.list(ids) else lapply(ids, `[`, seq_len(rows))
  what <- rep(list(0), length(columns))
  what[whole] <- list(NULL)
  decimals <- function()
    tryCatch(scan(name, what = c(what, list(NULL)), sep = " ", skip = 1L, nmax = rows,
                  fill = TRUE, quote = "", comment.char = "", na.strings = c("nan", "-nan"),
                  multi.line = FALSE, blank.lines.skip = FALSE, quiet = TRUE),
             error = function(e) NULL, warning = function(w) NULL)
  finish <- function(r) {
    if (is.null(r) || length(r[[decimal[1]]]) != rows) return(NULL)
    r <- r[seq_along(columns)]
    r[whole] <- unname(as.list(w))
    analysed <- logical(rows)
    for (j in decimal) {
      if (anyNA(r[[j]])) r[[j]][is.na(r[[j]])] <- NaN
      if (j > nf) analysed <- analysed | !is.nan(r[[j]])
    }
    names(r) <- columns
    list(table = tarnwick_frame(c(first, r)), analysed = analysed)
  }
  if (!later) return(finish(decimals()))
  # the rows' ids and whole numbers now, the rest when finish() is called
  result <- tarnwick_background(decimals)
  c(first, setNames(as.list(w), rc$forward[whole]), list(finish = function() finish(result())))
}

# f() in a forked process where R can fork, so that the caller reads other
# files meanwhile; the function returned gives f's value (NULL if the process
# failed). options(tarnwick.fork = FALSE) keeps it in this process, for front
# ends where forking is unsafe (a GUI's event loop, threads of its own).
tarnwick_background <- function(f) {
  if (.Platform$OS.type != "unix" || !isTRUE(getOption("tarnwick.fork", TRUE))) {
    value <- f()
    return(function() value)
  }
  job <- tryCatch(parallel::mcparallel(f(), silent = TRUE), error = function(e) NULL)
  if (is.null(job)) {  # no process to be had
    value <- f()
    return(function() value)
  }
  function() {
    value <- parallel::mccollect(job)[[1]]
    if (inherits(value, "try-error")) NULL else value
  }
}

# The scan path: any layout the plain reader takes without a message, rows
# without a sample cut after the statistics too.
tarnwick_output_scan <- function(name, run, rc, ids) {
  text <- tarnwick_text(name)
  if (is.null(text)) return(NULL)
  nl <- regexpr("\n", text, fixed = TRUE, useBytes = TRUE)
  p <- run$first
  if (!identical(tarnwick_tokens(substr(text, 1L, nl - 1L)), p$columns)) return(NULL)
  body <- substr(text, nl + 1L, nchar(text, type = "bytes"))
  rm(text)
  if (grepl("[^-0-9.eE+naif \n]", body, perl = TRUE, useBytes = TRUE) ||
      grepl("[eE](?![-+]?[0-9])", body, perl = TRUE, useBytes = TRUE) ||
      startsWith(body, " ") || startsWith(body, "\n")) return(NULL)
  if (grepl("  |\n |\n\n|\\+nan", body, perl = TRUE, useBytes = TRUE)) return(NULL)
  rm(body)
  columns <- c(rc$forward, rc$stats, rc$founder)
  nf <- length(rc$forward)
  unsampled <- nf + length(rc$stats)
  # values per row (one blank between values, so a trailing one adds none)
  counts <- count.fields(name, sep = "", quote = "", comment.char = "", skip = 1L,
                         blank.lines.skip = FALSE)
  rows <- length(counts)
  if (rows > nrow(ids) || (run$finished && rows != nrow(ids))) return(NULL)
  if (!all(counts == length(columns) | counts == unsampled)) return(NULL)
  whole <- grep("^(finaldemesize_|lastzero_|tau$|numberoftries$)", rc$forward)
  what <- rep(list(0), length(columns))
  what[whole] <- list("")
  r <- tryCatch(scan(name, what = c(what, list(NULL)), sep = " ", skip = 1L, nmax = rows,
                     fill = TRUE, quote = "", comment.char = "", na.strings = c("nan", "-nan"),
                     multi.line = FALSE, blank.lines.skip = FALSE, quiet = TRUE),
                error = function(e) NULL, warning = function(w) NULL)
  if (is.null(r) || length(r[[1]]) != rows) return(NULL)
  r <- r[seq_along(columns)]
  for (j in whole) {
    if (!all(grepl(tarnwick_whole_re, r[[j]], perl = TRUE))) return(NULL)
    r[[j]] <- tarnwick_whole(r[[j]])
  }
  analysed <- logical(rows)
  for (j in setdiff(seq_along(columns), whole)) {
    v <- r[[j]]
    v[is.na(v)] <- NaN
    r[[j]] <- v
    if (j > nf) analysed <- analysed | !is.nan(v)
  }
  if (any(analysed & counts != length(columns))) return(NULL)
  names(r) <- columns
  table <- structure(r, class = "data.frame", row.names = .set_row_names(rows))
  table <- cbind(ids[seq_len(rows), , drop = FALSE], table)
  rownames(table) <- NULL
  list(table = table, analysed = analysed)
}

tarnwick_output <- function(base, run) {
  name <- paste0(base, "_output.txt")
  ids <- tarnwick_ids(run)
  quick <- tarnwick_output_quick(name, run, tarnwick_row_columns(run$first), ids)
  if (!is.null(quick)) return(quick)
  tarnwick_output_plain(name, run, ids)
}

# The output's ids and whole-number columns (tau: the demography's lengths) as
# soon as they are read, with finish() for the whole result: its decimals are
# read meanwhile where they can be.
tarnwick_output_begin <- function(base, run) {
  name <- paste0(base, "_output.txt")
  ids <- tarnwick_ids(run)
  rc <- tarnwick_row_columns(run$first)
  rest <- function() tarnwick_compiled(function() {
    quick <- tarnwick_output_scan(name, run, rc, ids)
    if (is.null(quick)) tarnwick_output_plain(name, run, ids) else quick
  })
  if (tarnwick_reader() == "fread") {
    begun <- tarnwick_output_fread(name, run, rc, ids, later = TRUE)
    if (!is.null(begun)) {
      finish <- begun$finish
      begun$finish <- function() {
        quick <- finish()
        if (is.null(quick)) rest() else quick
      }
      return(begun)
    }
  }
  o <- rest()
  c(as.list(o$table), list(finish = function() o))
}

tarnwick_output_plain <- function(name, run, ids) {
  lines <- tarnwick_lines(name)
  if (length(lines) == 0) tarnwick_stop(name, " is empty: the run wrote no header")
  p <- run$first
  if (!identical(tarnwick_tokens(lines[1]), p$columns))
    tarnwick_stop(name, ": its header is not the one the run record describes")
  rc <- tarnwick_row_columns(p)
  columns <- c(rc$forward, rc$stats, rc$founder)
  # A replicate without a sample has nan in every column after the forward ones (the
  # founder columns too): told by those values, not by the missing trailing blank. A
  # row that stops after the statistics columns is read the same way.
  nf <- length(rc$forward)
  unsampled <- nf + length(rc$stats)
  rows <- lines[-1]
  if (length(rows) > nrow(ids) || (run$finished && length(rows) != nrow(ids)))
    tarnwick_stop(name, ": ", length(rows), " rows, but the run has ", nrow(ids), " replicates")
  values <- matrix(NaN, nrow = length(rows), ncol = length(columns))
  analysed <- logical(length(rows))
  whole <- grep("^(finaldemesize_|lastzero_|tau$|numberoftries$)", rc$forward)
  for (k in seq_along(rows)) {
    tokens <- strsplit(rows[k], " ", fixed = TRUE)[[1]]
    if (any(tokens == "") || grepl("\t", rows[k], fixed = TRUE))
      tarnwick_stop(name, ", line ", k + 1, ": values not separated by one blank each")
    v <- tarnwick_numbers(tokens, name, k + 1)
    analysed[k] <- !all(is.nan(v[-seq_len(nf)]))
    if (length(tokens) != length(columns) && (analysed[k] || length(tokens) != unsampled))
      tarnwick_stop(name, ", line ", k + 1, ": ", length(tokens), " values, expected ", length(columns))
    for (j in whole)
      if (!grepl(tarnwick_whole_re, tokens[j], perl = TRUE))
        tarnwick_stop(name, ", line ", k + 1, ": ", rc$forward[j], " '", tokens[j], "' is not a whole number")
    values[k, seq_along(v)] <- v
  }
  table <- as.data.frame(values, stringsAsFactors = FALSE)
  names(table) <- columns
  for (j in whole) table[[rc$forward[j]]] <- tarnwick_whole(table[[rc$forward[j]]])
  table <- cbind(ids[seq_along(rows), , drop = FALSE], table)
  rownames(table) <- NULL
  list(table = table, analysed = analysed)
}

# Whole numbers as R integers while they fit; beyond R's 32-bit integers
# (64-bit allele states, tau, lastzero) as doubles, exact up to 2^53.
tarnwick_whole <- function(x) {
  v <- suppressWarnings(as.numeric(x))
  if (all(is.na(v) | abs(v) <= .Machine$integer.max)) as.integer(v) else v
}

# Per-replicate lines of whole numbers: their values and their lengths. Line k
# must hold lengths[k] values.
# What tarnwick_long gives for a file, read whole; NULL where the quick paths
# cannot vouch for the file.
tarnwick_long_quick <- function(name, n, lengths, reader = tarnwick_reader()) {
  if (reader == "fread") {
    quick <- tarnwick_long_fread(name, n, lengths)
    if (!is.null(quick)) return(quick)
  }
  tarnwick_long_scan(name, n, lengths)
}

# Lines of one length (the record's values_per_line): fread takes digits with
# a leading sign as an R integer only (a plus is refused here); anything else
# (a letter, a lone minus, a value beyond R's integers) makes its column
# another type. It also skips lines it cannot fit and empty ones, hence the
# count of line ends. Lines of their own lengths (fread guesses their layout
# from the first ones) go to scan.
tarnwick_long_fread <- function(name, n, lengths) {
  width <- if (n > 0) lengths[1] else 0L
  if (width == 0 || any(lengths != width)) return(NULL)
  raw <- tarnwick_raw(name)
  if (is.null(raw) || length(raw$ends) != n || tarnwick_holds(raw$bytes, "+")) return(NULL)
  rm(raw)
  t <- tarnwick_fread(name)
  if (is.null(t) || nrow(t) != n || ncol(t) != width ||
      !all(vapply(t, function(x) is.integer(x) && !anyNA(x), TRUE))) return(NULL)
  m <- do.call(rbind, unname(as.list(t)))  # row after row
  rm(t)
  dim(m) <- NULL
  list(values = m, lengths = as.integer(lengths))
}

tarnwick_long_scan <- function(name, n, lengths) {
  text <- tarnwick_text(name)
  if (is.null(text)) return(NULL)
  if (grepl("[^-0-9 \n]", text, perl = TRUE, useBytes = TRUE)) return(NULL)
  # a minus starts a token (the file's first byte too) and a digit follows it
  if (grepl("-", text, fixed = TRUE) &&
      grepl("[^ \n]-|-[^0-9]", text, perl = TRUE, useBytes = TRUE)) return(NULL)
  rm(text)
  counts <- count.fields(name, sep = "", quote = "", comment.char = "", blank.lines.skip = FALSE)
  if (length(counts) != n || any(counts != lengths)) return(NULL)
  # as R integers; a value beyond them stops scan, and the plain reader gives doubles
  v <- tryCatch(scan(name, what = 0L, quote = "", comment.char = "", na.strings = character(0),
                     quiet = TRUE), error = function(e) NULL, warning = function(w) NULL)
  if (is.null(v) || length(v) != sum(counts) || anyNA(v)) return(NULL)
  list(values = v, lengths = counts)
}

tarnwick_long <- function(name, lines, n, what, lengths) {
  if (length(lines) != n)
    tarnwick_stop(name, ": ", length(lines), " lines for ", n, " replicates")
  tokens <- lapply(lines, tarnwick_tokens)
  for (k in seq_along(tokens)) {
    if (length(tokens[[k]]) != lengths[k])
      tarnwick_stop(name, ", line ", k, ": ", length(tokens[[k]]), " values, expected ", lengths[k])
    tarnwick_check_whole(tokens[[k]], name, k, what)
  }
  list(values = tarnwick_whole(unlist(tokens)), lengths = lengths(tokens))
}

# Values per line of the founder or demography file: the record's number where
# the run has one; else one per record (demography) or per generation run (founders).
tarnwick_line_lengths <- function(p, key, taus) {
  fixed <- p$files[[key]]$values_per_line
  if (!is.null(fixed)) return(rep(as.integer(fixed), length(taus)))
  if (key == "demography") taus else taus - 1L
}

tarnwick_written <- function(p, key) isTRUE(p$files[[key]]$written)

tarnwick_working_sizes <- function(p, finals) {
  if (p$conditioned) return(p$sample_sizes)
  ifelse(finals >= p$sample_sizes, p$sample_sizes, 0L)
}

# Where each sampled copy stands in a genotype line for the working sample
# sizes: each deme's 2n copies stand in reverse sampling order, so positions
# 2m + 1 and 2m + 2 (from 1) are copies 2 and 1 of individual n - m. Rows in
# the order of the table (deme, individual, chromosome, locus).
tarnwick_layout <- function(p, sizes) {
  deme <- integer(0); individual <- integer(0); chromosome <- integer(0); locus <- integer(0)
  first <- integer(0); second <- integer(0); at <- 0L
  for (c in seq_along(p$loci)) for (l in seq_len(p$loci[c])) for (d in seq_along(sizes)) {
    n <- sizes[d]
    if (n > 0) {
      m <- seq_len(n) - 1L
      deme <- c(deme, rep(d - 1L, n)); individual <- c(individual, n - m)
      chromosome <- c(chromosome, rep(c - 1L, n)); locus <- c(locus, rep(l - 1L, n))
      first <- c(first, at + 2L * m + 2L); second <- c(second, at + 2L * m + 1L)
    }
    at <- at + 2L * n
  }
  o <- order(deme, individual, chromosome, locus)
  list(count = at, deme = deme[o], individual = individual[o],
       chromosome = chromosome[o], locus = locus[o], first = first[o], second = second[o])
}

tarnwick_genotypes <- function(base, run, output, analysed, reader = tarnwick_reader()) {
  empty <- data.frame(allee_set = integer(0), replicate = integer(0), deme = integer(0),
                      individual = integer(0), chromosome = integer(0), locus = integer(0),
                      copy1 = integer(0), copy2 = integer(0))
  if (!tarnwick_written(run$first, "genotypes")) return(empty)
  name <- paste0(base, "_Gfile.txt")
  rows <- which(analysed)
  quick <- tarnwick_genotypes_quick(name, run$first, output, rows, reader)
  if (!is.null(quick)) return(quick)
  tarnwick_compiled(function() tarnwick_genotypes_plain(name, run$first, output, rows, empty))
}

# The genotype table from the file read whole; NULL where the quick paths
# cannot vouch for the file (model j has no table).
tarnwick_genotypes_quick <- function(name, p, output, rows, reader = tarnwick_reader()) {
  if (p$model == "j" || !file.exists(name)) return(NULL)
  # one layout per distinct set of working sample sizes
  finals <- output[rows, paste0("finaldemesize_", seq_len(p$demes) - 1L), drop = FALSE]
  sizes <- lapply(seq_len(p$demes), function(d) {
    n <- p$sample_sizes[d]
    if (p$conditioned) rep(n, length(rows)) else ifelse(finals[[d]] >= n, n, 0L)
  })
  keys <- do.call(paste, unname(sizes))
  distinct <- unique(keys)
  g <- match(keys, distinct)
  layouts <- lapply(match(distinct, keys), function(k)
    tarnwick_layout(p, unlist(lapply(sizes, `[`, k), use.names = FALSE)))
  counts <- vapply(layouts, function(L) L$count, 1L)[g]
  q <- tarnwick_long_quick(name, length(rows), counts, reader)
  if (is.null(q)) return(NULL)
  per <- vapply(layouts, function(L) length(L$deme), 1L)[g]
  field <- function(f) unlist(lapply(layouts, `[[`, f)[g], use.names = FALSE)
  at <- rep(cumsum(c(0L, counts))[seq_along(rows)], per)
  columns <- list(allee_set = rep(output$allee_set[rows], per), replicate = rep(output$replicate[rows], per),
                  deme = field("deme"), individual = field("individual"),
                  chromosome = field("chromosome"), locus = field("locus"),
                  copy1 = q$values[at + field("first")], copy2 = q$values[at + field("second")])
  as.data.frame(lapply(columns, tarnwick_whole))
}

# The genotype file line by line: the fallback of the quick path, and its oracle.
tarnwick_genotypes_plain <- function(name, p, output, rows, empty) {
  lines <- tarnwick_lines(name)
  if (length(lines) != length(rows))
    tarnwick_stop(name, ": ", length(lines), " lines for ", length(rows), " replicates with a sample")
  if (p$model == "j") return(empty)
  finals <- as.matrix(output[, paste0("finaldemesize_", seq_len(p$demes) - 1L), drop = FALSE])
  pieces <- vector("list", length(rows))
  layouts <- list()
  for (k in seq_along(rows)) {
    sizes <- tarnwick_working_sizes(p, finals[rows[k], ])
    key <- paste(sizes, collapse = " ")
    if (is.null(layouts[[key]])) layouts[[key]] <- tarnwick_layout(p, sizes)
    L <- layouts[[key]]
    tokens <- tarnwick_tokens(lines[k])
    if (length(tokens) != L$count)
      tarnwick_stop(name, ", line ", k, ": ", length(tokens), " allele states, expected ", L$count,
                    " (samples ", paste(sizes, collapse = " "), " per deme over ", sum(p$loci), " loci)")
    tarnwick_check_whole(tokens, name, k, "allele state")
    states <- tarnwick_whole(tokens)
    n <- length(L$deme)
    pieces[[k]] <- list(allee_set = rep(output$allee_set[rows[k]], n),
                        replicate = rep(output$replicate[rows[k]], n),
                        deme = L$deme, individual = L$individual,
                        chromosome = L$chromosome, locus = L$locus,
                        copy1 = states[L$first], copy2 = states[L$second])
  }
  # one data frame from the columns of all replicates at once (rbind is slow)
  as.data.frame(lapply(setNames(names(empty), names(empty)), function(column)
    tarnwick_whole(unlist(lapply(pieces, `[[`, column), use.names = FALSE))))
}

# A data frame of equal-length columns as data.frame() makes it, without its
# checks and copies of 5-million-row columns.
tarnwick_frame <- function(columns)
  structure(columns, class = "data.frame", row.names = .set_row_names(length(columns[[1]])))

# R's JIT level of read_tarnwick's caller while read_tarnwick runs (NULL
# otherwise), for the line readers.
tarnwick_state <- new.env(parent = emptyenv())

# f() with R's JIT as read_tarnwick's caller had it: the line readers loop
# over the lines of a file.
tarnwick_compiled <- function(f) {
  level <- tarnwick_state$jit
  if (is.null(level)) return(f())
  old <- compiler::enableJIT(level)
  on.exit(compiler::enableJIT(old))
  f()
}

# allow_stopped: read the replicates a run wrote although its record does not say
# it finished (exit status 0); refused otherwise.
read_tarnwick <- function(base, data.table = FALSE, allow_stopped = FALSE) {
  base <- sub("_(output|founder|Dfile|Gfile|run)\\.txt$", "", base)
  # read_tarnwick runs once per run and the work of its quick paths is in C:
  # compiling them on their first call, as R's JIT does with a sourced file
  # (the installed package is compiled already), costs more than it saves
  if (is.null(tarnwick_state$jit)) {
    tarnwick_state$jit <- compiler::enableJIT(0)
    on.exit({
      compiler::enableJIT(tarnwick_state$jit)
      tarnwick_state$jit <- NULL
    })
  }
  run <- tarnwick_read_run(base, allow_stopped)
  out <- tarnwick_output_begin(base, run)
  n <- length(out$tau)
  # Deme 1's files, or with --demography-all those of every colonised deme,
  # whose lines hold demes 1 .. D-1 side by side for each generation (so
  # D - 1 times the values per line of deme 1's).
  colonised <- if (run$demography_all) run$first$demes - 1L else 1L
  per_deme <- function(key, suffix, what) {
    name <- paste0(base, if (run$demography_all) sub("\\.txt$", "_all.txt", suffix) else suffix)
    l <- if (!run$demography_all && !tarnwick_written(run$first, key))
      tarnwick_long(name, character(0), 0L, what, integer(0))
    else {
      lengths <- colonised * tarnwick_line_lengths(run$first, key, out$tau)
      quick <- tarnwick_long_quick(name, n, lengths)
      if (!is.null(quick)) quick
      else tarnwick_compiled(function() tarnwick_long(name, tarnwick_lines(name), n, what, lengths))
    }
    # from 1: the founders' generations
    position <- sequence(l$lengths)
    if (colonised == 1L) return(c(l, list(from1 = position, deme = rep(1L, length(position)))))
    position <- position - 1L
    c(l, list(from1 = as.integer(position %/% colonised) + 1L, deme = as.integer(position %% colonised + 1L)))
  }
  long <- tryCatch({
    d <- per_deme("demography", "_Dfile.txt", "size")
    demography <- tarnwick_frame(list(allee_set = rep(out$allee_set[seq_along(d$lengths)], d$lengths),
                                      replicate = rep(out$replicate[seq_along(d$lengths)], d$lengths),
                                      generation = d$from1 - 1L, deme = d$deme, size = as.integer(d$values)))
    rm(d)
    f <- per_deme("founder", "_founder.txt", "founder size")
    founders <- tarnwick_frame(list(allee_set = rep(out$allee_set[seq_along(f$lengths)], f$lengths),
                                    replicate = rep(out$replicate[seq_along(f$lengths)], f$lengths),
                                    generation = if (run$first$conditioned) rep(NA_integer_, length(f$values))
                                                 else f$from1,
                                    deme = f$deme, immigrants = as.integer(f$values)))
    list(demography = demography, founders = founders)
  }, error = function(e) e)
  # a fault of the output file is told before one of the later files
  o <- out$finish()
  if (inherits(long, "error")) stop(long)
  out <- o$table
  result <- list(output = out, demography = long$demography, founders = long$founders,
                 genotypes = tarnwick_genotypes(base, run, out, o$analysed))
  if (isTRUE(data.table) && requireNamespace("data.table", quietly = TRUE))
    result <- lapply(result, data.table::as.data.table)
  result
}
