# The two commands of the README: `make run` plays the sample deck, `make test` runs every test.
# Both install what is missing first.

JOBS ?= $(shell nproc)
DECK ?= decks/fruit

.PHONY: run test build deps-run deps-test clean

run: deps-run
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target Tweelo
	cd $(DECK) && "$(CURDIR)/build/release/app/Tweelo"

build: deps-run
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

test: deps-test
	cmake --preset debug
	cmake --build --preset debug -j $(JOBS)
	ctest --preset debug -j $(JOBS)

deps-run:
	@scripts/install-deps.sh run

deps-test:
	@scripts/install-deps.sh test

clean:
	rm -rf build
