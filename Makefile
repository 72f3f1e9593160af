# Thin wrappers over CMake; each target first installs what is missing.
BUILD      ?= build
SAN_BUILD  ?= build-sanitize
BENCH_BUILD?= build-bench
JOBS       ?= $(shell nproc)

RUN_PKGS   := cmake make g++ pkg-config qt6-base-dev libgl-dev fonts-liberation2
PAGE_PKGS  := $(RUN_PKGS) php8.2-cli php8.2-sqlite3 php8.2-pgsql php8.2-mbstring
TEST_PKGS  := $(PAGE_PKGS) xvfb xdotool x11-utils desktop-file-utils appstream dpkg-dev groff-base man-db \
              phpunit postgresql chromium chromium-driver python3-selenium
BENCH_PKGS := $(PAGE_PKGS) libbenchmark-dev libssl-dev wrk curl
PORT       ?= 8080

BENCHES    := bench_digest bench_game

CTEST = ctest --output-on-failure -j $(JOBS)

.PHONY: all build run test sanitize bench package clean highscore deps-run deps-test deps-bench deps-page

all: build

deps-run:
	@./scripts/ensure-packages $(RUN_PKGS)
deps-test:
	@./scripts/ensure-packages $(TEST_PKGS)
deps-bench:
	@./scripts/ensure-packages $(BENCH_PKGS)
deps-page:
	@./scripts/ensure-packages $(PAGE_PKGS)

CONFIGURE = @test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps-run
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -z "$${DISPLAY:-}" ] && [ -z "$${WAYLAND_DISPLAY:-}" ]; then \
	  echo "No display found (DISPLAY is not set): run 'make run' on a desktop, or try 'xvfb-run make run'."; \
	  exit 1; \
	fi
	./$(BUILD)/app/morvelt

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
	@echo "== highscore page"; ./bench/highscore.sh

# The highscore page on PHP's built-in server, with this build's salt and a SQLite file in $(BUILD).
highscore: deps-page
	$(CONFIGURE)
	@test -f $(BUILD)/highscore/settings.ini || cmake -S . -B $(BUILD) >/dev/null
	@echo "Highscore page: http://127.0.0.1:$(PORT)/morvelt/index.php"
	@echo "A game that enters its scores there (same salt, read from $(BUILD)/highscore/game-salt.cmake):"
	@echo "  cmake -S . -B build-local -C $(BUILD)/highscore/game-salt.cmake -DMORVELT_HIGHSCORE_PAGE_URL=http://127.0.0.1:$(PORT)/morvelt/index.php && cmake --build build-local --target morvelt && ./build-local/app/morvelt"
	MORVELT_HIGHSCORE_SETTINGS=$(CURDIR)/$(BUILD)/highscore/settings.ini php -S 127.0.0.1:$(PORT) -t highscore/public

package: deps-test build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(BENCH_BUILD)
