# Thin wrappers over CMake; each target first installs what is missing.
BUILD      ?= build
SAN_BUILD  ?= build-sanitize
BENCH_BUILD?= build-bench
JOBS       ?= $(shell nproc)

RUN_PKGS   := cmake make g++ pkg-config qt6-base-dev libgl-dev fonts-liberation2 dpkg-dev qt6-wayland
TEST_PKGS  := $(RUN_PKGS) xvfb xdotool x11-utils desktop-file-utils appstream groff-base man-db \
              devscripts dbus weston xwayland
BENCH_PKGS := $(RUN_PKGS) libbenchmark-dev libssl-dev

BENCHES    := bench_digest bench_game

CTEST = ctest --output-on-failure -j $(JOBS)

.PHONY: all build run test sanitize bench package clean deps-run deps-test deps-bench

all: build

deps-run:
	@./scripts/ensure-packages $(RUN_PKGS)
deps-test:
	@./scripts/ensure-packages $(TEST_PKGS)
deps-bench:
	@./scripts/ensure-packages $(BENCH_PKGS)

CONFIGURE = @test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps-run
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS)

# Without a usable display the game itself says so in one line and ends with status 1.
run: build
	@"$(BUILD)/app/morvelt"

test: deps-test
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && $(CTEST)

sanitize: deps-test
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1" -DMORVELT_SANITIZE=ON
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  $(CTEST)

bench: deps-bench
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DMORVELT_BENCH=ON -DBUILD_TESTING=OFF
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	@for b in $(BENCHES); do echo "== $$b"; QT_QPA_PLATFORM=offscreen $(BENCH_BUILD)/bench/$$b || exit 1; done

package: deps-test build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(BENCH_BUILD)
