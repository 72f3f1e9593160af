# SPDX-License-Identifier: MIT
# Thin wrappers over the CMake presets (CMakePresets.json); each target first installs what is
# missing. The presets fix the build folders: build, build-sanitize, build-bench and build-dev.
BUILD      := build
SAN_BUILD  := build-sanitize
BENCH_BUILD:= build-bench
DEV_BUILD  := build-dev
JOBS       ?= $(shell nproc)

RUN_PKGS   := cmake make g++ pkg-config qt6-base-dev qt6-base-private-dev qt6-qpa-plugins libdbus-1-dev libxcb1-dev libgl-dev fonts-liberation2 dpkg-dev qt6-wayland
PAGE_PKGS  := $(RUN_PKGS) php8.2-cli php8.2-sqlite3 php8.2-pgsql php8.2-mbstring php8.2-opcache
# The tests press keys through XTest.
TEST_PKGS  := $(PAGE_PKGS) libxcb-xtest0-dev xvfb xdotool x11-utils x11-apps x11-xkb-utils openbox metacity xfwm4 xfconf desktop-file-utils appstream groff-base man-db \
              lintian devscripts dbus weston xwayland adwaita-qt6 qt6-gtk-platformtheme \
              phpunit postgresql chromium chromium-driver python3-selenium \
              nginx apache2 php8.2-fpm curl \
              stress-ng faketime locales at-spi2-core python3-pyatspi orca speech-dispatcher
BENCH_PKGS := $(PAGE_PKGS) libbenchmark-dev libssl-dev wrk curl nginx php8.2-fpm postgresql
# make lint: clang-format, shellcheck, php -l and PHP_CodeSniffer (scripts/lint tells more).
LINT_PKGS  := git clang-format shellcheck php-codesniffer php8.2-cli
# CPack's Debian generator needs file to find the programs whose libraries dpkg-shlibdeps reads.
PACKAGE_PKGS := $(RUN_PKGS) file
PORT       ?= 8080

# The options of ctest and cmake --build that are not in the presets: how many jobs this
# machine runs at once.
CTEST = ctest -j $(JOBS)

.PHONY: all build run test sanitize stress bench package clean highscore lint deps-run deps-test deps-bench deps-page deps-package deps-lint

all: build

deps-run:
	@./scripts/ensure-packages $(RUN_PKGS)
deps-test:
	@./scripts/ensure-packages $(TEST_PKGS)
deps-bench:
	@./scripts/ensure-packages $(BENCH_PKGS)
deps-page:
	@./scripts/ensure-packages $(PAGE_PKGS)
deps-package:
	@./scripts/ensure-packages $(PACKAGE_PKGS)
deps-lint:
	@./scripts/ensure-packages $(LINT_PKGS)

# A folder not configured yet is configured by the preset that owns it, any other folder with
# the project's defaults; without the tests, whose packages are make test's. A folder that
# make test configured keeps its tests.
PRESET_build          := default
PRESET_build-sanitize := sanitize
PRESET_build-bench    := bench
PRESET_build-dev      := dev
CONFIGURE = @test -f $(BUILD)/CMakeCache.txt || \
	cmake $(if $(PRESET_$(BUILD)),--preset $(PRESET_$(BUILD)),-S . -B $(BUILD)) -DBUILD_TESTING=OFF

# The game alone. The folder may be given: make run BUILD=build-sanitize builds and runs that
# build's game.
build: deps-run
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS) --target morvelt

# Without a usable display the game itself says so in one line and ends with status 1.
run: build
	@"$(BUILD)/app/morvelt"

# Configured each time with the tests: make run may have configured the folder without them.
test: deps-test
	cmake --preset default -DBUILD_TESTING=ON
	cmake --build --preset default -j $(JOBS)
	$(CTEST) --preset default

# The sanitizer options and the leak suppressions are the test preset's: ctest --preset
# sanitize in a built build-sanitize is the same run.
sanitize: deps-test
	cmake --preset sanitize -DBUILD_TESTING=ON
	cmake --build --preset sanitize -j $(JOBS)
	$(CTEST) --preset sanitize

# The suite N times, each entry's passed runs counted (tests/stress; its head lists the options):
# make stress STRESS="-n 10 --load".
STRESS ?= -n 10
stress:
	./tests/stress $(STRESS)

# The benchmarks run one after another (ctest --preset bench); the last lines say for each
# goal whether this run met it.
bench: deps-bench
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)
	ctest --preset bench
	@echo "== highscore page"; MORVELT_BENCH_GOALS=$(CURDIR)/$(BENCH_BUILD)/bench-goals.tsv ./bench/highscore.sh
	@echo "== goals of this run"
	@bench/report-goals $(BENCH_BUILD)/bench-goals.tsv

# The highscore page on PHP's built-in server, with this build's salt and a SQLite file in $(BUILD).
highscore: deps-page
	$(CONFIGURE)
	@test -f $(BUILD)/highscore/settings.ini || cmake -S . -B $(BUILD) >/dev/null
	@echo "Highscore page: http://127.0.0.1:$(PORT)/morvelt/index.php"
	@echo "A game that enters its scores there (same salt, read from $(BUILD)/highscore/game-salt.cmake):"
	@echo "  cmake -S . -B build-local -C $(BUILD)/highscore/game-salt.cmake -DMORVELT_HIGHSCORE_PAGE_URL=http://127.0.0.1:$(PORT)/morvelt/index.php && cmake --build build-local --target morvelt && ./build-local/app/morvelt"
	MORVELT_HIGHSCORE_SETTINGS=$(CURDIR)/$(BUILD)/highscore/settings.ini php -S 127.0.0.1:$(PORT) -t highscore/public

# The tree's style: the C++ formatted and within the column limit, the shell scripts and the
# PHP clean.
lint: deps-lint
	@./scripts/lint

# The package needs only what the build needs, and file; the test suite's packages stay out.
package: deps-package build
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(BENCH_BUILD) $(DEV_BUILD)
