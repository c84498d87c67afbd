# Short commands over the CMake presets. Each target first installs the Debian
# packages the build needs when they are missing and it can (as root, or with sudo).

FUZZ_SECONDS ?= 60
PACKAGES = cmake ninja-build g++ clang pkg-config libpng-dev libsdl2-dev \
           libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth

.PHONY: all build run test clang bench fuzz deps clean

all: build

deps:
	@sh tools/install-deps.sh $(PACKAGES)

build: deps
	cmake --preset release
	cmake --build --preset release

run: build
	cd build/bin && ./MAIN lessons/demo.kve protocol.txt

test: deps
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan

clang: deps
	cmake --preset clang
	cmake --build --preset clang
	ctest --preset clang

bench: deps
	cmake --preset bench
	cmake --build --preset bench
	sh bench/run.sh build-bench/bin

fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz
	sh fuzz/run.sh build-fuzz/bin $(FUZZ_SECONDS)

clean:
	rm -rf build build-asan build-clang build-bench build-fuzz
