# Two commands for a new machine: `make run` builds and starts Korvane in a
# demonstration folder, `make test` builds and runs every test (also under
# AddressSanitizer and UndefinedBehaviorSanitizer). `make run` builds only the
# program and installs only what that needs; `make test` installs the rest.

BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
DEMO_DIR   := $(BUILD)/demo
PREFIX     ?= /usr/local
# What building and running the program needs (python3 runs the build's layer
# check), then what the tests, benchmarks and fuzz targets need besides.
RUN_PACKAGES    := cmake g++ make python3
DEBIAN_PACKAGES := $(RUN_PACKAGES) googletest libgtest-dev libgmock-dev libbenchmark-dev tmux midicsv python3-mido \
                   clang clang-format parallel dpkg-dev

.PHONY: all run test test-plain test-asan test-tsan deps deps-run bench bench-micro fuzz install deb clean format format-check

all: $(BUILD)/korvane

# Installs the Debian packages of $(1) that are missing: as root with
# apt-get, otherwise it prints the one line to run.
define install_packages
	@missing=""; for p in $(1); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = "0" ]; then \
	    echo "Installing:$$missing"; \
	    DEBIAN_FRONTEND=noninteractive apt-get install -y -q $$missing >/dev/null || \
	    { apt-get update -q >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y -q $$missing >/dev/null; }; \
	  else \
	    echo "Missing Debian packages. Run:"; echo "  sudo apt-get install -y$$missing"; exit 1; \
	  fi; \
	fi
endef

deps:
	$(call install_packages,$(DEBIAN_PACKAGES))

deps-run:
	$(call install_packages,$(RUN_PACKAGES))

$(BUILD)/Makefile: CMakeLists.txt
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

$(ASAN_BUILD)/Makefile: CMakeLists.txt
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKORVANE_SANITIZE=ON >/dev/null

# The program and the demonstration files' writer alone, not the tests.
$(BUILD)/korvane: deps-run $(BUILD)/Makefile FORCE
	cmake --build $(BUILD) -j $(JOBS) --target korvane korvane_demo_files

FORCE:

run: $(BUILD)/korvane
	@mkdir -p $(DEMO_DIR)
	@$(BUILD)/korvane_demo_files $(DEMO_DIR)
	cd $(DEMO_DIR) && ../korvane

test: deps format-check test-plain test-asan test-tsan

# The style is .clang-format's: `make format` applies it, `make format-check`
# fails on any file that differs from it.
CLANG_FORMAT ?= clang-format
FORMAT_FILES = $(shell find src tests bench fuzz tools -name '*.cpp' -o -name '*.h' | sort)
format:
	$(CLANG_FORMAT) -i $(FORMAT_FILES)

format-check:
	$(CLANG_FORMAT) --dry-run -Werror $(FORMAT_FILES)

# Each test run ends with a line that counts the tests skipped and why (read
# from ctest's results); it keeps ctest's exit status. A build folder that
# `make run` configured without GoogleTest is configured again, to find it.
# The corpus tests read the folder KORVANE_CORPUS names (../shared/corpus by
# default, relative to this folder).
CTEST = ctest --output-on-failure --no-tests=error -j $(JOBS) --output-junit ctest-results.xml
SKIP_SUMMARY = status=$$?; python3 $(CURDIR)/tools/skip_summary.py ctest-results.xml || status=1; exit $$status

test-plain: $(BUILD)/Makefile
	cmake -S . -B $(BUILD) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && $(CTEST); $(SKIP_SUMMARY)

test-asan: $(ASAN_BUILD)/Makefile
	cmake -S . -B $(ASAN_BUILD) >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 $(CTEST); $(SKIP_SUMMARY)

# The tests of the command line's jobs alone, under ThreadSanitizer: a data
# race between jobs fails them.
$(TSAN_BUILD)/Makefile: CMakeLists.txt
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKORVANE_TSAN=ON -DKORVANE_TESTS=OFF >/dev/null

test-tsan: $(TSAN_BUILD)/Makefile
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target korvane korvane_job_tests
	cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1 $(CTEST); $(SKIP_SUMMARY)

# Side by side with cat, cp, midicsv and python3-mido on generated files, on one
# core, two cores and every core, wall and CPU time (outside the tests).
BENCH_SIZES ?= 1,10,50
bench: deps $(BUILD)/korvane
	/usr/bin/python3 bench/compare.py $(BUILD) --sizes $(BENCH_SIZES)

# The Google Benchmark programs of bench/*.cpp.
bench-micro: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKORVANE_BENCH=ON -DKORVANE_TESTS=OFF >/dev/null
	cmake --build build-bench -j $(JOBS) --target korvane_bench
	build-bench/korvane_bench

install: $(BUILD)/korvane
	install -d $(DESTDIR)$(PREFIX)/bin $(DESTDIR)$(PREFIX)/share/man/man1
	install -m 755 $(BUILD)/korvane $(DESTDIR)$(PREFIX)/bin/korvane
	install -m 644 doc/korvane.1 $(DESTDIR)$(PREFIX)/share/man/man1/korvane.1

# The Debian package of the binary, the man page and the bash completion:
# $(BUILD)/korvane_VERSION_ARCH.deb, for `dpkg -i`.
deb: $(BUILD)/korvane
	$(call install_packages,dpkg-dev binutils)
	packaging/build-deb.sh $(BUILD)/korvane $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD)

# Runs a libFuzzer target (clang) for FUZZ_SECONDS: the whole library is built
# with coverage, new inputs and any crash go to fuzz-out/, seeded by the saved
# corpus and the shared MIDI files when they are there.
FUZZ_TARGET  ?= smf_reader
FUZZ_SECONDS ?= 60
FUZZ_SEEDS   ?= $(wildcard fuzz/corpus/$(FUZZ_TARGET)) $(wildcard ../shared/corpus/*/)
fuzz: deps
	CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_FUZZ=ON -DKORVANE_SANITIZE=ON \
	  -DKORVANE_TESTS=OFF >/dev/null
	cmake --build build-fuzz -j $(JOBS) --target $(FUZZ_TARGET)_fuzz
	mkdir -p fuzz-out/$(FUZZ_TARGET)
	build-fuzz/$(FUZZ_TARGET)_fuzz -max_total_time=$(FUZZ_SECONDS) -artifact_prefix=fuzz-out/$(FUZZ_TARGET)- \
	  fuzz-out/$(FUZZ_TARGET) $(FUZZ_SEEDS)
