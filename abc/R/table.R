# Reading reference tables and observed statistics.
#
# A reference table: comment lines "# key value" first, then one tab-separated
# header line, then tab-separated rows with the columns sim_id, seed, an
# optional model column, the drawn and derived parameters, the statistics of
# the output row and status ("ok" or why the row has no statistics).

abc_table_id_columns <- c("sim_id", "seed", "status", "obs")

# Table formats these tools read: 1, and 2, whose header adds the
# "# simulation-only" and "# prior" lines.
abc_table_formats <- c(1, 2)

# Output columns that only a simulation knows, by name: how a format 1 table's
# are told (format 2 names them in its "# simulation-only" line). Haplotype
# counts need phase, which observed genotypes lack.
abc_simulation_only_pattern <- "^(finaldemesize_|lastzero_|tau$|numberoftries$|finaldensity$|prop_occupied$|PIBD$|P_samefound|numhap|chr[0-9]+_numhap)"

# Splits leading "# key value" lines from the rest of a file.
abc_read_comments <- function(lines) {
  n <- 0
  while (n < length(lines) && startsWith(lines[n + 1], "#")) n <- n + 1
  meta <- list()
  for (l in lines[seq_len(n)]) {
    body <- sub("^#[[:space:]]*", "", l)
    if (!nzchar(body)) next
    key <- sub("[[:space:]].*$", "", body)
    value <- if (grepl("[[:space:]]", body)) sub("^[^[:space:]]+[[:space:]]", "", body) else ""
    # A key given on several lines ("# prior ...") keeps every line.
    meta[[key]] <- c(meta[[key]], value)
  }
  list(n = n, meta = meta)
}

abc_to_numeric <- function(x, column, path) {
  v <- suppressWarnings(as.numeric(x))
  bad <- is.na(v) & !is.na(x) & !(tolower(x) %in% c("nan", "-nan", "na"))
  if (any(bad))
    abc_stop(path, ": column ", column, " holds a value that is not a number: '", x[which(bad)[1]],
             "' (data row ", which(bad)[1], ")")
  v
}

# Lines of white space only: !nzchar(trimws(lines)) in one pass.
abc_blank <- function(lines) grepl("^[ \t\r\n]*$", lines, perl = TRUE, useBytes = TRUE)

# A reference table's last line says whether it is whole: "# end: N rows,
# complete", or "# end: N rows, stopped at simulation I: why". Returns the
# lines without it; a table without a complete end line is refused unless
# allow_incomplete (a row cut short by a kill is then dropped).
abc_table_end <- function(lines, path, allow_incomplete, ends_with_newline) {
  if (!ends_with_newline && length(lines) > 0) {
    if (!allow_incomplete) abc_table_cut(path)
    lines <- lines[-length(lines)]
  }
  last <- max(c(0, which(!abc_blank(lines))))
  end <- if (last > 0 && startsWith(lines[last], "# end: ")) lines[last] else NULL
  if (!is.null(end)) lines <- lines[-last]
  rows <- sum(nzchar(lines) & !startsWith(lines, "#")) - 1
  if (rows < 0) return(lines)  # no header: the reader says so
  abc_table_end_check(end, rows, path, allow_incomplete)
  lines
}

abc_table_cut <- function(path)
  abc_stop(path, ": the last line has no line end (the table was cut short); resume it with ",
           "Tarnwick --table ... --resume, or read it as it is with --allow-incomplete")

# The end line (NULL: none) against the rows the table holds.
abc_table_end_check <- function(end, rows, path, allow_incomplete) {
  said <- if (is.null(end)) NA_real_ else suppressWarnings(as.numeric(sub("^# end: ([0-9]+) .*$", "\\1", end)))
  if (!is.null(end) && !is.na(said) && rows >= 0 && said != rows)
    abc_stop(path, ": its end line counts ", said, " rows, the table holds ", rows)
  complete <- !is.null(end) && grepl("^# end: [0-9]+ rows?, complete$", end)
  if (!complete && !allow_incomplete) {
    why <- if (is.null(end)) "it has no end line" else paste0("'", end, "'")
    abc_stop(path, " is not a complete table (", why, "); resume it with Tarnwick --table ... ",
             "--resume, or read it as it is with --allow-incomplete")
  }
  invisible(TRUE)
}

# Reads one table; sep "\t" for reference tables (which end with their end
# line), "" (any white space) for observed files, which carry the output
# file's space-separated header.
abc_read_delimited <- function(path, sep, allow_incomplete = FALSE) {
  if (!file.exists(path)) abc_stop("cannot open ", path)
  lines <- readLines(path, warn = FALSE)
  if (sep == "\t") {
    size <- file.size(path)
    con <- file(path, "rb")
    last <- if (size > 0) { seek(con, size - 1); readBin(con, "raw", 1) } else as.raw(10)
    close(con)
    lines <- abc_table_end(lines, path, allow_incomplete, last == as.raw(10))
  }
  com <- abc_read_comments(lines)
  body <- lines[seq_along(lines) > com$n]
  # "#" lines below the header (a closing line of the table) are no rows.
  body <- body[nzchar(trimws(body)) & !startsWith(body, "#")]
  if (length(body) == 0) abc_stop(path, ": no header line")
  split_line <- function(l) {
    f <- if (sep == "\t") strsplit(l, "\t", fixed = TRUE)[[1]] else strsplit(trimws(l), "[ \t]+")[[1]]
    if (sep == "\t" && endsWith(l, "\t")) f <- c(f, "")
    f
  }
  header <- split_line(body[1])
  if (sep != "\t") header <- header[nzchar(header)]
  if (anyDuplicated(header)) abc_stop(path, ": column ", header[anyDuplicated(header)], " appears twice in the header")
  rows <- lapply(body[-1], split_line)
  if (length(rows) == 0) {
    m <- matrix(character(0), nrow = 0, ncol = length(header), dimnames = list(NULL, header))
    return(list(cells = m, meta = com$meta))
  }
  widths <- lengths(rows)
  if (any(widths != length(header))) {
    i <- which(widths != length(header))[1]
    abc_stop(path, ": data row ", i, " has ", widths[i], " fields, the header ", length(header))
  }
  m <- matrix(unlist(rows, use.names = FALSE), ncol = length(header), byrow = TRUE)
  colnames(m) <- header
  list(cells = m, meta = com$meta)
}

# Columns that hold text, not numbers: the status and any model column.
abc_text_column <- function(name, values) {
  name %in% c("status", "model") || (length(values) > 0 &&
    all(is.na(suppressWarnings(as.numeric(values))) & !(tolower(values) %in% c("nan", "-nan", "na"))))
}

abc_cells_to_frame <- function(cells, path) {
  cols <- list()
  for (j in colnames(cells)) {
    v <- cells[, j]
    cols[[j]] <- if (abc_text_column(j, v)) v else abc_to_numeric(v, j, path)
  }
  as.data.frame(cols, check.names = FALSE, stringsAsFactors = FALSE)
}

# A reference table as abc_read_table reads it line by line, but with scan on
# all columns in blocks of rows, without holding the file's lines: the header
# lines are read first, the end line from the file's tail, the rows between
# are counted and checked as bytes, then parsed into the ok rows' columns.
# Numbers are doubles (scan parses them as as.numeric does), text the status
# and model columns and those whose first value is no number (when
# abc_text_column agrees that they are text). Returns the ok rows as
# frame[ok, , drop = FALSE] gives them, the count of rows and the statuses of
# the others; NULL where the layout is not the plain one (comment lines, the
# header, rows of as many fields as it has and nothing else up to the end
# line; a first column of numbers; no carriage return or NUL in the header or
# the end line, no blank in a number, no empty or NA number): the line reader
# then reads it, or names the fault. An end line that says the table is not
# whole is judged as abc_table_end judges it.
abc_read_table_quick <- function(path, allow_incomplete) {
  if (!file.exists(path) || dir.exists(path)) return(NULL)
  size <- file.size(path)
  if (is.na(size) || size == 0) return(NULL)
  bin <- file(path, "rb")
  on.exit(close(bin))
  seek(bin, size - 1)
  if (readBin(bin, "raw", 1) != as.raw(10) && !allow_incomplete) abc_table_cut(path)

  # comment lines, the header and the first row
  head <- character(0)
  con <- file(path, "r")
  repeat {
    more <- readLines(con, n = 64, warn = FALSE)
    head <- c(head, more)
    com <- abc_read_comments(head)
    if (length(head) >= com$n + 2 || length(more) < 64) break
  }
  close(con)
  h <- com$n
  if (length(head) < h + 2 || abc_blank(head[h + 1]) || endsWith(head[h + 1], "\t")) return(NULL)
  header <- strsplit(head[h + 1], "\t", fixed = TRUE)[[1]]
  first <- strsplit(head[h + 2], "\t", fixed = TRUE)[[1]]
  if (length(header) < 2 || anyDuplicated(header) || length(first) != length(header)) return(NULL)
  text_like <- header %in% c("status", "model") |
    (is.na(suppressWarnings(as.numeric(first))) & !(tolower(first) %in% c("nan", "-nan", "na")))
  if (text_like[1]) return(NULL)
  # the header's lines as bytes: each ends at its own line feed, so scan's skip agrees
  start <- sum(nchar(head[seq_len(h + 1)], type = "bytes")) + h + 1
  seek(bin, 0)
  pre <- readBin(bin, "raw", start)
  if (length(pre) != start || pre[start] != as.raw(10) || abc_raw_odd(pre) ||
      length(grepRaw(as.raw(10), pre, fixed = TRUE, all = TRUE)) != h + 1) return(NULL)

  # the tail: a line cut short by a kill (dropped), the end line if there is one
  width <- min(size - start, 65536)
  seek(bin, size - width)
  tail <- readBin(bin, "raw", width)
  if (abc_raw_odd(tail)) return(NULL)
  breaks <- grepRaw(as.raw(10), tail, fixed = TRUE, all = TRUE)
  cut <- width - max(c(0L, breaks))
  k <- length(breaks)
  if (k == 0) return(NULL)
  from <- if (k >= 2) breaks[k - 1] + 1 else if (width == size - start) 1 else return(NULL)
  final <- if (breaks[k] > from) rawToChar(tail[from:(breaks[k] - 1)]) else ""
  end <- if (startsWith(final, "# end: ")) final else NULL
  stop_at <- size - cut - if (is.null(end)) 0 else breaks[k] - from + 1
  # what must follow the rows, as readLines gives it
  after <- c(character(0), end, if (cut > 0) rawToChar(tail[(width - cut + 1):width]))

  # the rows as bytes: their count, no blank inside a number, and the rows
  # whose status holds a blank and is not ok (every status but "ok" the
  # program writes has one), so that the ok rows' columns are made to size
  numeric_cols <- which(!text_like)
  status <- match("status", header)
  spaced_not_ok <- 0
  n <- 0L
  seek(bin, start)
  left <- stop_at - start
  carry <- raw(0)  # the bytes of a row that goes on in the next block
  blocks <- 0
  while (left > 0) {
    block <- readBin(bin, "raw", min(left, 2^20))
    left <- left - length(block)
    ends <- grepRaw(as.raw(10), block, fixed = TRUE, all = TRUE)
    n <- n + length(ends)
    if (length(ends)) {
      # the rows that end in this block and hold a blank (the first one begins with carry)
      blanks <- grepRaw(as.raw(32), block, fixed = TRUE, all = TRUE)
      starts <- c(1L, ends[-length(ends)] + 1L)
      spaced <- unique(c(if (length(grepRaw(as.raw(32), carry, fixed = TRUE))) 1L,
                         findInterval(blanks[blanks < ends[length(ends)]], starts)))
      if (length(spaced)) {
        text <- tryCatch(vapply(spaced, function(i)
          rawToChar(c(if (i == 1) carry, block[starts[i]:ends[i]])), ""), error = function(e) NULL)  # a NUL
        if (is.null(text)) return(NULL)
        fields <- strsplit(text, "\t", fixed = TRUE)
        if (any(grepl(" ", unlist(lapply(fields, `[`, numeric_cols)), fixed = TRUE))) return(NULL)
        if (!is.na(status)) {
          said <- sub("\n$", "", vapply(fields, `[`, "", status))
          spaced_not_ok <- spaced_not_ok + sum(is.na(said) | said != "ok")
        }
      }
    }
    last <- if (length(ends)) ends[length(ends)] else 0L
    carry <- c(if (!length(ends)) carry, if (last < length(block)) block[(last + 1L):length(block)])
    if (is.null(carry)) carry <- raw(0)
    if ((blocks <- blocks + 1) %% 4 == 0) invisible(gc(full = FALSE))  # let the blocks go
  }
  if (n == 0) return(NULL)

  # the ok rows parsed in blocks into columns made once; a young-generation
  # collection after each block frees its parse, so the peak stays near the table
  what <- lapply(text_like, function(t) if (t) "" else 0)
  size <- n - spaced_not_ok
  cols <- vector("list", length(header))
  for (j in seq_along(cols)) cols[[j]] <- vector(typeof(what[[j]]), size)
  kept <- integer(0)
  not_ok <- character(0)
  per_block <- max(1000, 2^21 %/% (8 * length(header)))
  con <- file(path, "r")
  on.exit(close(con), add = TRUE)
  done <- 0
  while (done < n) {
    m <- min(per_block, n - done)
    part <- tryCatch(scan(con, what = what, sep = "\t", skip = if (done == 0) h + 1 else 0, nlines = m,
                          quote = "", comment.char = "", na.strings = character(0), multi.line = FALSE,
                          blank.lines.skip = FALSE, quiet = TRUE),
                     error = function(e) NULL, warning = function(w) NULL)
    # m lines gave m rows: each line has as many fields as the header
    if (is.null(part) || length(part[[1]]) != m) return(NULL)
    for (j in numeric_cols) {
      v <- part[[j]]
      if (anyNA(v) && any(is.na(v) & !is.nan(v))) return(NULL)  # an empty field or NA
    }
    # a column of numbers whose first value is none: the plain reader's message, in its order
    for (j in which(text_like)) if (!abc_text_column(header[j], part[[j]])) return(NULL)
    ok <- if (is.na(status)) rep(TRUE, m) else part[[status]] == "ok"
    rows <- length(kept) + seq_len(sum(ok))
    if (length(rows) && rows[length(rows)] > size) return(NULL)
    for (j in seq_along(cols)) cols[[j]][rows] <- if (all(ok)) part[[j]] else part[[j]][ok]
    kept <- c(kept, as.integer(done) + which(ok))
    if (!all(ok)) not_ok <- c(not_ok, part[[status]][!ok])
    done <- done + m
    rm(part)
    invisible(gc(full = FALSE))
  }
  # scan ends lines where readLines does (a carriage return too): the rows must
  # be followed by the end line and nothing else
  if (!identical(readLines(con, warn = FALSE), after)) return(NULL)
  abc_table_end_check(end, n, path, allow_incomplete)
  if (length(kept) < size) for (j in seq_along(cols)) cols[[j]] <- cols[[j]][seq_len(length(kept))]
  # the attributes, in their order, that frame[ok, , drop = FALSE] gives
  names(cols) <- header
  attr(cols, "row.names") <- kept
  oldClass(cols) <- "data.frame"
  list(frame = cols, n_rows = n, not_ok = not_ok, meta = abc_read_comments(head[seq_len(h)])$meta)
}

# Bytes the header and the end line are read line by line for: carriage
# returns (readLines ends lines there too) and NUL.
abc_raw_odd <- function(x)
  length(grepRaw(as.raw(13), x, fixed = TRUE)) > 0 || length(grepRaw(as.raw(0), x, fixed = TRUE)) > 0

# A reference table: the ok rows, the file's comment keys and how many rows
# were left out by their status. A table that is not whole (no complete end
# line) is refused unless allow_incomplete. quick = FALSE reads it line by line
# (the check of the whole-file reader).
abc_read_table <- function(path, allow_incomplete = FALSE, quick = TRUE) {
  # the whole-file reader runs once per table and its loops turn a few dozen
  # times around C code: compiling it on its first call costs more (0.1 to
  # 0.3 s and 13 MiB) than it saves
  jit <- compiler::enableJIT(0)
  r <- tryCatch(if (quick) abc_read_table_quick(path, allow_incomplete), finally = compiler::enableJIT(jit))
  if (is.null(r)) {
    r <- abc_read_delimited(path, "\t", allow_incomplete)
    r$frame <- abc_cells_to_frame(r$cells, path)
    r$cells <- NULL
  }
  version <- r$meta[["tarnwick-table"]]
  if (!is.null(version) && !(version[1] %in% as.character(abc_table_formats)))
    abc_stop(path, ": table format ", version[1], ", these tools read formats ",
             paste(abc_table_formats, collapse = " and "))
  if (!("status" %in% names(r$frame))) abc_stop(path, ": no status column")
  if (is.null(r$n_rows)) {  # every row, as the line reader gives them
    d <- r$frame
    ok <- d$status == "ok"
    r <- list(frame = d[ok, , drop = FALSE], n_rows = nrow(d), not_ok = d$status[!ok], meta = r$meta)
    rm(d)
  }
  if (r$n_rows == 0) abc_stop(path, ": no simulation under the header")
  reasons <- table(sub(":.*$", "", r$not_ok))
  if (nrow(r$frame) == 0)
    abc_stop(path, ": none of its ", r$n_rows, " rows is ok (",
             paste(names(reasons), as.numeric(reasons), collapse = ", "), "): there is nothing to learn from")
  structure(list(data = r$frame, meta = r$meta, path = path,
                 n_rows = r$n_rows, n_not_ok = length(r$not_ok), not_ok_reasons = reasons),
            class = "abc_table")
}

# Observed statistics: one or more rows under the output header (white space
# separated); comment lines are skipped.
abc_read_observed <- function(path) {
  r <- abc_read_delimited(path, "")
  if (nrow(r$cells) == 0) abc_stop(path, ": no observed row under the header")
  abc_cells_to_frame(r$cells, path)
}

# The columns only a simulation knows: those the table's header names, else
# (a format 1 table) those matching abc_simulation_only_pattern.
abc_simulation_only <- function(tab) {
  named <- tab$meta[["simulation-only"]]
  cols <- names(tab$data)
  if (!is.null(named)) return(intersect(strsplit(named[1], " ", fixed = TRUE)[[1]], cols))
  grep(abc_simulation_only_pattern, cols, value = TRUE)
}

# The statistic columns of a table: named ones, else the output row's columns
# (from finaldemesize_0 up to status) that observed data can give, else the
# columns shared with the observed file.
abc_candidate_stats <- function(tab, observed = NULL, stats = NULL) {
  cols <- names(tab$data)
  if (!is.null(stats)) {
    miss <- setdiff(stats, cols)
    if (length(miss)) abc_stop("statistic ", miss[1], " is not a column of ", tab$path)
    return(stats)
  }
  if ("finaldemesize_0" %in% cols) {
    cand <- cols[match("finaldemesize_0", cols):length(cols)]
    cand <- setdiff(cand, c(abc_table_id_columns, abc_simulation_only(tab)))
  } else if (!is.null(observed)) {
    cand <- setdiff(intersect(cols, names(observed)), c(abc_table_id_columns, "model"))
  } else {
    abc_stop(tab$path, ": cannot tell the statistic columns (no finaldemesize_0 column): name them with --stats")
  }
  if (!is.null(observed)) {
    miss <- setdiff(cand, names(observed))
    cand <- intersect(cand, names(observed))
    if (length(miss)) abc_note(length(miss), " statistic(s) of the table are not in the observed file: ", paste(miss, collapse = ","))
  }
  cand[vapply(cand, function(j) is.numeric(tab$data[[j]]), TRUE)]
}

# Fraction of table rows a statistic may be undefined in before it is left out.
abc_max_undefined <- 0.05

# Chooses the statistics to use and drops the rows where one of them is
# undefined. Named statistics (--stats) are all kept; otherwise statistics
# that do not vary, that are undefined in an observed row or in more than 5 %
# of the table rows are left out.
abc_prepare <- function(tab, observed = NULL, stats = NULL) {
  named <- !is.null(stats)
  cand <- abc_candidate_stats(tab, observed, stats)
  d <- tab$data
  left <- character(0)
  keep <- character(0)
  for (j in cand) {
    v <- d[[j]]
    fin <- is.finite(v)
    why <- NULL
    if (!is.null(observed) && any(!is.finite(observed[[j]]))) why <- "undefined in an observed row"
    else if (mean(!fin) > abc_max_undefined) why <- "undefined in more than 5 % of the table"
    else if (sum(fin) < 2 || length(unique(v[fin])) < 2) why <- "does not vary"
    if (is.null(why)) keep <- c(keep, j)
    else {
      if (named) abc_stop("statistic ", j, " cannot be used: ", why)
      left <- c(left, paste0(j, " (", why, ")"))
    }
  }
  if (length(keep) == 0) abc_stop("no statistic left to compare (", paste(left, collapse = ", "), ")")
  rows_ok <- Reduce(`&`, lapply(keep, function(j) is.finite(d[[j]])), TRUE)
  if (!any(rows_ok))
    abc_stop(tab$path, ": no ok row has every statistic defined (", paste(keep, collapse = ","), ")")
  list(table = d[rows_ok, , drop = FALSE], stats = keep, left_out = left,
       simulation_only = if (named) character(0) else intersect(abc_simulation_only(tab), names(d)),
       n_undefined = sum(!rows_ok), n_not_ok = tab$n_not_ok, n_rows = tab$n_rows,
       meta = tab$meta, path = tab$path)
}

abc_stat_matrix <- function(frame, stats) {
  m <- as.matrix(frame[, stats, drop = FALSE])
  storage.mode(m) <- "double"
  m
}

abc_check_params <- function(prep, params) {
  if (length(params) == 0) abc_stop("no parameter named (--params)")
  for (k in params) {
    if (!(k %in% names(prep$table))) abc_stop("parameter ", k, " is not a column of ", prep$path)
    if (k %in% prep$stats) abc_stop("parameter ", k, " is also used as a statistic")
    v <- prep$table[[k]]
    if (!is.numeric(v) || any(!is.finite(v))) abc_stop("parameter ", k, " is not a finite number in every row")
  }
  invisible(TRUE)
}

# Splits a comma-separated list of column names, keeping commas inside
# brackets: "growth_rate,migration[0,1]" -> growth_rate, migration[0,1].
abc_split_names <- function(s) {
  if (is.null(s)) return(NULL)
  ch <- strsplit(s, "")[[1]]
  depth <- cumsum((ch == "[") - (ch == "]"))
  cut <- which(ch == "," & depth == 0)
  starts <- c(1, cut + 1); ends <- c(cut - 1, length(ch))
  out <- substring(s, starts, ends)
  if (any(!nzchar(out))) abc_stop("empty name in the list '", s, "'")
  out
}
