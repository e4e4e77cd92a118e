#!/bin/sh
# Installs what building and testing Tarnwick needs, when it is missing.
# As root it runs apt-get itself (non-interactively); otherwise it prints the
# one line to run and stops.
set -e
missing=""
command -v cmake >/dev/null 2>&1 || missing="$missing cmake"
command -v g++ >/dev/null 2>&1 || missing="$missing g++"
command -v make >/dev/null 2>&1 || missing="$missing make"
[ -f /usr/include/boost/random/mersenne_twister.hpp ] && [ -f /usr/include/boost/math/special_functions/binomial.hpp ] \
  || missing="$missing libboost-dev"
if [ "${1:-}" = "--tests" ]; then
  [ -f /usr/include/gtest/gtest.h ] || missing="$missing libgtest-dev"
fi
# The plotting script (make plots) and its test use Debian's python3 libraries.
case " $* " in *" --tests "*|*" --plots "*)
  /usr/bin/python3 -c 'import matplotlib, numpy' >/dev/null 2>&1 \
    || missing="$missing python3-matplotlib python3-numpy" ;; esac
# The Python loaders (python/tarnwick) and their test read with Debian's pandas.
case " $* " in *" --tests "*|*" --loaders "*)
  /usr/bin/python3 -c 'import pandas' >/dev/null 2>&1 || missing="$missing python3-pandas" ;; esac
# make install-r, make test-r: R and what the package's check needs (its
# suggested packages and testthat).
case " $* " in *" --r-package "*)
  command -v Rscript >/dev/null 2>&1 || missing="$missing r-base-core"
  for p in testthat:r-cran-testthat jsonlite:r-cran-jsonlite data.table:r-cran-data.table; do
    Rscript -e "quit(status = !requireNamespace('${p%%:*}', quietly = TRUE))" >/dev/null 2>&1 \
      || missing="$missing ${p#*:}"
  done ;; esac
# make docs: Debian's mkdocs (its search plugin comes with it); the tutorial's
# commands use pandas, matplotlib and R.
case " $* " in *" --docs "*)
  /usr/bin/python3 -c 'import mkdocs, lunr' >/dev/null 2>&1 || missing="$missing mkdocs"
  /usr/bin/python3 -c 'import pandas, matplotlib' >/dev/null 2>&1 \
    || missing="$missing python3-pandas python3-matplotlib"
  command -v Rscript >/dev/null 2>&1 || missing="$missing r-base-core" ;; esac
# make test-python: pip, venv, Debian's setuptools backend and pytest.
case " $* " in *" --python-package "*)
  /usr/bin/python3 -c 'import pandas, setuptools, pytest, venv, ensurepip' >/dev/null 2>&1 \
    || missing="$missing python3-pandas python3-setuptools python3-pytest python3-venv python3-pip" ;; esac
# make test-interop: R with Debian's adegenet, pandas for the Python side.
case " $* " in *" --interop "*)
  command -v Rscript >/dev/null 2>&1 || missing="$missing r-base-core"
  Rscript -e 'library(adegenet)' >/dev/null 2>&1 || missing="$missing r-cran-adegenet"
  /usr/bin/python3 -c 'import pandas' >/dev/null 2>&1 || missing="$missing python3-pandas" ;; esac
# The chunked-run workflow (make test, make test-cluster) runs on Debian's
# snakemake; its cluster test on a one-node Slurm with munge.
case " $* " in *" --workflow "*|*" --cluster "*)
  [ -x /usr/bin/snakemake ] || missing="$missing snakemake" ;; esac
case " $* " in *" --cluster "*)
  { [ -x /usr/sbin/slurmctld ] && [ -x /usr/sbin/slurmd ] && [ -x /usr/bin/sbatch ]; } || missing="$missing slurm-wlm"
  [ -x /usr/sbin/munged ] || missing="$missing munge" ;; esac
# make fuzz: clang with its libFuzzer runtime.
case " $* " in *" --fuzz "*)
  command -v clang++ >/dev/null 2>&1 || missing="$missing clang"
  ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 \
    || missing="$missing libclang-rt-14-dev" ;; esac
# make memcheck: valgrind.
case " $* " in *" --memcheck "*)
  command -v valgrind >/dev/null 2>&1 || missing="$missing valgrind" ;; esac
# make verify: Debian's python3 with numpy, scipy and matplotlib.
case " $* " in *" --verify "*)
  /usr/bin/python3 -c 'import numpy, scipy, matplotlib' >/dev/null 2>&1 \
    || missing="$missing python3 python3-numpy python3-scipy python3-matplotlib" ;; esac
# make bench: python3 and GNU time for the peak memory.
case " $* " in *" --bench "*)
  { [ -x /usr/bin/python3 ] && [ -x /usr/bin/time ]; } || missing="$missing python3 time" ;; esac
# make test-abc, make abc-study: Debian's R with ranger and MASS (and
# adegenet for the worked example on real data).
case " $* " in *" --abc "*)
  command -v Rscript >/dev/null 2>&1 || missing="$missing r-base-core"
  for p in ranger:r-cran-ranger MASS:r-cran-mass adegenet:r-cran-adegenet; do
    Rscript -e "quit(status = !requireNamespace('${p%%:*}', quietly = TRUE))" >/dev/null 2>&1 \
      || missing="$missing ${p#*:}"
  done ;; esac
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = "0" ]; then
  echo "installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq $missing
else
  echo "Tarnwick needs:$missing. Run as root:" >&2
  echo "  apt-get update && apt-get install -y$missing" >&2
  exit 1
fi
