# The two entry points: `make test` (what CI runs) and `make run`.
JOBS ?= $(shell nproc)
PRESET ?= debug

.PHONY: deps configure build test run asan tsan fuzz bench gallery clean

deps:
	@scripts/install-deps

configure: deps
	cmake --preset $(PRESET) >/dev/null

build: configure
	cmake --build --preset $(PRESET) -j $(JOBS)

test: build
	ctest --preset $(PRESET) -j $(JOBS) --timeout 300

run: build
	scripts/run build/$(PRESET)

asan:
	$(MAKE) test PRESET=asan

tsan:
	$(MAKE) test PRESET=tsan

# libFuzzer targets with ASan+UBSan, each run FUZZ_SECONDS (default 60) on fuzz/corpus.
fuzz:
	scripts/fuzz

bench: deps
	cmake --preset release >/dev/null && cmake --build --preset release -j $(JOBS)

clean:
	rm -rf build
