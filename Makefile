# Short commands over the CMake presets. Each target first installs the Debian
# packages the build needs when they are missing and it can (as root, or with sudo).

FUZZ_SECONDS ?= 60
# Tests run at once: one per processor (ctest takes no "all processors" of its
# own before CMake 3.29, so the count is passed to it).
TEST_JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Workers per fuzz target; empty: one per processor.
FUZZ_WORKERS ?=
# What each kind of build needs, on top of the packages of a plain build.
BUILD_PACKAGES = cmake ninja-build g++ pkg-config libpng-dev libsdl2-dev libtomlplusplus-dev gettext
# Speech for MAIN --speak (optional at build: without it MAIN cannot speak).
BUILD_PACKAGES += libespeak-ng-dev
# The class server (kvtool serve).
BUILD_PACKAGES += libcpp-httplib-dev nlohmann-json3-dev libqrencode-dev
# Pupils' names in a Russian class list's order (kvtool report and serve).
BUILD_PACKAGES += libicu-dev
TEST_PACKAGES = $(BUILD_PACKAGES) libgtest-dev libgmock-dev
# The test of the teacher's report opens the page in a headless browser; the
# window's tests run MAIN on an X server of their own and type into it.
TEST_PACKAGES += chromium xvfb xauth xdotool
# The catalogs' test reads the pages' texts with node, as `make po` does.
TEST_PACKAGES += nodejs
# The pronunciation table is checked against espeak-ng's phonemes.
TEST_PACKAGES += espeak-ng
# The printed report is measured on its PDF's pages.
TEST_PACKAGES += poppler-utils
# A lesson's package for a learning platform is unpacked and its manifest
# checked.
TEST_PACKAGES += unzip libxml2-utils
CLANG_PACKAGES = $(TEST_PACKAGES) clang
# The window's start is timed on an X server of the benchmark's own; the
# move's instructions are counted under callgrind.
BENCH_PACKAGES = $(BUILD_PACKAGES) libbenchmark-dev libx11-dev xvfb valgrind
FUZZ_PACKAGES = $(BUILD_PACKAGES) clang
# The Windows programs: the cross compiler, and dpkg-dev for apt-get source of
# the libraries; their tests run them under Wine, the window on Xvfb.
WINDOWS_PACKAGES = $(BUILD_PACKAGES) g++-mingw-w64-x86-64-posix dpkg-dev
WINE_PACKAGES = $(TEST_PACKAGES) $(WINDOWS_PACKAGES) wine wine64 xvfb xdotool
# Wine keeps its own Windows in a folder of the build, not in the home folder.
WINE_ENV = WINEPREFIX=$(CURDIR)/build/windows-wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The browser build takes the resource file, the lessons and fontc of the
# release build; its tests drive Debian's Chromium from node.
WEB_PACKAGES = $(BUILD_PACKAGES) emscripten chromium nodejs unzip
export NODE_PATH ?= /usr/share/nodejs
# The packages a school installs: the Debian package (dpkg-shlibdeps from
# dpkg-dev, lintian), the Windows Installer package (Debian's msitools), and
# their tests, which install them for real (the .msi under Wine).
DEB_PACKAGES = $(BUILD_PACKAGES) dpkg-dev lintian
# The package test asks the desktop's own tools what a lesson file is and
# what opens it.
DEB_PACKAGES += shared-mime-info desktop-file-utils xdg-utils
# It unpacks the installed kvtool's package for a learning platform.
DEB_PACKAGES += unzip
MSI_PACKAGES = $(WINDOWS_PACKAGES) wixl msitools

# The catalogs brought up to date with the code, whose new entries then
# want a translation: the tools' template po/kvtool.pot from the texts
# marked Tr(), TrN() and N_(), merged into every po/LANG.po; the screens'
# po/screens/screens.pot from the program's Russian texts marked OnScreen()
# and ScreenN_(), merged into po/screens/en.po; and the pages'
# po/pages/pages.pot from their HTML and the scripts' t(), merged into
# po/pages/en.po.
po:
	@sh tools/install-deps.sh gettext nodejs
	xgettext --from-code=UTF-8 --keyword=Tr --keyword=TrN:1,2 --keyword=N_ --add-comments=TRANSLATORS --no-location --sort-output \
	  --package-name=kverti -o po/kvtool.pot tools/kvtool/*.cpp tools/kvtool/*.h tools/class_server/*.cpp tools/lesson_text/*.cpp src/*/*.cpp
	for po in po/*.po; do msgmerge --quiet --update --backup=none "$$po" po/kvtool.pot; done
	xgettext --from-code=UTF-8 --keyword=OnScreen --keyword=ScreenN_ --add-comments=TRANSLATORS --no-location --sort-output \
	  --package-name=kverti-screens -o po/screens/screens.pot src/*/*.cpp src/*/*.h src/*/*/*.h
	for po in po/screens/*.po; do msgmerge --quiet --update --backup=none "$$po" po/screens/screens.pot; done
	node tools/po/page-texts.mjs extract src/web/page/*.html tools/class_server/web/*.html > po/pages/html.pot
	xgettext --language=JavaScript --from-code=UTF-8 --keyword=t --add-comments=TRANSLATORS --no-location \
	  -o po/pages/js.pot src/web/page/*.js tools/class_server/web/*.js
	msgcat --use-first --sort-output --no-location -o po/pages/pages.pot po/pages/html.pot po/pages/js.pot
	rm -f po/pages/html.pot po/pages/js.pot
	for po in po/pages/*.po; do msgmerge --quiet --update --backup=none "$$po" po/pages/pages.pot; done

.PHONY: all build run test po clang bench fuzz web test-web bench-web windows test-windows deb msi test-packages clean

all: build

build:
	@sh tools/install-deps.sh $(BUILD_PACKAGES)
	cmake --preset release
	cmake --build --preset release

# The program's own end ("Ok.", or a message such as a missing lesson) exits
# with 1 and needs no error of make's; any other code still fails.
run: build
	cd build/bin && { ./MAIN lessons/demo.kve protocol.txt || [ $$? -eq 1 ]; }

test:
	@sh tools/install-deps.sh $(TEST_PACKAGES)
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan --parallel $(TEST_JOBS)

clang:
	@sh tools/install-deps.sh $(CLANG_PACKAGES)
	cmake --preset clang
	cmake --build --preset clang
	ctest --preset clang --parallel $(TEST_JOBS)

bench:
	@sh tools/install-deps.sh $(BENCH_PACKAGES)
	cmake --preset bench
	cmake --build --preset bench
	sh bench/run.sh build-bench/bin

fuzz:
	@sh tools/install-deps.sh $(FUZZ_PACKAGES)
	cmake --preset fuzz
	cmake --build --preset fuzz
	sh fuzz/run.sh build-fuzz/bin $(FUZZ_SECONDS) $(FUZZ_WORKERS)

# MAIN.exe and kvtool.exe for 64-bit Windows in build/windows/kverti/, and
# its zip: the generators run from the native build, the libraries are built
# once from Debian's sources into build/windows-deps/.
windows:
	@sh tools/install-deps.sh $(WINDOWS_PACKAGES)
	cmake --preset release
	cmake --build --preset release
	sh tools/windows/build-deps.sh
	cmake --preset windows
	cmake --build --preset windows
	sh tools/windows/package.sh

# The Windows programs under Wine, against the native ones; and kvtool.exe
# serve to a page in Chromium (the browser build first, so that the Windows
# folder takes it in).
test-windows: web windows
	@sh tools/install-deps.sh $(WINE_PACKAGES)
	cmake --preset asan
	cmake --build --preset asan --target test_windows
	$(WINE_ENV) wineboot -i >/dev/null 2>&1 || true
	$(WINE_ENV) KV_WINDOWS_DIR=$(CURDIR)/build/windows/kverti ctest --preset asan --parallel $(TEST_JOBS) -R '^Wine'
	@command -v npm >/dev/null 2>&1 || sh tools/install-deps.sh npm
	cd tests/web && npm ci --no-audit --no-fund
	cd tests/web && $(WINE_ENV) KV_WINDOWS_DIR=$(CURDIR)/build/windows/kverti node --test --test-name-pattern=Wine serve.test.mjs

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

# The page's frames and its main thread's work during the opening fades, in
# headless Chromium (bench/web_frames.mjs), BENCH_WEB_RUNS runs; what the
# program page downloads, gzip'd (bench/page_size.mjs).
BENCH_WEB_RUNS ?= 3
bench-web: web
	@command -v npm >/dev/null 2>&1 || sh tools/install-deps.sh npm
	cd tests/web && npm ci --no-audit --no-fund
	node bench/web_frames.mjs $(BENCH_WEB_RUNS)
	node bench/page_size.mjs

# build/kverti_VERSION_amd64.deb, checked by lintian (packaging/deb.sh),
# with the program for the browser in it.
deb: web
	@sh tools/install-deps.sh $(DEB_PACKAGES)
	cmake --preset release
	cmake --build --preset release
	sh packaging/deb.sh

# build/windows/kverti-VERSION.msi from the Windows folder (packaging/msi.sh).
msi: windows
	@sh tools/install-deps.sh $(MSI_PACKAGES)
	sh packaging/msi.sh

# The packages installed, run and removed: the .deb into a throwaway root,
# the .msi under Wine (packaging/test-packages.sh). The .msi is made and
# tested where the cross compiler, wixl and Wine are installed (make msi
# and make test-windows install them); otherwise that part is skipped with
# the reason.
test-packages: deb
	if command -v x86_64-w64-mingw32-g++-posix >/dev/null && command -v wixl >/dev/null && \
	   command -v wine >/dev/null; then $(MAKE) msi; fi
	sh packaging/test-packages.sh

clean:
	rm -rf build build-asan build-clang build-bench build-fuzz build-web build-windows
