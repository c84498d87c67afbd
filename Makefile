# Short commands over the CMake presets. Each target first installs the Debian
# packages the build needs when they are missing and it can (as root, or with sudo).

FUZZ_SECONDS ?= 60
# What each kind of build needs, on top of the packages of a plain build.
BUILD_PACKAGES = cmake ninja-build g++ pkg-config libpng-dev libsdl2-dev libtomlplusplus-dev
TEST_PACKAGES = $(BUILD_PACKAGES) libgtest-dev libgmock-dev
CLANG_PACKAGES = $(TEST_PACKAGES) clang
BENCH_PACKAGES = $(BUILD_PACKAGES) libbenchmark-dev
FUZZ_PACKAGES = $(BUILD_PACKAGES) clang

.PHONY: all build run test clang bench fuzz clean

all: build

build:
	@sh tools/install-deps.sh $(BUILD_PACKAGES)
	cmake --preset release
	cmake --build --preset release

run: build
	cd build/bin && ./MAIN lessons/demo.kve protocol.txt

test:
	@sh tools/install-deps.sh $(TEST_PACKAGES)
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan

clang:
	@sh tools/install-deps.sh $(CLANG_PACKAGES)
	cmake --preset clang
	cmake --build --preset clang
	ctest --preset clang

bench:
	@sh tools/install-deps.sh $(BENCH_PACKAGES)
	cmake --preset bench
	cmake --build --preset bench
	sh bench/run.sh build-bench/bin

fuzz:
	@sh tools/install-deps.sh $(FUZZ_PACKAGES)
	cmake --preset fuzz
	cmake --build --preset fuzz
	sh fuzz/run.sh build-fuzz/bin $(FUZZ_SECONDS)

clean:
	rm -rf build build-asan build-clang build-bench build-fuzz
