# The reference-table reader: the whole-file reader gives what the line reader
# gives (the same object, doubles bit for bit, or the same message), takes the
# plain layout and leaves every other one to the line reader.
args <- commandArgs(FALSE)
here <- dirname(normalizePath(sub("^--file=", "", grep("^--file=", args, value = TRUE)[1])))
source(file.path(here, "..", "abc.R"))
source(file.path(here, "check.R"))
dir <- tempfile("abc_table"); dir.create(dir)
on.exit(unlink(dir, recursive = TRUE))

read_both <- function(path, allow) {
  one <- function(quick) tryCatch(abc_read_table(path, allow, quick),
                                  tarnwick_abc_error = function(e) paste("error:", conditionMessage(e)))
  took <- tryCatch(!is.null(abc_read_table_quick(path, allow)), tarnwick_abc_error = function(e) TRUE)
  list(quick = one(TRUE), lines = one(FALSE), took = took)
}

# Numbers in the forms a table may hold, many of them with 17 digits, where a
# parser that rounds otherwise than as.numeric shows.
set.seed(30)
n <- 400
odd <- c("nan", "-nan", "inf", "-inf", "-0", "0", "1e-320", "4.9406564584124654e-324",
         "1.7976931348623157e308", "1e309", "2.2250738585072011e-308", "9007199254740993",
         "123456789012345678901234567890", "0.30000000000000004441", "1.", ".5", "+3", "1E5",
         "0x1A", "NaN", "Inf", "7.000000000000000000000000001")
x <- exp(rnorm(n, 0, 20)) * sample(c(-1, 1), n, TRUE)
cells <- c(sprintf("%.17g", x[1:150]), sprintf("%.15g", x[151:250]), sprintf("%.6g", x[251:320]),
           sprintf("%.3e", x[321:(n - length(odd))]), odd)
status <- rep("ok", n)
status[c(7, 50, 51, 399)] <- c("stopped (status 3)", "bound reached: 100000 attempts", "refused: memory", "stopped (status 3)")
frame <- data.frame(sim_id = 1:n, seed = sample.int(2^31 - 1, n), model = sample(c("a", "b"), n, TRUE),
                    offspring_model = sample(c("p", "g"), n, TRUE), growth_rate = sprintf("%.17g", runif(n, 1, 3)), `capacity[1]` = sample(20:500, n, TRUE),
                    Het = sample(cells), FST = sample(cells), status = status,
                    check.names = FALSE, stringsAsFactors = FALSE)
head_lines <- c("# tarnwick-table 2", "# master-seed 7",
                "# simulation-only tau numhap", "# prior # a comment line, with blanks",
                "# prior growth_rate loguniform 1.05 3", "# prior")
rows_of <- function(f) do.call(paste, c(unname(as.list(f)), sep = "\t"))
body <- rows_of(frame)
header <- paste(names(frame), collapse = "\t")
end <- sprintf("# end: %d rows, complete", n)
table_text <- function(rows = body, top = c(head_lines, header), bottom = end)
  paste0(paste(c(top, rows, bottom), collapse = "\n"), "\n")
edit_row <- function(i, from, to, b = body) { b[i] <- sub(from, to, b[i], fixed = TRUE); b }
set_field <- function(i, f, value, b = body) {
  for (r in i) { x <- strsplit(b[r], "\t", fixed = TRUE)[[1]]; x[f] <- value; b[r] <- paste(x, collapse = "\t") }
  b
}
bytes <- function(s) charToRaw(s)

# name, file's bytes, allow_incomplete, whether the whole-file reader takes it
cases <- list(
  list("plain", table_text(rows = body[status == "ok"], bottom = sprintf("# end: %d rows, complete", sum(status == "ok"))), FALSE, TRUE),
  list("rows that are not ok, blanks in their status", table_text(), FALSE, TRUE),
  list("a stopped table", table_text(bottom = sprintf("# end: %d rows, stopped at simulation %d: interrupted by SIGTERM", n, n + 1)), FALSE, TRUE),
  list("a stopped table taken as it is", table_text(bottom = sprintf("# end: %d rows, stopped at simulation %d: interrupted by SIGTERM", n, n + 1)), TRUE, TRUE),
  list("no end line", table_text(bottom = NULL), FALSE, TRUE),
  list("no end line, taken as it is", table_text(bottom = NULL), TRUE, TRUE),
  list("a row cut short by a kill", sub("\n$", "", table_text(bottom = "401\t5\tb\t1.5")), FALSE, TRUE),
  list("a row cut short by a kill, taken as it is", sub("\n$", "", table_text(bottom = "401\t5\tb\t1.5")), TRUE, TRUE),
  list("an end line that miscounts", table_text(bottom = "# end: 399 rows, complete"), FALSE, TRUE),
  list("NA as a model", table_text(rows = set_field(3:4, 3, "NA")), FALSE, TRUE),
  list("NA among words", table_text(rows = set_field(3:4, 4, "NA")), FALSE, FALSE),
  list("an empty status and model", table_text(rows = set_field(9, c(3, 9), "")), FALSE, TRUE),
  list("CR LF line ends", gsub("\n", "\r\n", table_text()), FALSE, FALSE),
  list("a carriage return inside a row", table_text(rows = edit_row(5, "\t", "\r")), FALSE, FALSE),
  list("a carriage return between rows", table_text(rows = c(paste(body[1], body[2], sep = "\r"), body[-(1:2)])), FALSE, FALSE),
  list("a blank inside a number", table_text(rows = set_field(12, 2, "1 5")), FALSE, FALSE),
  list("a blank before a number", table_text(rows = set_field(12, 6, " 5")), FALSE, FALSE),
  list("blanks in words", table_text(rows = set_field(12, 4, " p q ")), FALSE, TRUE),
  list("an empty number", table_text(rows = set_field(20, 5, "")), FALSE, FALSE),
  list("NA as a number", table_text(rows = set_field(20, 5, "NA")), FALSE, FALSE),
  list("a word as a number", table_text(rows = set_field(20, 5, "x")), FALSE, FALSE),
  list("a number among words", table_text(rows = set_field(20, 4, "2")), FALSE, FALSE),
  list("numbers as models", table_text(rows = set_field(20:21, 3, "2")), FALSE, TRUE),
  list("a # line among the rows", table_text(rows = append(body, "# a note", 30), bottom = "# end: 400 rows, complete"), FALSE, FALSE),
  list("a blank line among the rows", table_text(rows = append(body, "", 30)), FALSE, FALSE),
  list("a row with a field too few", table_text(rows = edit_row(40, "\tok", "")), FALSE, FALSE),
  list("a row with a field too many", table_text(rows = edit_row(40, "\tok", "\tok\tok")), FALSE, FALSE),
  list("two rows on one line", table_text(rows = c(paste(body[1], body[2], sep = "\t"), body[-(1:2)]), bottom = "# end: 399 rows, complete"), FALSE, FALSE),
  list("a blank line after the end line", paste0(table_text(), "\n"), FALSE, FALSE),
  list("a NUL byte in a row", NULL, FALSE, FALSE),
  list("a header that ends with a tab", table_text(top = c(head_lines, paste0(header, "\t"))), FALSE, FALSE),
  list("a column named twice", table_text(top = c(head_lines, sub("FST", "Het", header))), FALSE, FALSE),
  list("words in the first column", table_text(rows = sub("^", "s", body), top = c(head_lines, header)), FALSE, FALSE),
  list("a table format these tools do not read", table_text(top = c("# tarnwick-table 3", header)), FALSE, TRUE),
  list("no status column", table_text(rows = sub("\t[^\t]*$", "", body), top = sub("\tstatus$", "", header)), FALSE, TRUE),
  list("no row under the header", table_text(rows = NULL, bottom = "# end: 0 rows, complete"), FALSE, FALSE),
  list("no row is ok", table_text(rows = sub("\tok$", "\tstopped (status 3)", body)), FALSE, TRUE))
for (k in seq_along(cases)) {
  case <- cases[[k]]
  path <- file.path(dir, sprintf("case%02d.tsv", k))
  if (is.null(case[[2]])) {
    writeBin(bytes(table_text()), path)
    b <- readBin(path, "raw", file.size(path))
    b[regexpr("\tok", table_text(), fixed = TRUE) + 2] <- as.raw(0)
    writeBin(b, path)
  } else writeBin(bytes(case[[2]]), path)
  r <- read_both(path, case[[3]])
  check(identical(r$quick, r$lines, num.eq = FALSE), paste("the same table or message as the line reader:", case[[1]]))
  check(r$took == case[[4]], paste(if (case[[4]]) "read whole:" else "left to the line reader:", case[[1]]))
}
plain <- read_both(file.path(dir, "case02.tsv"), FALSE)$quick
check(inherits(plain, "abc_table") && plain$n_rows == n && plain$n_not_ok == 4 && is.character(plain$data$model) &&
        identical(plain$data$Het, suppressWarnings(as.numeric(frame$Het[status == "ok"])), num.eq = FALSE) &&
        identical(plain$meta$prior, c("# a comment line, with blanks", "growth_rate loguniform 1.05 3", "")),
      "the rows' numbers as as.numeric gives them, the header's lines as they are")

# More than one block of bytes: rows with blanks in their status on both sides
# of the block edge, a blank inside a number of the row across the edge, before
# the edge and after it; a carriage return beyond the tail that is read first.
big <- frame[rep(seq_len(n), 60), ]
big$sim_id <- seq_len(nrow(big))
big$status[seq(1, nrow(big), 3)] <- "stopped (status 3)"
big_body <- rows_of(big)
top <- c(head_lines, header)
start <- sum(nchar(top, "bytes") + 1)
stops <- start + cumsum(nchar(big_body, "bytes") + 1)
across <- which(stops > start + 2^20)[1]  # the row that holds byte 2^20 of the rows
stopifnot(!is.na(across), stops[length(stops)] - start > 2^20 + 1000)
edge <- 2^20 - (stops[across - 1] - start)  # where in that row the block ends
big_text <- function(rows) paste0(paste(c(top, rows, sprintf("# end: %d rows, complete", length(rows))), collapse = "\n"), "\n")
cut_at <- function(row, at) paste0(substr(row, 1, at), " ", substr(row, at + 1, nchar(row)))
# positions inside the numbers of that row (after a number's first character)
tabs <- gregexpr("\t", big_body[across], fixed = TRUE)[[1]]
numeric_fields <- which(!(names(big) %in% c("model", "offspring_model", "status")))
inside <- tabs[numeric_fields[numeric_fields > 1] - 1] + 1
in_number <- function(before) cut_at(big_body[across], if (before) max(inside[inside < edge]) else min(inside[inside >= edge]))
for (v in list(list("rows with blanks across the block edge", big_body, TRUE),
               list("a blank in a number in the row across the block edge, before it",
                    replace(big_body, across, in_number(TRUE)), FALSE),
               list("a blank in a number in the row across the block edge, after it",
                    replace(big_body, across, in_number(FALSE)), FALSE),
               list("a carriage return between rows, far from the end",
                    c(paste(big_body[1], big_body[2], sep = "\r"), big_body[-(1:2)]), FALSE))) {
  path <- file.path(dir, "big.tsv")
  writeBin(bytes(big_text(v[[2]])), path)
  r <- read_both(path, FALSE)
  check(identical(r$quick, r$lines, num.eq = FALSE) && r$took == v[[3]], v[[1]])
}

# The ok rows as `[` takes them, attributes and all: all, all but 4 and two in three.
writeBin(bytes(big_text(big_body)), file.path(dir, "big.tsv"))
for (f in c("case01.tsv", "case02.tsv", "big.tsv")) {
  whole <- abc_cells_to_frame(abc_read_delimited(file.path(dir, f), "\t")$cells, f)
  a <- abc_read_table(file.path(dir, f))$data
  b <- whole[whole$status == "ok", , drop = FALSE]
  check(identical(a, b, num.eq = FALSE) && identical(.row_names_info(a), .row_names_info(b)) &&
          identical(names(attributes(a)), names(attributes(b))),
        paste("the ok rows as `[` takes them:", nrow(a), "of", nrow(whole)))
}

finish_checks()
