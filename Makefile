# scripts/run and scripts/test install make and the rest first on a bare
# Debian 12 machine; with make present:
# make run   - install what building and running need, build, start the converter
# make test  - install that and the test tools, build, run every test suite
# make sanitize-address / sanitize-thread - the sanitizer runs of the suites that ask for them
#              (build-sanitize-address / build-sanitize-thread build their trees alone)
# make fuzz  - build every fuzz target (tests/*/*/fuzz) with clang's libFuzzer and
#              ASan, run each for FUZZ_SECONDS (build-fuzz builds them alone)
# make bench - build the benchmarks

BUILD ?= build
JOBS ?= $(shell nproc)
# ctest's processors: a suite that waits on a window, a timer or a disk
# counts one, any other two (tvl_test's WAITS), so twice the jobs keeps the
# cores busy with the suites that compute and runs the waiting ones beside
# them.
TEST_JOBS ?= $(shell echo $$((2 * $(JOBS))))
CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 60

.PHONY: run test deps deps-run configure build sanitize-address sanitize-thread fuzz bench clean \
  build-sanitize-address build-sanitize-thread build-fuzz

# The two package sets of scripts/install-deps.
deps-run:
	@scripts/install-deps run

deps:
	@scripts/install-deps test

# A tree is configured once. Its test suites are built where GoogleTest is
# installed; a tree first configured without them (by `make run`) gets them
# when the tests are asked for.
configure: deps
	@[ -f $(BUILD)/build.ninja ] || cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)
	@grep -q '^TVL_BUILD_TESTS:BOOL=ON' $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DTVL_BUILD_TESTS=ON

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: deps-run
	@[ -f $(BUILD)/build.ninja ] || cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target tavrel-converter
	$(BUILD)/app/tavrel-converter

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(TEST_JOBS) --timeout 900

# The sanitizer builds compile only the suites that ask for them. The
# address build uses clang, which compiles it in about three quarters of
# gcc's time; the thread build stays with gcc, whose runtime is quiet about
# what FFmpeg's own (uninstrumented) threads do inside the library. Each
# tree is configured once; its build and its run are targets of their own,
# so that CI can build the trees beside the plain suite (.ci/run). Their tests
# take the media they make from lavfi sources from the plain tree's folder.
define sanitize_build
	@[ -f build-$(1)/build.ninja ] || cmake -S . -B build-$(1) -G Ninja -DTVL_SANITIZE=$(1) $(2) \
	  -DTVL_TEST_MEDIA_CACHE=$(abspath $(BUILD))/test-media $(CMAKE_FLAGS)
	cmake --build build-$(1) -j $(JOBS) --target sanitize_tests
endef
define sanitize_run
	cd build-$(1) && ctest --output-on-failure -j $(TEST_JOBS) -L sanitize --timeout 900 --no-tests=ignore
endef
CLANG := -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++

build-sanitize-address: deps
	$(call sanitize_build,address,$(CLANG))

sanitize-address: build-sanitize-address
	$(call sanitize_run,address)

build-sanitize-thread: deps
	$(call sanitize_build,thread)

sanitize-thread: build-sanitize-thread
	$(call sanitize_run,thread)

# The fuzz build compiles only the fuzz targets and the libraries they test.
build-fuzz: deps
	@[ -f build-fuzz/build.ninja ] || cmake -S . -B build-fuzz -G Ninja -DTVL_SANITIZE=fuzzer -DTVL_BUILD_TESTS=OFF \
	  $(CLANG) $(CMAKE_FLAGS)
	cmake --build build-fuzz -j $(JOBS) --target fuzz_targets

fuzz: build-fuzz
	scripts/fuzz build-fuzz $(FUZZ_SECONDS) $(JOBS)

bench: deps
	cmake -S . -B build-bench -G Ninja -DTVL_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release
	cmake --build build-bench -j $(JOBS)

clean:
	rm -rf build build-address build-thread build-fuzz build-bench
