#!/bin/sh
# Builds the Windows libraries that MAIN.exe and kvtool.exe link (zlib,
# libpng, SDL2, and for kvtool serve libqrencode and cpp-httplib's header)
# from Debian's own source packages, with the MinGW-w64 cross compiler, into
# a cache folder: build/windows-deps/ unless $1 names another.
# Nothing is downloaded but Debian's sources; a finished cache is kept and
# this script then does nothing.
set -eu

root=$(cd "$(dirname "$0")/../.." && pwd)
cache=${1:-$root/build/windows-deps}
prefix=$cache/prefix
stamp=$prefix/.complete
server_stamp=$prefix/.class-server
toolchain=$root/cmake/mingw-w64.cmake
[ -f "$stamp" ] && [ -f "$server_stamp" ] && exit 0

if [ "$(id -u)" = 0 ]; then SUDO=""
elif command -v sudo >/dev/null 2>&1; then SUDO="sudo"
else SUDO=""
fi

# apt-get source needs a deb-src entry for the release's main component. The
# entry is made from the machine's own deb entry (same mirror, same suite),
# in a file of its own, so that nothing the system had is changed.
has_deb_src() {
  cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null |
    grep -qE '^[[:space:]]*(deb-src[[:space:]]|Types:.*deb-src)'
}
if ! has_deb_src; then
  uri=$(grep -hsE '^\s*URIs:' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n1 | sed 's/^\s*URIs:\s*//')
  suite=$(grep -hsE '^\s*Suites:' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n1 | sed 's/^\s*Suites:\s*//' | cut -d' ' -f1)
  if [ -z "$uri" ]; then
    line=$(grep -hsE '^\s*deb\s' /etc/apt/sources.list | head -n1)
    uri=$(echo "$line" | awk '{print $2}')
    suite=$(echo "$line" | awk '{print $3}')
  fi
  if [ -z "$uri" ] || [ -z "$suite" ]; then
    echo "build-deps: no Debian package source found to make a deb-src entry from" >&2
    exit 1
  fi
  echo "Adding the source packages of $suite ($uri) to apt"
  printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$uri" "$suite" | $SUDO tee /etc/apt/sources.list.d/kverti-deb-src.sources >/dev/null
  $SUDO apt-get update -qq
fi

sources=$cache/sources
mkdir -p "$sources" "$prefix"
cd "$sources"
# Each source package once; apt-get source unpacks it and applies Debian's
# patches.
# A mirror that lacks a package's Debian part still gives its upstream
# tarball, which is then unpacked as it stands.
for package in zlib libpng1.6 libsdl2 qrencode cpp-httplib; do
  if ! ls -d "$sources"/"$package"-*/ >/dev/null 2>&1 && ! ls -d "$sources"/*/debian/ 2>/dev/null | grep -q "/$package"; then
    if ! apt-get source -qq "$package" >/dev/null; then
      orig=$(ls "$sources"/"$package"_*.orig.tar.* 2>/dev/null | head -n1)
      [ -n "$orig" ] || { echo "build-deps: no source of $package" >&2; exit 1; }
      echo "build-deps: $package's Debian part is missing; its upstream source is used as Debian ships it"
      tar xf "$orig"
    fi
  fi
done
find_source() {
  for d in "$sources"/$1-*/; do [ -d "$d" ] && { echo "${d%/}"; return; }; done
  echo "build-deps: the source of $1 did not unpack" >&2
  exit 1
}
zlib_src=$(find_source zlib)
png_src=$(find_source libpng1.6)
sdl_src=$(find_source libsdl2)
qrencode_src=$(find_source qrencode)
httplib_src=$(find_source cpp-httplib)

configure() {
  name=$1; src=$2; shift 2
  echo "Cross-building $name"
  cmake -S "$src" -B "$cache/build-$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DKV_WINDOWS_DEPS="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" \
    "$@" >"$cache/build-$name.log" 2>&1 || { tail -n 30 "$cache/build-$name.log" >&2; exit 1; }
}
build() {
  name=$1; shift
  cmake --build "$cache/build-$name" "$@" >>"$cache/build-$name.log" 2>&1 ||
    { tail -n 30 "$cache/build-$name.log" >&2; exit 1; }
}

if [ ! -f "$stamp" ]; then
# zlib: the static library only. Debian's source leaves out the win32/
# folder that its DLL's resources come from, and the programs want no DLL.
configure zlib "$zlib_src"
build zlib --target zlibstatic
mkdir -p "$prefix/lib" "$prefix/include"
cp -f "$cache/build-zlib/libzlibstatic.a" "$prefix/lib/libz.a"
cp -f "$zlib_src/zlib.h" "$cache/build-zlib/zconf.h" "$prefix/include/"

# One of Debian's security patches links a test program against png_shared,
# a target of later libpng releases; in 1.6.39 the DLL's target is png. The
# tests are not built here, but the configure step must not name a target
# that does not exist should they ever be.
sed -i 's/\bpng_shared\b/png/g' "$png_src/CMakeLists.txt"
configure libpng "$png_src" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
build libpng --target install

configure sdl2 "$sdl_src" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON
build sdl2 --target install

touch "$stamp"
fi

# The class server: libqrencode as a static library without its tool, and
# cpp-httplib's single header, used as a header (the Linux build links
# Debian's compiled library instead).
configure qrencode "$qrencode_src" -DWITH_TOOLS=NO -DBUILD_SHARED_LIBS=OFF -DWITH_TESTS=NO
build qrencode --target install
cp -f "$httplib_src/httplib.h" "$prefix/include/httplib.h"
touch "$server_stamp"
echo "Windows libraries ready in $prefix"
