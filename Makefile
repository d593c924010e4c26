# The two commands of the README: `make run` and `make test`.
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Each command first checks that the packages it needs are installed, naming all that are not.
DEPS := $(dir $(abspath $(lastword $(MAKEFILE_LIST))))tools/deps.sh

.PHONY: run build test build-test lint install uninstall package deps bench bench-e2e fuzz crashtest powercut monkey \
  clean

build:
	@bash $(DEPS) check run
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCORVINAL_TESTS=OFF
	cmake --build build -j $(JOBS)

run: build
	./build/corvinal $(ARGS)

build-test:
	@bash $(DEPS) check test
	cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DCORVINAL_SANITIZE=ON -DCORVINAL_TESTS=ON \
	  -DCORVINAL_WERROR=ON
	cmake --build build-test -j $(JOBS)

test: build-test
	cd build-test && ctest --output-on-failure -j $(JOBS)

# The habits CI holds the code to: includes that run down the layers only, the
# repository's clang-format style, a release build without a warning, and clang-tidy.
lint:
	@bash $(DEPS) check lint
	.ci/check-layers
	.ci/check-format
	cmake -S . -B build-lint -DCMAKE_BUILD_TYPE=Release -DCORVINAL_TESTS=OFF -DCORVINAL_WERROR=ON
	cmake --build build-lint -j $(JOBS)
	.ci/check-tidy build-lint

# DESTDIR, when set, is put before PREFIX (a staged install). Every install is recorded in
# build/installed-files.txt, which `make uninstall` reads.
# A build made earlier (by make run) is not configured again, so that `sudo make install`
# leaves the build directory the user's.
install:
	@bash $(DEPS) check install
	@[ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCORVINAL_TESTS=OFF
	cmake --build build -j $(JOBS)
	cmake --install build --prefix $(PREFIX)

uninstall:
	@[ -f build/installed-files.txt ] || { echo "Nothing to uninstall: build/installed-files.txt, which make install writes, is missing." >&2; exit 1; }
	cmake --build build --target uninstall

# A Debian package of the release build: build/corvinal_<version>_<arch>.deb.
package:
	@bash $(DEPS) check package
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCORVINAL_TESTS=OFF
	cmake --build build -j $(JOBS)
	cd build && cpack -G DEB
	@ls build/corvinal_*.deb

# Installs every package that `make run` and `make test` need (apt-get, as root or via sudo).
deps:
	@bash $(DEPS) install run test

# Benchmarks in release mode: every bench/bench_*.cpp program.
bench:
	@bash $(DEPS) check bench
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DCORVINAL_TESTS=OFF -DCORVINAL_BENCH=ON
	cmake --build build-bench -j $(JOBS)
	for b in build-bench/bench/bench_*; do $$b || exit 1; done

# The real program through its screens in tmux against the sqlite3 program and the raw-I/O
# limit, at 100,000 and 1,000,000 listings (E2E_SIZES, E2E_RUNS change them).
bench-e2e: build
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DCORVINAL_TESTS=OFF -DCORVINAL_BENCH=ON
	cmake --build build-bench -j $(JOBS) --target bench_vs_sqlite
	bench/e2e.sh

# libFuzzer targets built with clang, each run for FUZZ_SECONDS on its seed corpus
# tests/fuzz/corpus_<name>; new inputs and any crash land in build-fuzz. Paths are
# absolute, as a fuzz target may change its working directory.
FUZZ_SECONDS ?= 60
fuzz:
	@bash $(DEPS) check fuzz
	cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVINAL_SANITIZE=ON -DCORVINAL_TESTS=OFF -DCORVINAL_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS) --target fuzzers
	for f in $(CURDIR)/build-fuzz/fuzz/fuzz_*; do \
	  name=$$(basename $$f); seeds=$(CURDIR)/tests/fuzz/corpus_$${name#fuzz_}; \
	  out=$(CURDIR)/build-fuzz; mkdir -p $$out/corpus/$$name $$out/artifacts; \
	  $$f -max_total_time=$(FUZZ_SECONDS) -max_len=16384 -artifact_prefix=$$out/artifacts/ \
	    $$out/corpus/$$name $$seeds || exit 1; \
	done

# The real binary killed (SIGKILL) 1,000 times in the middle of its actions, each time
# checked (no repair may be needed) and every listing seen stored looked up. KILL_SEED picks
# another random run; KILL_JOBS runs that many copies side by side, each with its share of
# the kills and a seed of its own (KILL_SEED, KILL_SEED + 1, ...).
KILLS ?= 1000
KILL_SEED ?= $(shell date +%s)
KILL_JOBS ?= 1
crashtest: build-test
	@rm -f build-test/crashtest-*.log; pids=""; \
	for j in $$(seq 0 $$(($(KILL_JOBS) - 1))); do \
	  CORVINAL_KILLS=$$(($(KILLS) / $(KILL_JOBS))) CORVINAL_KILL_SEED=$$(($(KILL_SEED) + j)) \
	    build-test/reliability_test_kill > build-test/crashtest-$$j.log 2>&1 & pids="$$pids $$!"; \
	done; fail=0; for p in $$pids; do wait $$p || fail=1; done; \
	grep -h "seed\|figures\|Failure" build-test/crashtest-*.log; exit $$fail

# The power-loss simulation at full size: 100,000 crash states of a run of adds, updates,
# deletes, an import and a rebuild, each opened, checked and compared with the catalog
# before and after the action in flight. Built without the sanitizers (the short run in
# `make test` has them) and spread over POWERCUT_JOBS runs side by side, each with its
# share of the states and a seed of its own.
POWERCUT_STATES ?= 100000
POWERCUT_SEED ?= $(shell date +%s)
POWERCUT_JOBS ?= 4
powercut:
	cmake -S . -B build-powercut -DCMAKE_BUILD_TYPE=Release -DCORVINAL_TESTS=ON
	cmake --build build-powercut -j $(JOBS) --target reliability_test_powercut
	@rm -f build-powercut/powercut-*.log; pids=""; \
	for j in $$(seq 0 $$(($(POWERCUT_JOBS) - 1))); do \
	  CORVINAL_POWERCUT_STATES=$$(($(POWERCUT_STATES) / $(POWERCUT_JOBS))) \
	  CORVINAL_POWERCUT_SEED=$$(($(POWERCUT_SEED) + j)) \
	    build-powercut/reliability_test_powercut > build-powercut/powercut-$$j.log 2>&1 & \
	  pids="$$pids $$!"; \
	done; fail=0; for p in $$pids; do wait $$p || fail=1; done; \
	grep -h "seed\|figures\|Failure\|needs\|neither" build-powercut/powercut-*.log; exit $$fail

# A million random keys on every screen under the sanitizers, the catalogs checked at the
# end; then 200,000 more on a catalog damaged afresh before every run.
MONKEY_KEYS ?= 1000000
MONKEY_DAMAGED_KEYS ?= 200000
MONKEY_SEED ?= $(shell date +%s)
monkey: build-test
	CORVINAL_MONKEY_KEYS=$(MONKEY_KEYS) CORVINAL_MONKEY_DAMAGED_KEYS=$(MONKEY_DAMAGED_KEYS) \
	  CORVINAL_MONKEY_SEED=$(MONKEY_SEED) build-test/reliability_test_monkey

clean:
	rm -rf build build-test build-lint build-bench build-fuzz build-powercut
