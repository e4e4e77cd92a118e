# Tarnwick: the commands of the README. Every target installs what is missing.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
JOBS ?= $(shell nproc)
CMAKE_ARGS ?=
EXAMPLE ?= examples/colonisation.txt

.PHONY: all build run test test-sanitize clean

all: build

build:
	@sh tools/ensure-deps.sh
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DTARNWICK_TESTS=OFF $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS) --target Tarnwick

# Builds and runs the example; its result files go to results/. The link lets
# a condition file named as examples/... be found from there too. EXAMPLE may
# be relative to the checkout or absolute.
run: build
	mkdir -p results
	ln -sfn ../examples results/examples
	cd results && ../$(BUILD)/Tarnwick $(if $(filter /%,$(EXAMPLE)),$(EXAMPLE),../$(EXAMPLE))
	@echo "result files written to results/"

test:
	@sh tools/ensure-deps.sh --tests --workflow
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DTARNWICK_TESTS=ON $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-sanitize:
	@sh tools/ensure-deps.sh --tests
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_SANITIZE=ON -DTARNWICK_TESTS=ON $(CMAKE_ARGS)
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

# Also removes what killed runs left under results/ (temporary result files
# and free lock files; README "How the files are replaced").
clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)
	@sh tools/remove-partial-results.sh results

# Times whole runs of the scenarios in bench/scenarios against the generator
# alone, and checks that peak memory stays flat in the replicates (about a
# minute after the build); bench/README.md explains the table. The table
# scenario runs at most JOBS threads (default: all cores), e.g. make bench JOBS=4.
BENCH_BUILD ?= build-bench
.PHONY: bench
bench:
	@sh tools/ensure-deps.sh --bench
	@status=0; /usr/bin/python3 bench/run_benchmarks.py --build $(BENCH_BUILD) || status=1; \
	  /usr/bin/python3 bench/table_benchmark.py --build $(BENCH_BUILD) --no-build --jobs $(JOBS) || status=1; \
	  exit $$status

# The loaders (Python load, R read_tarnwick) on a 10^5-replicate run and the
# ABC table reader on a 10^5-row table: time and peak memory against the
# tables' size; then a forest estimate on that table (five parameters, 500
# trees, 4 threads or JOBS if fewer), as it is and with 20000 draws per tree
# (bench/README.md; about 15 minutes). The run and table are made once into
# BENCH_BUILD/loader-data (about two minutes) and reused.
.PHONY: abc-bench
abc-bench:
	@sh tools/ensure-deps.sh --bench --loaders --r-package --abc
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release \
	  $(if $(wildcard $(BENCH_BUILD)/CMakeCache.txt),,-DTARNWICK_TESTS=OFF) $(CMAKE_ARGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target Tarnwick
	@status=0; /usr/bin/python3 bench/loader_benchmark.py --build $(BENCH_BUILD) || status=1; \
	  /usr/bin/python3 bench/forest_benchmark.py --build $(BENCH_BUILD) --threads 4 --jobs $(JOBS) \
	    --tree-sample 20000 || status=1; \
	  exit $$status

# The table samplers of demography/variate_tables.h against Boost over all
# 2^32 generator outputs, one line per parameter with its mismatches (about
# two minutes on two cores for the default five parameters). SAMPLERS picks
# others, e.g. SAMPLERS="geometric:0.2 poisson:3.5".
SAMPLERS ?=
SAMPLER_JOBS ?= 2
.PHONY: check-samplers
check-samplers:
	@sh tools/ensure-deps.sh
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release \
	  $(if $(wildcard $(BENCH_BUILD)/CMakeCache.txt),,-DTARNWICK_TESTS=OFF) $(CMAKE_ARGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target sampler_check
	$(BENCH_BUILD)/sampler_check -j $(SAMPLER_JOBS) $(SAMPLERS)

# Fuzzes the parameter reader with libFuzzer (one worker) for FUZZ_SECONDS;
# new crashing inputs are left in build-fuzz/artifacts/.
FUZZ_SECONDS ?= 600
.PHONY: fuzz memcheck
fuzz:
	sh fuzz/run_fuzz.sh $(FUZZ_SECONDS)

# Every example under valgrind memcheck; fails on any error or leak.
memcheck:
	sh tools/memcheck.sh

# Figures of a finished run: RESULTS is its base name with the folder, e.g.
# make plots RESULTS=results/test; the figures go to results/test_plots/.
RESULTS ?=
.PHONY: plots
plots:
	@test -n "$(RESULTS)" || { echo "Use: make plots RESULTS=basename (for example RESULTS=results/test)" >&2; exit 1; }
	@/usr/bin/python3 -c 'import matplotlib, numpy' >/dev/null 2>&1 || sh tools/ensure-deps.sh --plots
	/usr/bin/python3 tools/plot_results.py $(RESULTS)

# The Python loaders installed as a package (pip, in a fresh virtual
# environment) and tests/python run on it under pytest.
.PHONY: test-python
test-python: build
	@sh tools/ensure-deps.sh --python-package
	sh tools/test-python-package.sh $(BUILD)/Tarnwick

# Installs Tarnwick into PREFIX/bin and its manual page into PREFIX/share/man/man1.
PREFIX ?= /usr/local
.PHONY: install
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The R loader as an R package (R/): install-r installs it into R's library
# (R_LIBRARY, default R's own; as root) or another one; test-r builds the
# package and runs R CMD check on it (its testthat tests and examples, no
# manual: no LaTeX needed), failing on any error, warning or note.
R_LIBRARY ?=
.PHONY: install-r test-r
install-r:
	@sh tools/ensure-deps.sh --r-package
	R CMD INSTALL $(if $(R_LIBRARY),-l $(R_LIBRARY)) R

test-r:
	@sh tools/ensure-deps.sh --r-package
	sh tools/check-r-package.sh

# Runs the program on scenarios with known answers of population-genetics
# theory (a few minutes); verdicts, figures and index.md go to verify-results/.
VERIFY_OUT ?= verify-results
VERIFY_JOBS ?= 2
.PHONY: verify
verify: build
	@sh tools/ensure-deps.sh --verify
	/usr/bin/python3 -m unittest -q verify/test_driver.py
	/usr/bin/python3 verify/verify.py --tarnwick $(BUILD)/Tarnwick --out $(VERIFY_OUT) --jobs $(VERIFY_JOBS)

# The quick subset of make verify (well under a minute on two cores): every
# check but the long records of the coalescence factor inside the records,
# so phi after the records is checked for every offspring model. CI runs it.
.PHONY: verify-quick
verify-quick: build
	@sh tools/ensure-deps.sh --verify
	/usr/bin/python3 -m unittest -q verify/test_driver.py
	/usr/bin/python3 verify/verify.py --tarnwick $(BUILD)/Tarnwick --out $(VERIFY_OUT) --jobs $(VERIFY_JOBS) --quick

# Recomputes the output columns of small runs from their genotype and
# demography files with the formulas of docs/model.md (Python, a few seconds).
.PHONY: test-columns
test-columns: build
	@sh tools/ensure-deps.sh --verify
	/usr/bin/python3 verify/columns.py --tarnwick $(BUILD)/Tarnwick

# The figures of docs/model.md, from the program's own code (growth factor of
# the example's Allee sets) into docs/figures/.
.PHONY: docs-figures
docs-figures: build
	@/usr/bin/python3 -c 'import matplotlib' >/dev/null 2>&1 || sh tools/ensure-deps.sh --plots
	cmake --build $(BUILD) -j $(JOBS) --target growth_curve
	/usr/bin/python3 docs/make_figures.py --growth-curve $(BUILD)/growth_curve

# The HTML manual (README as its front page, the pages of docs/) with Debian's
# mkdocs into build-docs/site/ (open build-docs/site/index.html); warnings,
# such as a broken link, are errors. Then the links between the pages, and
# every command of docs/tutorial.md run with its output compared.
.PHONY: docs
docs: build
	@sh tools/ensure-deps.sh --docs
	/usr/bin/python3 tools/build_docs.py --out build-docs
	/usr/bin/python3 tests/docs/test_links.py
	/usr/bin/python3 tests/docs/test_tutorial.py --build $(BUILD)

# The chunked-run workflow on a real one-node Slurm started on this machine
# (tools/slurm/start.sh; stopped again afterwards, also when the test fails):
# the merged result must equal that of a local run.
.PHONY: test-cluster
test-cluster:
	@sh tools/ensure-deps.sh --tests --cluster
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DTARNWICK_TESTS=ON $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS) --target Tarnwick Tarnwick_with_genotypes
	TARNWICK_BINARY=$(BUILD)/Tarnwick_with_genotypes /usr/bin/python3 tests/workflow/test_cluster.py

# The loaders and exports in a real R session: the R and Python loaders give
# equal tables, and adegenet reads the Genepop exports to the same numbers of
# alleles, gene diversities and FST as Tarnwick's columns (about half a minute).
.PHONY: test-interop
test-interop: build
	@sh tools/ensure-deps.sh --interop
	TARNWICK_BINARY=$(BUILD)/Tarnwick /usr/bin/python3 tests/interop/test_loaders_agree.py
	TARNWICK_BINARY=$(BUILD)/Tarnwick /usr/bin/python3 tests/interop/test_loader_faults.py
	TARNWICK_BINARY=$(BUILD)/Tarnwick /usr/bin/python3 tests/interop/test_adegenet.py
	TARNWICK_BINARY=$(BUILD)/Tarnwick /usr/bin/python3 tests/interop/test_study_adegenet.py

# The same result files from a Release and a Debug build of every example, as
# built and under all 32 combinations of the switch options: the optimiser
# must never change a result.
DEBUG_BUILD ?= build-debug
.PHONY: compare-builds
compare-builds: build
	cmake -S . -B $(DEBUG_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTARNWICK_TESTS=OFF $(CMAKE_ARGS)
	cmake --build $(DEBUG_BUILD) -j $(JOBS) --target Tarnwick
	sh tools/compare-builds.sh $(BUILD)/Tarnwick $(DEBUG_BUILD)/Tarnwick

# Builds two commits side by side (Release, temporary git worktrees, all 32
# build-switch combinations) and runs both on N random valid parameter files,
# comparing exit status, standard output, standard error and every result
# file byte for byte. BASE is required; HEAD defaults to HEAD ("." is the
# working tree with its uncommitted changes); about 3 minutes for N=1000.
BASE ?=
HEAD ?= HEAD
N ?= 1000
COMPARE_SEED ?= 1
.PHONY: compare-commits
compare-commits:
	@test -n "$(BASE)" || { echo "Use: make compare-commits BASE=<rev> [HEAD=<rev>|.] [N=1000] [COMPARE_SEED=1]" >&2; exit 2; }
	@sh tools/ensure-deps.sh
	sh tools/compare-commits.sh -n $(N) -s $(COMPARE_SEED) -j 3 $(BASE) $(HEAD)

# Checks of the ABC inference code (abc/) on toy models with known posteriors
# and of its command line; needs R with ranger and MASS, not the C++ build.
.PHONY: test-abc
test-abc:
	@sh tools/ensure-deps.sh --abc
	Rscript abc/tests/test_toys.R
	Rscript abc/tests/test_toys_exact.R
	Rscript abc/tests/test_cli.R
	Rscript abc/tests/test_honest.R
	Rscript abc/tests/test_table.R

# Validation of the ABC methods on pseudo-observed data of a colonisation
# study (abc/study/): ABC_SIMULATIONS simulations (half per model),
# ABC_PODS pseudo-observed sets, ABC_TREES trees; coverage, errors, model
# choice, figures and index.md go to ABC_STUDY_OUT. abc-study-ci is the small
# version CI runs.
ABC_STUDY_OUT ?= abc-study-results
ABC_SIMULATIONS ?= 20000
ABC_PODS ?= 1000
ABC_TREES ?= 500
ABC_THREADS ?= 2
ABC_SEED ?= 2024
# The study's template and more table options, e.g. ABC_TABLE_OPTIONS="--statistics study".
ABC_TEMPLATE ?= abc/study/template.txt
ABC_TABLE_OPTIONS ?=
.PHONY: abc-study abc-study-ci
abc-study: build
	@sh tools/ensure-deps.sh --abc
	sh abc/study/run_study.sh $(BUILD)/Tarnwick $(ABC_STUDY_OUT) $(ABC_SIMULATIONS) $(ABC_PODS) $(ABC_TREES) $(ABC_THREADS) $(ABC_SEED) $(ABC_TEMPLATE) $(ABC_TABLE_OPTIONS)

abc-study-ci:
	$(MAKE) abc-study ABC_STUDY_OUT=abc-study-ci-results ABC_SIMULATIONS=4000 ABC_PODS=100 ABC_TREES=100

# The worked example on real data: adegenet's nancycats colonies P04 (source)
# and P09 (colonised) to Genepop, observed statistics, a reference table,
# model choice, fit, estimates and figures in ABC_EXAMPLE_OUT.
ABC_EXAMPLE_OUT ?= abc-example
.PHONY: abc-example
abc-example: build
	@sh tools/ensure-deps.sh --abc
	sh abc/example/run_example.sh $(BUILD)/Tarnwick $(ABC_EXAMPLE_OUT) $(ABC_SIMULATIONS) $(ABC_TREES) $(ABC_THREADS) $(ABC_SEED)
