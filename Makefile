# Two commands set everything up on a fresh Debian machine:
#   make run    installs what the program needs, builds the two programs alone and starts the window
#   make test   installs what the tests need, builds and runs every test
#   make fuzz   builds the fuzz targets with clang and runs each for FUZZ_SECONDS (default 60)
#   make bench  installs what the benchmarks need, builds them optimised and runs them
#   make install installs the programs and their desktop files under PREFIX (default /usr/local)
#   make package builds the Debian package in the build folder
#   make format  formats the C++ sources in place with clang-format (.clang-format)
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

CMAKE_CONFIGURE = cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DCMAKE_INSTALL_PREFIX=$(PREFIX)

.PHONY: all deps test-deps configure build programs run test fuzz install package bench format clean

all: build

deps:
	@scripts/install-deps

test-deps:
	@scripts/install-deps --test

configure:
	@$(CMAKE_CONFIGURE) >/dev/null

build: deps configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# The window and the tool only, none of the test programs: what `make run` waits for.
PROGRAMS = vignel vignelsheet
programs: deps configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target $(PROGRAMS)

run: programs
	$(BUILD_DIR)/src/main/vignel

# Both builds of the tests treat compiler warnings as errors (VIGNEL_WERROR).
# The suite runs twice: as built, then built again with AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer, where any report fails its test. tests/sanitizer/lsan.supp names what
# third-party libraries keep for the process's life or lose. The install and package checks run only in the
# first pass: sanitized programs carry their build folder and are never packaged.
ASAN_DIR ?= $(BUILD_DIR)-asan
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=0:detect_stack_use_after_return=0 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizer/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

test: test-deps
	@$(CMAKE_CONFIGURE) -DVIGNEL_WERROR=ON >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)
	@cmake -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIGNEL_SANITIZE=ON -DVIGNEL_WERROR=ON >/dev/null
	@cmake --build $(ASAN_DIR) -j $(JOBS)
	cd $(ASAN_DIR) && QT_QPA_PLATFORM=offscreen $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS) -E '^(install|package)_test$$'

# libFuzzer on the picture readers, each target for FUZZ_SECONDS; fails on any finding, which is left
# in $(FUZZ_DIR)/findings-<target>/ (keep it as a regression file under tests/data/regress/).
FUZZ_DIR ?= $(BUILD_DIR)-fuzz
FUZZ_SECONDS ?= 60
FIXTURES ?= $(CURDIR)/../shared/fixtures
fuzz: test-deps
	@cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
		-DVIGNEL_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_bmp fuzz_jpeg fuzz_exif fuzz_profile fuzz_picture fuzz_qt_picture
	fuzz/run-fuzzer $(FUZZ_DIR) $(FUZZ_SECONDS) $(FIXTURES)

# DESTDIR, when given, stages the files under another root, as packagers do.
install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# The .deb lands in the build folder; `apt install ./$(BUILD_DIR)/vignel_*.deb` installs it.
package: build
	@cd $(BUILD_DIR) && cpack -G DEB

# Benchmarks in their own optimised build: Google Benchmark timings, then the comparison with ImageMagick and libvips.
BENCH_DIR ?= $(BUILD_DIR)-bench
bench:
	@scripts/install-deps --bench
	@cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIGNEL_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
	@cmake --build $(BENCH_DIR) -j $(JOBS) --target vignel_bench vignelsheet
	QT_QPA_PLATFORM=offscreen $(BENCH_DIR)/bench/vignel_bench
	bench/compare.sh $(BENCH_DIR)/src/main/vignelsheet

# Every C++ file the project tracks, through the repository's .clang-format.
format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR) $(BENCH_DIR) $(ASAN_DIR) $(FUZZ_DIR)
