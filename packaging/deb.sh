#!/bin/sh
# Makes the Debian package build/kverti_VERSION_ARCH.deb from the release
# build in build/: the files that cmake --install puts under /usr
# (cmake/packaging.cmake), the programs stripped, the dependencies on the
# system's libraries computed by dpkg-shlibdeps, every file owned by root.
# Then lintian checks it, where it is installed: an error fails.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
version=$(sed -n 's/^#define KVERTI_VERSION "\(.*\)"$/\1/p' "$build/generated/kverti_version.h")
[ -n "$version" ] || { echo "deb: no version in $build/generated/kverti_version.h (run make build)" >&2; exit 1; }
# The changelog tells what each version brought: its newest entry must be
# this one.
changelog_version=$(sed -n '1s/^kverti (\([^)]*\)).*/\1/p' "$root/packaging/changelog")
[ "$changelog_version" = "$version" ] ||
  { echo "deb: packaging/changelog begins with $changelog_version, not $version: add the entry of $version" >&2; exit 1; }
arch=$(dpkg --print-architecture)
work=$build/deb
stage=$work/kverti
deb=$build/kverti_${version}_${arch}.deb

rm -rf "$work"
mkdir -p "$stage/DEBIAN"
DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null

# What Debian's packages do to their programs: no symbols, no notes.
for program in "$stage/usr/games/kverti" "$stage/usr/bin/kvtool"; do
  strip --remove-section=.comment --remove-section=.note --strip-unneeded "$program"
done
find "$stage/usr" -type d -exec chmod 0755 {} +
find "$stage/usr" -type f -exec chmod 0644 {} +
chmod 0755 "$stage/usr/games/kverti" "$stage/usr/bin/kvtool"

# dpkg-shlibdeps reads the package's name from a debian/control of its own.
mkdir -p "$work/shlibs/debian"
printf 'Source: kverti\n\nPackage: kverti\nArchitecture: any\n' >"$work/shlibs/debian/control"
depends=$(cd "$work/shlibs" && dpkg-shlibdeps -O "$stage/usr/games/kverti" "$stage/usr/bin/kvtool" |
  sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "deb: dpkg-shlibdeps found no dependencies" >&2; exit 1; }

# Section education: a program for learning; its window program still goes
# to /usr/games, with the programs of play (cmake/packaging.cmake).
size=$(du -sk --apparent-size "$stage/usr" | cut -f1)
cat >"$stage/DEBIAN/control" <<CONTROL
Package: kverti
Version: $version
Architecture: $arch
Maintainer: Kvertis developers <kverti@example.org>
Installed-Size: $size
Depends: $depends
Section: education
Priority: optional
Description: learning environment: a ship with two engines on a sea chart
 A pupil steers a ship with a left and a right engine across a sea chart
 drawn in a basis that the task chooses, possibly oblique, and so learns
 how two directed steps combine into one displacement. A teacher prepares
 a lesson of tasks; every event of the pupil's work goes into a protocol
 file that the teacher reads afterwards.
 .
 The package holds the program (kverti), the teacher's tools (kvtool:
 writing and checking lessons, playing them without a window, a report of
 a class's protocols), the program's pictures and the sample lessons.
CONTROL
(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"

rm -f "$deb"
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "Debian package: $deb"

if command -v lintian >/dev/null 2>&1; then
  status=0
  lintian --fail-on error --tag-display-limit 0 --info "$deb" >"$work/lintian.txt" 2>&1 || status=$?
  grep -v '^running with root privileges' "$work/lintian.txt" || true
  [ "$status" = 0 ] || { echo "lintian found errors in $deb" >&2; exit 1; }
  echo "lintian: no errors"
else
  echo "lintian is not installed: the package was not checked (make deb installs it)"
fi
