# Short commands over the CMake presets. Each target first installs the Debian
# packages the build needs when they are missing and it can (as root, or with sudo).

FUZZ_SECONDS ?= 60
# What each kind of build needs, on top of the packages of a plain build.
BUILD_PACKAGES = cmake ninja-build g++ pkg-config libpng-dev libsdl2-dev libtomlplusplus-dev
TEST_PACKAGES = $(BUILD_PACKAGES) libgtest-dev libgmock-dev
# The test of the teacher's report opens the page in a headless browser.
TEST_PACKAGES += chromium
CLANG_PACKAGES = $(TEST_PACKAGES) clang
BENCH_PACKAGES = $(BUILD_PACKAGES) libbenchmark-dev
FUZZ_PACKAGES = $(BUILD_PACKAGES) clang
# The browser build takes the resource file, the lessons and fontc of the
# release build; its tests drive Debian's Chromium from node.
WEB_PACKAGES = $(BUILD_PACKAGES) emscripten chromium nodejs
export NODE_PATH ?= /usr/share/nodejs

.PHONY: all build run test clang bench fuzz web test-web clean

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

# The program for the browser: build/web/ holds the page, its scripts and
# its WebAssembly; serve the folder over HTTP and open index.html.
web: build
	@sh tools/install-deps.sh $(WEB_PACKAGES)
	cmake --preset web
	cmake --build --preset web

# The page in headless Chromium against kvtool play (tests/web/).
test-web: web
	@command -v npm >/dev/null 2>&1 || sh tools/install-deps.sh npm
	cd tests/web && npm ci --no-audit --no-fund
	cd tests/web && npm test

clean:
	rm -rf build build-asan build-clang build-bench build-fuzz build-web
