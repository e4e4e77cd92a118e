# Writes two colonies of adegenet's nancycats data set (cats of Nancy, 9
# microsatellite loci) as a Genepop file: the first colony named is deme 0
# (the source), the second deme 1 (the colonised deme). Alleles are the
# fragment lengths as adegenet names them (three digits), missing genotypes
# 000000.
#   Rscript abc/example/nancycats_to_genepop.R OUT.gen [SOURCE COLONISED]   (default P04 P09)
args <- commandArgs(TRUE)
if (length(args) != 1 && length(args) != 3) {
  cat("usage: Rscript abc/example/nancycats_to_genepop.R OUT.gen [SOURCE COLONISED]\n", file = stderr())
  quit(save = "no", status = 1)
}
out <- args[1]
pops <- if (length(args) == 3) args[2:3] else c("P04", "P09")
suppressPackageStartupMessages(library(adegenet))
data(nancycats, envir = environment())
known <- levels(pop(nancycats))
if (!all(pops %in% known)) {
  cat("error: colonies are ", paste(known, collapse = " "), "\n", sep = "", file = stderr())
  quit(save = "no", status = 1)
}
df <- genind2df(nancycats, sep = "/")
loci <- locNames(nancycats)
genotype <- function(g) {
  if (is.na(g)) return("000000")
  a <- strsplit(g, "/", fixed = TRUE)[[1]]
  if (length(a) != 2 || any(nchar(a) != 3)) stop("unexpected genotype ", g)
  paste0(a[1], a[2])
}
lines <- c(sprintf("nancycats (adegenet): colony %s as deme 0 (source), colony %s as deme 1", pops[1], pops[2]), loci)
for (p in pops) {
  lines <- c(lines, "Pop")
  rows <- df[df$pop == p, , drop = FALSE]
  for (i in seq_len(nrow(rows)))
    lines <- c(lines, paste0(rownames(rows)[i], " , ",
                             paste(vapply(loci, function(l) genotype(rows[i, l]), ""), collapse = " ")))
}
writeLines(lines, out)
cat(sprintf("%s: %d + %d individuals, %d loci, %d missing genotypes\n", out, sum(df$pop == pops[1]),
            sum(df$pop == pops[2]), length(loci), sum(is.na(df[df$pop %in% pops, loci]))), file = stderr())
