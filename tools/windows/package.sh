#!/bin/sh
# Puts together the folder that a school copies, build/windows/kverti/, and
# its zip build/windows/kverti.zip: the Windows programs of the cross build
# (build-windows/), the resource file and the sample lessons of the native
# build (build/) with their TOML texts, the teachers' README.txt, DEMO.BAT and
# REPORT.BAT. Text files get the
# Windows line ends, and the README a byte order mark, so that Notepad shows
# the Russian text as it is.
set -eu

root=$(cd "$(dirname "$0")/../.." && pwd)
cross=$root/build-windows/bin
native=$root/build/bin
out=$root/build/windows
folder=$out/kverti

for f in "$cross/MAIN.exe" "$cross/kvtool.exe" "$native/KVERTI.PCD" "$native/lessons" "$native/locale"; do
  [ -e "$f" ] || { echo "package: $f is missing (run make windows)" >&2; exit 1; }
done

rm -rf "$folder" "$out/kverti.zip"
mkdir -p "$folder"
cp "$cross/MAIN.exe" "$cross/kvtool.exe" "$native/KVERTI.PCD" "$folder/"
cp -r "$native/lessons" "$folder/lessons"
cp "$root/lessons/"*.toml "$folder/lessons/"
# The catalogs of kvtool's texts, which it finds beside itself.
cp -r "$native/locale" "$folder/locale"
printf '\357\273\277' >"$folder/README.txt"
sed 's/$/\r/' "$root/tools/windows/README.txt" >>"$folder/README.txt"
sed 's/$/\r/' "$root/tools/windows/DEMO.BAT" >"$folder/DEMO.BAT"
sed 's/$/\r/' "$root/tools/windows/REPORT.BAT" >"$folder/REPORT.BAT"

(cd "$out" && cmake -E tar cf kverti.zip --format=zip kverti)
echo "Windows folder: $folder"
echo "Its zip:        $out/kverti.zip"
