# Tarnwick's result files as R data frames: the code of the R package in R/
# (R CMD INSTALL R, then library(tarnwick)), and a file that can still be
# sourced on its own where nothing can be installed:
#
#   source("R/R/tarnwick.R")
#   t <- read_tarnwick("results/test")   # list(output, demography, founders, genotypes)
#
# Base R only (jsonlite is used when it is installed, else a small reader of
# its own, also with options(tarnwick.builtin_json = TRUE)); read_tarnwick(base, data.table = TRUE) returns data.tables when the
# data.table package is installed. The tables, their columns and types are
# those of the Python package python/tarnwick (README, "Using the results"):
# ids come from the row order of the files, Allee set after Allee set and
# replicate after replicate (a merged chunked run: the chunks in order); the
# settings come from the run record, which holds them as
# "Tarnwick --check --json" writes them.

tarnwick_settings_line <- "settings (as Tarnwick --check --json writes them):"

tarnwick_stop <- function(...) stop(paste0(...), call. = FALSE)

# The lines of a file; a file that does not end in a line end did not finish.
tarnwick_lines <- function(name, required = TRUE) {
  if (!file.exists(name)) {
    if (!required) return(character(0))
    tarnwick_stop("cannot read ", name, ": No such file or directory")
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
  lines
}

# A minimal JSON reader for the program's own output: objects become named
# lists, arrays lists, null NULL.
tarnwick_json <- function(text) {
  if (!isTRUE(getOption("tarnwick.builtin_json")) && requireNamespace("jsonlite", quietly = TRUE))
    return(jsonlite::fromJSON(text, simplifyVector = FALSE))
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
  end <- start + match("}", lines[(start + 1):length(lines)])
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
       recombination = lapply(seq_along(unlist(values$loci)) - 1L, function(c)
         num(values[[paste0("recombination_rates_", c)]])))
}

tarnwick_read_run <- function(base) {
  name <- paste0(base, "_run.txt")
  lines <- tarnwick_lines(name)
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
    tarnwick_stop(name, " is not a Tarnwick run record")
  }
  list(parts = parts, merged = merged, first = parts[[1]], demography_all = demography_all)
}

# (allele_set, replicate, propagule) of every row in file order, numbers from 1.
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
  data.frame(allele_set = as.integer(sets), replicate = as.integer(reps), propagule = props)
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

tarnwick_output <- function(base, run) {
  name <- paste0(base, "_output.txt")
  lines <- tarnwick_lines(name)
  if (length(lines) == 0) tarnwick_stop(name, " is empty: the run wrote no header")
  p <- run$first
  if (!identical(tarnwick_tokens(lines[1]), p$columns))
    tarnwick_stop(name, ": its header is not the one the run record describes")
  rc <- tarnwick_row_columns(p)
  columns <- c(rc$forward, rc$stats, rc$founder)
  rows <- lines[-1]
  ids <- tarnwick_ids(run)
  if (length(rows) > nrow(ids))
    tarnwick_stop(name, ": ", length(rows), " rows, but the run has ", nrow(ids), " replicates")
  values <- matrix(NaN, nrow = length(rows), ncol = length(columns))
  analysed <- endsWith(rows, " ")
  for (k in seq_along(rows)) {
    tokens <- tarnwick_tokens(rows[k])
    if ((analysed[k] && length(tokens) != length(columns)) || length(tokens) < length(rc$forward) ||
        length(tokens) > length(columns))
      tarnwick_stop(name, ", line ", k + 1, ": ", length(tokens), " values, expected ", length(columns))
    used <- if (analysed[k]) tokens else tokens[seq_along(rc$forward)]
    v <- suppressWarnings(as.numeric(used))
    if (any(is.na(v) & !grepl("nan", used, ignore.case = TRUE)))
      tarnwick_stop(name, ", line ", k + 1, ": not a number")
    values[k, seq_along(v)] <- v
  }
  table <- as.data.frame(values, stringsAsFactors = FALSE)
  names(table) <- columns
  for (c in rc$forward)
    if (grepl("^(finaldemesize_|lastzero_|tau$|numberoftries$)", c)) table[[c]] <- tarnwick_whole(table[[c]])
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

# Per-replicate lines of whole numbers: their values and their lengths.
tarnwick_long <- function(name, lines, n, what) {
  if (length(lines) && length(lines) != n)
    tarnwick_stop(name, ": ", length(lines), " lines for ", n, " replicates")
  tokens <- lapply(lines, tarnwick_tokens)
  v <- suppressWarnings(as.integer(unlist(tokens)))
  if (any(is.na(v))) tarnwick_stop(name, ": a missing ", what)
  list(values = v, lengths = lengths(tokens))
}

tarnwick_working_sizes <- function(p, finals) {
  if (p$conditioned) return(p$sample_sizes)
  ifelse(finals >= p$sample_sizes, p$sample_sizes, 0L)
}

tarnwick_genotypes <- function(base, run, output, analysed) {
  name <- paste0(base, "_Gfile.txt")
  lines <- tarnwick_lines(name, required = FALSE)
  p <- run$first
  empty <- data.frame(allele_set = integer(0), replicate = integer(0), deme = integer(0),
                      individual = integer(0), chromosome = integer(0), locus = integer(0),
                      copy1 = integer(0), copy2 = integer(0))
  if (length(lines) == 0) return(empty)
  rows <- which(analysed)
  if (length(lines) != length(rows))
    tarnwick_stop(name, ": ", length(lines), " lines for ", length(rows), " replicates with a sample")
  if (p$model == "j") return(empty)
  finals <- as.matrix(output[, paste0("finaldemesize_", seq_len(p$demes) - 1L), drop = FALSE])
  pieces <- vector("list", length(rows))
  layouts <- list()
  for (k in seq_along(rows)) {
    sizes <- tarnwick_working_sizes(p, finals[rows[k], ])
    key <- paste(sizes, collapse = " ")
    if (is.null(layouts[[key]])) {
      # Each deme's 2n copies stand in reverse sampling order: position 2m + 1 and
      # 2m + 2 (from 1) are copies 2 and 1 of individual n - m.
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
      layouts[[key]] <- list(count = at, deme = deme[o], individual = individual[o],
                             chromosome = chromosome[o], locus = locus[o],
                             first = first[o], second = second[o])
    }
    L <- layouts[[key]]
    tokens <- tarnwick_tokens(lines[k])
    if (length(tokens) != L$count)
      tarnwick_stop(name, ", line ", k, ": ", length(tokens), " allele states, expected ", L$count)
    states <- tarnwick_whole(tokens)
    n <- length(L$deme)
    pieces[[k]] <- list(allele_set = rep(output$allele_set[rows[k]], n),
                        replicate = rep(output$replicate[rows[k]], n),
                        deme = L$deme, individual = L$individual,
                        chromosome = L$chromosome, locus = L$locus,
                        copy1 = states[L$first], copy2 = states[L$second])
  }
  # one data frame from the columns of all replicates at once (rbind is slow)
  as.data.frame(lapply(setNames(names(empty), names(empty)), function(column)
    tarnwick_whole(unlist(lapply(pieces, `[[`, column), use.names = FALSE))))
}

read_tarnwick <- function(base, data.table = FALSE) {
  base <- sub("_(output|founder|Dfile|Gfile|run)\\.txt$", "", base)
  run <- tarnwick_read_run(base)
  o <- tarnwick_output(base, run)
  out <- o$table
  n <- nrow(out)

  # Deme 1's files, or with --demography-all those of every colonised deme,
  # whose lines hold demes 1 .. D-1 side by side for each generation.
  colonised <- if (run$demography_all) run$first$demes - 1L else 1L
  per_deme <- function(suffix, what) {
    name <- paste0(base, if (run$demography_all) sub("\\.txt$", "_all.txt", suffix) else suffix)
    l <- tarnwick_long(name, tarnwick_lines(name, run$demography_all), n, what)
    if (any(l$lengths %% colonised != 0))
      tarnwick_stop(name, ", line ", which(l$lengths %% colonised != 0)[1], ": not a multiple of the ",
                    colonised, " colonised demes")
    position <- sequence(l$lengths) - 1L
    c(l, list(index = as.integer(position %/% colonised), deme = as.integer(position %% colonised + 1L)))
  }
  d <- per_deme("_Dfile.txt", "size")
  demography <- data.frame(allele_set = rep(out$allele_set, d$lengths)[seq_along(d$values)],
                           replicate = rep(out$replicate, d$lengths)[seq_along(d$values)],
                           generation = d$index, deme = d$deme, size = d$values)
  if (length(d$values) == 0) demography <- demography[0, ]

  f <- per_deme("_founder.txt", "founder size")
  founders <- data.frame(allele_set = rep(out$allele_set, f$lengths)[seq_along(f$values)],
                         replicate = rep(out$replicate, f$lengths)[seq_along(f$values)],
                         generation = if (run$first$conditioned) rep(NA_integer_, length(f$values))
                                      else f$index + 1L,
                         deme = f$deme, immigrants = f$values)
  if (length(f$values) == 0) founders <- founders[0, ]

  result <- list(output = out, demography = demography, founders = founders,
                 genotypes = tarnwick_genotypes(base, run, out, o$analysed))
  if (isTRUE(data.table) && requireNamespace("data.table", quietly = TRUE))
    result <- lapply(result, data.table::as.data.table)
  result
}
