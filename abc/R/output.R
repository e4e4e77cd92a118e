# Tab-separated outputs with "# key value" lines first (the seeds and
# settings an analysis is repeated with), in the table's own convention.
abc_format <- function(x) {
  if (is.numeric(x)) {
    s <- formatC(x, digits = 10, format = "g")
    s <- trimws(s)
    s[is.nan(x)] <- "nan"
    s[is.na(x) & !is.nan(x)] <- "nan"
    s
  } else as.character(x)
}

abc_write_tsv <- function(frame, path, meta = list()) {
  con <- if (path == "-") stdout() else file(path, "w")
  on.exit(if (path != "-") close(con))
  # A value of class abc_lines is written as one "# key value" line per element.
  for (k in names(meta))
    if (inherits(meta[[k]], "abc_lines")) {
      writeLines(paste0("# ", k, " ", if (length(meta[[k]])) meta[[k]] else "none"), con)
    } else writeLines(paste0("# ", k, " ", paste(meta[[k]], collapse = ",")), con)
  writeLines(paste(names(frame), collapse = "\t"), con)
  cols <- lapply(frame, abc_format)
  if (nrow(frame) > 0) writeLines(do.call(paste, c(cols, sep = "\t")), con)
}

# The versions an analysis ran with, for its methods section: Tarnwick's (the
# table's writer), R's and ranger's.
abc_versions <- function(table_meta = list()) {
  tv <- table_meta[["tarnwick-version"]]
  list(`tarnwick-version` = if (is.null(tv)) "unknown" else tv[1],
       `R-version` = paste(R.version$major, R.version$minor, sep = "."),
       `ranger-version` = if (requireNamespace("ranger", quietly = TRUE))
         as.character(utils::packageVersion("ranger")) else "not installed")
}
