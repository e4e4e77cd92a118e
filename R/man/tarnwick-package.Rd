\name{tarnwick-package}
\alias{tarnwick-package}
\alias{tarnwick}
\docType{package}
\title{Tarnwick's result files as data frames}
\description{
The R loader of the Tarnwick simulator: \code{\link{read_tarnwick}} reads the
result files of a run into data frames. Base R only; \pkg{jsonlite} reads the
run record when installed (else a small reader of its own, also with
\code{options(tarnwick.builtin_json = TRUE)}), \pkg{data.table}'s \code{fread}
reads the whole numbers of large files when installed (else base R's
\code{scan}, also with \code{options(tarnwick.reader = "scan")}), and
\code{read_tarnwick(base, data.table = TRUE)} returns data.tables.
}
\details{
Install from a Tarnwick checkout with \code{R CMD INSTALL R}, then
\code{library(tarnwick)}. The manual's page on the result files describes
every column with its unit.
}
\seealso{\code{\link{read_tarnwick}}}
