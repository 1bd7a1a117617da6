# The two entry points: `make test` (what CI runs) and `make run`.
# JOBS: parallel compile jobs and test processes (default: every core).
JOBS ?= $(shell nproc)
PRESET ?= debug

.PHONY: deps configure build test run gallery service asan tsan fuzz fuzz-build bench clean

deps:
	@scripts/install-deps

configure: deps
	cmake --preset $(PRESET) >/dev/null

build: configure
	cmake --build --preset $(PRESET) -j $(JOBS)

test: build
	ctest --preset $(PRESET) -j $(JOBS) --timeout 300

# The app in a window (or say how to run it headless); ARGS go to the program. Builds the
# program (the service is embedded) and the resources the build draws, not the tests.
run: configure
	cmake --build --preset $(PRESET) -j $(JOBS) --target vesparin
	scripts/run build/$(PRESET) $(ARGS)

# The UI layer's and the app's sample screens as PNGs in build/<preset>/gallery.
gallery: configure
	cmake --build --preset $(PRESET) -j $(JOBS) --target ui-gallery app-gallery
	scripts/run build/$(PRESET) gallery

# The local stand-in service alone, in the foreground (127.0.0.1:8765; Ctrl-C stops it).
service: configure
	cmake --build --preset $(PRESET) -j $(JOBS) --target vesparin-service
	scripts/run build/$(PRESET) service

asan:
	$(MAKE) test PRESET=asan

tsan:
	$(MAKE) test PRESET=tsan

# libFuzzer targets with ASan+UBSan, each run FUZZ_SECONDS (default 60) on fuzz/corpus.
fuzz:
	JOBS=$(JOBS) scripts/fuzz

# The same targets built and not run (CI checks that they compile).
fuzz-build:
	JOBS=$(JOBS) scripts/fuzz --build-only

bench: deps
	cmake --preset release >/dev/null && cmake --build --preset release -j $(JOBS)

clean:
	rm -rf build
