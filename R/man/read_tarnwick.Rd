\name{read_tarnwick}
\alias{read_tarnwick}
\title{Read the result files of a Tarnwick run}
\description{
Reads the result files of a run of Tarnwick (or the merged files of a chunked
run) into four data frames. The settings of the run (sample sizes, loci, Allee
sets, propagule values) come from its run record, \code{BASE_run.txt}, which
holds them as \code{Tarnwick --check --json} writes them; no parameter file is
read again, so the files load on a machine without Tarnwick.
}
\usage{
read_tarnwick(base, data.table = FALSE, allow_stopped = FALSE)
}
\arguments{
  \item{base}{the base name of the result files with their folder
    (\code{"results/test"} for \code{results/test_output.txt}), or the name of
    any one of them.}
  \item{data.table}{\code{TRUE} returns \code{data.table}s when the
    \pkg{data.table} package is installed (data frames otherwise).}
  \item{allow_stopped}{\code{TRUE} reads the replicates of a run whose record
    does not say it finished (an exit status other than 0, or
    \code{(running)}); such a run is refused otherwise.}
}
\value{
A list of four data frames:
\describe{
  \item{\code{output}}{one row per replicate: \code{allee_set},
    \code{replicate}, \code{propagule}, then the columns of the output file.
    Model \code{j}'s spectrum columns are named \code{m_i_j} and \code{v_i_j}.}
  \item{\code{demography}}{one row per replicate, generation record and deme:
    \code{allee_set}, \code{replicate}, \code{generation} (0 is the initial
    state), \code{deme}, \code{size}. The demography file follows deme 1, so
    \code{deme} is 1, unless the run had \code{--demography-all}: then every
    colonised deme, 1 to D-1.}
  \item{\code{founders}}{one row per replicate, generation and deme:
    \code{allee_set}, \code{replicate}, \code{generation} (from 1; \code{NA}
    in a conditioned run, which writes one founder size), \code{deme} (as in
    \code{demography}), \code{immigrants} (arrivals in that deme).}
  \item{\code{genotypes}}{one row per replicate, sampled individual and locus:
    \code{allee_set}, \code{replicate}, \code{deme}, \code{individual},
    \code{chromosome}, \code{locus}, \code{copy1}, \code{copy2}; empty unless
    the run wrote its genotype file (\code{--genotypes}), and under model
    \code{j}.}
}
Ids count from 1, demes, chromosomes and loci from 0 as in the column names.
Counts and ids are integers; values beyond R's 32-bit integers (64-bit allele
states, \code{tau}, \code{lastzero_d}) come as doubles, exact up to \eqn{2^{53}}.
}
\section{Errors}{
A file that does not fit the run record (a cut line, a line of the wrong
length, more rows than replicates) stops with a message naming the file and
line.
}
\section{Speed}{
Files as the program writes them are read whole: whole numbers with
\pkg{data.table}'s \code{fread} where it is installed (its threads follow
\code{data.table::setDTthreads}), decimals with base R's \code{scan}, so
that they are R's own numbers to the last bit; on Unix the output's decimals
are read in a forked process while the demography and founder files are read
(\code{options(tarnwick.fork = FALSE)} reads them in this process, as front
ends where forking is unsafe need).
\code{options(tarnwick.reader = "scan")} keeps to base R. Any other file is
read line by line, which gives the same tables or the message of the faulty
line.
}
\examples{
base <- file.path(system.file("extdata", package = "tarnwick"), "small")
t <- read_tarnwick(base)
str(t$founders)
aggregate(size ~ generation, data = t$demography, FUN = mean)
}
