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
  for (k in names(meta)) writeLines(paste0("# ", k, " ", paste(meta[[k]], collapse = ",")), con)
  writeLines(paste(names(frame), collapse = "\t"), con)
  cols <- lapply(frame, abc_format)
  if (nrow(frame) > 0) writeLines(do.call(paste, c(cols, sep = "\t")), con)
}
