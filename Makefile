# SPDX-License-Identifier: MIT
# Thin wrappers over the CMake presets (CMakePresets.json); each target first installs what is
# missing. The presets fix the build folders: build, build-sanitize and build-bench.
BUILD      := build
SAN_BUILD  := build-sanitize
BENCH_BUILD:= build-bench
JOBS       ?= $(shell nproc)

RUN_PKGS   := cmake make g++ pkg-config qt6-base-dev libgl-dev fonts-liberation2
TEST_PKGS  := $(RUN_PKGS) xvfb xdotool x11-utils desktop-file-utils appstream dpkg-dev groff-base man-db lintian
BENCH_PKGS := $(RUN_PKGS) libbenchmark-dev libssl-dev

# The options of ctest and cmake --build that are not in the presets: how many jobs this
# machine runs at once.
CTEST = ctest -j $(JOBS)

.PHONY: all build run test sanitize bench package clean deps-run deps-test deps-bench

all: build

deps-run:
	@./scripts/ensure-packages $(RUN_PKGS)
deps-test:
	@./scripts/ensure-packages $(TEST_PKGS)
deps-bench:
	@./scripts/ensure-packages $(BENCH_PKGS)

CONFIGURE = @test -f $(BUILD)/CMakeCache.txt || cmake --preset default

build: deps-run
	$(CONFIGURE)
	cmake --build --preset default -j $(JOBS)

run: build
	@if [ -z "$${DISPLAY:-}" ] && [ -z "$${WAYLAND_DISPLAY:-}" ]; then \
	  echo "No display found (DISPLAY is not set): run 'make run' on a desktop, or try 'xvfb-run make run'."; \
	  exit 1; \
	fi
	./$(BUILD)/app/morvelt

test: deps-test
	$(CONFIGURE)
	cmake --build --preset default -j $(JOBS)
	$(CTEST) --preset default

# The sanitizer options and the leak suppressions are the test preset's: ctest --preset
# sanitize in a built build-sanitize is the same run.
sanitize: deps-test
	cmake --preset sanitize
	cmake --build --preset sanitize -j $(JOBS)
	$(CTEST) --preset sanitize

# The benchmarks run one after another (ctest --preset bench); the last lines say for each
# goal whether this run met it.
bench: deps-bench
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)
	ctest --preset bench
	@echo "== goals of this run"
	@bench/report-goals $(BENCH_BUILD)/bench-goals.tsv

package: deps-test build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(BENCH_BUILD)
