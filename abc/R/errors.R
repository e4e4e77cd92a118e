# One error path: every user-facing failure is a condition of class
# "tarnwick_abc_error" whose message is one line; the command line prints it
# after "error: " and exits with status 1.
abc_stop <- function(...) {
  msg <- paste0(...)
  stop(structure(class = c("tarnwick_abc_error", "error", "condition"),
                 list(message = msg, call = NULL)))
}

# Notes go to standard error, so outputs on standard output stay clean.
abc_note <- function(...) {
  if (!isTRUE(getOption("tarnwick.abc.quiet"))) message("note: ", ...)
}
