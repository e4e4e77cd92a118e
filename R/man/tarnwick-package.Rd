\name{tarnwick-package}
\alias{tarnwick-package}
\alias{tarnwick}
\docType{package}
\title{Tarnwick's result files as data frames}
\description{
The R loader of the Tarnwick simulator: \code{\link{read_tarnwick}} reads the
result files of a run into data frames. Base R only; \pkg{jsonlite} reads the
run record when installed (else a small reader of its own, also with
\code{options(tarnwick.builtin_json = TRUE)}), and \pkg{data.table} is used
on request.
}
\details{
Install from a Tarnwick checkout with \code{R CMD INSTALL R}, then
\code{library(tarnwick)}. The manual's page on the result files describes
every column with its unit.
}
\seealso{\code{\link{read_tarnwick}}}
