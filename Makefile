# Every target installs missing Debian packages first, then configures and
# builds in its own folder.
.PHONY: deps run build tools asan-build test tsan-build test-tsan bench bench-build fuzz format clean

JOBS ?= $(shell nproc)
# For the test targets only: Mesa's software rasteriser then renders on the
# calling thread, since its own worker threads are not instrumented and would
# only add noise to the sanitizers. The application and the benchmarks keep
# llvmpipe's threads.
TEST_ENV = LP_NUM_THREADS=0
CMAKE_COMMON = -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON

deps:
	scripts/install-deps

build/release/build.ninja: | deps
	cmake -S . -B build/release $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release -DTURNOVA_BUILD_TESTS=OFF

build: deps build/release/build.ninja
	cmake --build build/release -j $(JOBS)

# Every command-line tool, the fake online services included, in build/tools/bin.
build/tools/build.ninja: | deps
	cmake -S . -B build/tools $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release

tools: deps build/tools/build.ninja
	cmake --build build/tools -j $(JOBS) --target turnova_tools

run: build
	build/release/app/shell/turnovadj

# The sanitizer tree of make test, make fuzz and make bench-build: clang with
# AddressSanitizer and UBSan, every object also instrumented for libFuzzer
# (-fsanitize=fuzzer-no-link), so that the test binaries, the fuzz targets and
# the benchmarks (compiled only) share one build of the libraries.
build/asan/build.ninja: | deps
	CC=clang CXX=clang++ cmake -S . -B build/asan $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug -DTURNOVA_WERROR=ON \
		-DTURNOVA_SANITIZERS=address,undefined -DTURNOVA_FUZZ=ON -DTURNOVA_BUILD_BENCH=ON

asan-build: deps build/asan/build.ninja
	cmake --build build/asan -j $(JOBS)

test: asan-build
	$(TEST_ENV) ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --test-dir build/asan --output-on-failure -j $(JOBS)

build/tsan/build.ninja: | deps
	cmake -S . -B build/tsan $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug -DTURNOVA_WERROR=ON \
		-DTURNOVA_SANITIZERS=thread

# Only the test binaries of code with threads (label "threads", listed in
# cmake/TurnovaTargets.cmake) and what they link; make test runs them all.
tsan-build: deps build/tsan/build.ninja
	cmake --build build/tsan -j $(JOBS) --target tsan_tests

test-tsan: tsan-build
	$(TEST_ENV) TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/scripts/tsan-suppressions.txt \
		ctest --test-dir build/tsan --output-on-failure -j $(JOBS) -L threads

# Compiles every benchmark without running one, in the sanitizer tree (CI: a
# benchmark that no longer compiles fails the build); a tree configured
# without them gets them added.
bench-build: deps build/asan/build.ninja
	grep -q '^TURNOVA_BUILD_BENCH:BOOL=ON' build/asan/CMakeCache.txt || cmake -B build/asan -DTURNOVA_BUILD_BENCH=ON
	cmake --build build/asan -j $(JOBS) --target benchmarks

# Runs every benchmark, built in Release in a tree of its own.
build/bench/build.ninja: | deps
	cmake -S . -B build/bench $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Release -DTURNOVA_BUILD_TESTS=OFF \
		-DTURNOVA_BUILD_BENCH=ON

bench: deps build/bench/build.ninja
	cmake --build build/bench -j $(JOBS) --target benchmarks
	@for b in $$(find build/bench/bench -type f -executable -name 'bench_*'); do echo "== $$b"; $$b; done

# Fuzz targets (fuzz/) built with clang and libFuzzer in build/asan, each run
# FUZZ_SECONDS (default 60); see scripts/fuzz.
FUZZ_SECONDS ?= 60
fuzz: deps build/asan/build.ninja
	FUZZ_SECONDS=$(FUZZ_SECONDS) scripts/fuzz

format: deps
	scripts/format

clean:
	rm -rf build
