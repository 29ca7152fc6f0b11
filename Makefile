# The two commands of the README: `make run` plays the sample deck, `make test` runs every test.
# Both install what is missing first.

JOBS ?= $(shell nproc)
# Seconds each fuzz target runs: briefly in `make test`, longer in `make fuzz`.
TEST_FUZZ_SECONDS ?= 30
FUZZ_SECONDS ?= 600
DECK ?= decks/fruit
# Benchmarks: medians of interleaved repetitions. Start-up: runs of each program.
BENCH_ARGS ?= --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
	--benchmark_min_time=0.2 --benchmark_display_aggregates_only=true
STARTUP_RUNS ?= 20

.PHONY: run test test-debug test-sanitize fuzz bench startup build deps-run deps-test clean

run: deps-run
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target Tweelo
	cd $(DECK) && "$(CURDIR)/build/release/app/Tweelo"

build: deps-run
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

# Every test in the debug build, again under AddressSanitizer and UBSan (with the saved fuzz
# corpora), then each fuzz target for a short while.
test: deps-test
	$(MAKE) --no-print-directory test-debug
	$(MAKE) --no-print-directory test-sanitize
	scripts/fuzz.sh $(TEST_FUZZ_SECONDS)

test-debug:
	cmake --preset debug
	cmake --build --preset debug -j $(JOBS)
	ctest --preset debug -j $(JOBS)

# The sanitize test preset stops at the first ASan or UBSan report with a stack, and looks for
# leaks at exit, static initialisation order and use of returned stack frames.
test-sanitize:
	cmake --preset sanitize
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)

fuzz: deps-test
	scripts/fuzz.sh $(FUZZ_SECONDS)

# The benchmarks in bench/ (Release build), then their targets as ratios (BENCHMARKS.md).
bench: deps-test
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS) --target tweelo_bench
	build/bench/bench/tweelo_bench $(BENCH_ARGS)

# Start-up to the first frame and peak RSS, Tweelo against two bare Qt windows (one with its
# two buttons), under Xvfb.
startup: deps-run
	scripts/startup.sh $(STARTUP_RUNS)

deps-run:
	@scripts/install-deps.sh run

deps-test:
	@scripts/install-deps.sh test

clean:
	rm -rf build
