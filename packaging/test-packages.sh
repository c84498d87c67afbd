#!/bin/sh
# The packages installed for real, run and removed:
#
# - the Debian package into a throwaway root with dpkg --root: the root gets
#   a dpkg database of its own, holding the machine's entries of the
#   packages it depends on, so that dpkg checks the dependencies as on a
#   real system; the installed kvtool plays the installed demo lesson from
#   a folder without KVERTI.PCD and writes the same protocol and screens as
#   the build's kvtool, the installed kverti finds its resource file too;
#   purging leaves the root's files as they were before;
# - the Windows Installer package under Wine: msiexec /i installs it without
#   questions, the installed kvtool.exe plays the lesson as the native
#   kvtool does, a newer version replaces it, and msiexec /x leaves no file,
#   shortcut or registry entry of it.
#
# Each part is skipped, with the reason, where its tools or its package are
# missing; any difference fails.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
work=$build/package-test
version=$(sed -n 's/^#define KVERTI_VERSION "\(.*\)"$/\1/p' "$build/generated/kverti_version.h")
deb=$build/kverti_${version}_$(dpkg --print-architecture 2>/dev/null || echo amd64).deb
msi=$build/windows/kverti-$version.msi
# The keys of the runs: the first task's conditions closed, a move, a screen
# taken, the conditions again, another move and a screen; the used-up script
# ends the work as a closed window does.
keys='Space Esc A A Space Esc shot:one.png F2 Esc Z Space Esc shot:two.png'
start='2026-09-01 09:00:00'
failures=0

fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# A part that cannot run here is skipped, with the reason; where
# KV_NO_SKIPS is set (the CI's run), that is a failure.
skip() {
  if [ -n "${KV_NO_SKIPS:-}" ]; then fail "$*, and nothing may be skipped here"; else echo "$*"; fi
}
pass() { echo "ok: $*"; }
same_files() {  # what: the two files have the same bytes
  if cmp -s "$2" "$3"; then pass "$1"; else fail "$1 ($2 and $3 differ)"; fi
}

# The build's kvtool, from a folder of its own, on the given lesson; its
# resource file is the one beside it in build/bin/.
reference_run() {
  rm -rf "$1" && mkdir -p "$1"
  (cd "$1" && "$build/bin/kvtool" play --start "$start" --keys-text "$keys" "$2" protocol.txt >console.txt 2>&1) ||
    [ $? -eq 1 ] || fail "the build's kvtool play ended with an error"
}

rm -rf "$work"
mkdir -p "$work"

# --- The Debian package ---------------------------------------------------
if ! command -v dpkg >/dev/null 2>&1; then
  skip "Debian package test skipped: dpkg is not installed"
elif [ ! -f "$deb" ]; then
  skip "Debian package test skipped: $deb is missing (make deb)"
else
  echo "Debian package: $deb"
  target=$work/deb/root
  admin=$target/var/lib/dpkg
  mkdir -p "$admin/info" "$admin/updates" "$admin/triggers" "$target/var/log"
  : >"$admin/status"
  # The packages it depends on, as the machine has them installed.
  for package in $(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/(.*)//; s/|.*//; s/[[:space:]]//g'); do
    entry=$(dpkg-query -s "$package" 2>/dev/null) || { fail "the dependency $package is not installed here"; continue; }
    printf '%s\n\n' "$entry" >>"$admin/status"
  done
  # Every file of the root but dpkg's own database and log.
  listing() { (cd "$target" && find . \( -path ./var/lib/dpkg -o -path ./var/log \) -prune -o -print | LC_ALL=C sort); }
  listing >"$work/deb/before.txt"

  root_option="--root=$target"
  [ "$(id -u)" = 0 ] || root_option="$root_option --force-not-root"
  # shellcheck disable=SC2086
  if dpkg $root_option --log="$work/deb/dpkg.log" -i "$deb" >"$work/deb/install.txt" 2>&1; then
    pass "dpkg -i installed the package ($(dpkg --root="$target" -L kverti | wc -l) paths)"
  else
    cat "$work/deb/install.txt" >&2
    fail "dpkg -i"
  fi
  for file in usr/games/kverti usr/bin/kvtool usr/share/kverti/KVERTI.PCD usr/share/kverti/lessons/demo.kve \
    usr/share/kverti/lessons/demo.toml usr/share/man/man6/kverti.6.gz usr/share/man/man1/kvtool.1.gz \
    usr/share/applications/kverti.desktop usr/share/mime/packages/kverti.xml \
    usr/share/icons/hicolor/48x48/apps/kverti.png usr/share/doc/kverti/copyright usr/share/kverti/web/index.html \
    usr/share/kverti/web/kverti.wasm usr/share/kverti/web/kverti-report.js usr/share/kverti/web/scorm.html \
    usr/share/kverti/web/kverti-scorm.js; do
    [ -e "$target/$file" ] || fail "/$file is not installed"
  done
  [ "$("$target/usr/bin/kvtool" --version)" = "kvtool $version" ] && pass "kvtool --version says $version" ||
    fail "kvtool --version"

  # The tools' texts from the installed catalogs (/usr/share/locale), in
  # the language the locale asks for, as the build's kvtool gives them.
  for language in ru_RU.UTF-8 en_US.UTF-8; do
    (cd "$work/deb" && LANG=$language LC_ALL= LANGUAGE= "$target/usr/bin/kvtool" --help >"help-installed.txt" 2>&1 || true
     LANG=$language LC_ALL= LANGUAGE= "$build/bin/kvtool" --help >"help-build.txt" 2>&1 || true)
    same_files "kvtool --help in $language as the build's" "$work/deb/help-installed.txt" "$work/deb/help-build.txt"
  done
  if grep -q 'Команды' "$work/deb/help-build.txt"; then fail "LANG=en_US.UTF-8 kvtool --help is in Russian"; fi
  (cd "$work/deb" && LANG=ru_RU.UTF-8 LC_ALL= LANGUAGE= "$target/usr/bin/kvtool" --help 2>&1 | grep -q 'Команды') ||
    fail "the installed kvtool's help is not in Russian: its catalog was not found"

  # The installed kvtool from a folder without KVERTI.PCD, on the installed
  # lesson, named alike in both runs; then the build's kvtool.
  lesson=../root/usr/share/kverti/lessons/demo.kve
  mkdir -p "$work/deb/class"
  (cd "$work/deb/class" && "$target/usr/bin/kvtool" play --start "$start" --keys-text "$keys" "$lesson" protocol.txt \
    >console.txt 2>&1) || [ $? -eq 1 ] || fail "the installed kvtool play ended with an error"
  reference_run "$work/deb/build" "$lesson"
  same_files "the installed lesson is the build's" "$target/usr/share/kverti/lessons/demo.kve" "$build/bin/lessons/demo.kve"
  for file in protocol.txt console.txt one.png two.png; do
    same_files "installed kvtool play: $file as the build's" "$work/deb/class/$file" "$work/deb/build/$file"
  done
  grep -q . "$work/deb/class/protocol.txt" || fail "the installed kvtool wrote no protocol"
  (cd "$work/deb/class" && "$target/usr/bin/kvtool" preview "$lesson" --task 2 task2.png >/dev/null 2>&1) ||
    fail "the installed kvtool preview"
  (cd "$work/deb/build" && "$build/bin/kvtool" preview "$lesson" --task 2 task2.png >/dev/null 2>&1) ||
    fail "the build's kvtool preview"
  same_files "installed kvtool preview: the task's screen as the build's" "$work/deb/class/task2.png" "$work/deb/build/task2.png"
  # The installed kvtool's report of that run holds the installed program
  # for the browser, to replay the recorded attempts in the page.
  (cd "$work/deb/class" && "$target/usr/bin/kvtool" report "$lesson" protocol.txt -o report.html >/dev/null 2>&1) ||
    fail "the installed kvtool report"
  if grep -q 'id="kv-wasm"' "$work/deb/class/report.html" && grep -q 'class="replay"' "$work/deb/class/report.html"; then
    pass "the installed kvtool report replays the attempts with /usr/share/kverti/web"
  else
    fail "the installed kvtool report has no replay"
  fi
  # The installed kvtool packages the lesson for a learning platform with
  # the installed program for the browser and its launch page.
  (cd "$work/deb/class" && "$target/usr/bin/kvtool" scorm "$lesson" -o demo.zip --pass 2 >scorm.txt 2>&1) ||
    fail "the installed kvtool scorm: $(cat "$work/deb/class/scorm.txt")"
  if unzip -Z1 "$work/deb/class/demo.zip" 2>/dev/null | grep -qx scorm.html &&
     unzip -p "$work/deb/class/demo.zip" kverti.wasm | cmp -s - "$target/usr/share/kverti/web/kverti.wasm"; then
    pass "the installed kvtool scorm packages /usr/share/kverti/web with its launch page"
  else
    fail "the installed kvtool scorm's package lacks the installed browser build"
  fi
  # The installed program finds its resource file too: it gets as far as
  # the lesson, which is missing.
  message=$(cd "$work/deb/class" && SDL_VIDEODRIVER=dummy "$target/usr/games/kverti" no-such-lesson 2>&1) || true
  case $message in
    *"Файл урока не найден"*) pass "the installed kverti finds /usr/share/kverti/KVERTI.PCD" ;;
    *) fail "the installed kverti: $message" ;;
  esac

  # A double-click on a lesson: the desktop's own tools, on a copy of the
  # installed type and entries, take a *.kve file (any case) for a lesson
  # and open it with the entry that runs the installed program.
  if command -v update-mime-database >/dev/null && command -v update-desktop-database >/dev/null &&
     command -v xdg-mime >/dev/null; then
    desktop=$work/deb/desktop
    mkdir -p "$desktop/data" "$desktop/home"
    cp -r "$target/usr/share/mime" "$target/usr/share/applications" "$desktop/data/"
    update-mime-database "$desktop/data/mime" >/dev/null 2>&1
    update-desktop-database "$desktop/data/applications"
    cp "$target/usr/share/kverti/lessons/demo.kve" "$desktop/Урок 7Б.KVE"
    xdg() { env XDG_DATA_DIRS="$desktop/data" XDG_DATA_HOME="$desktop/home" HOME="$desktop/home" xdg-mime query "$@"; }
    type=$(xdg filetype "$desktop/Урок 7Б.KVE")
    entry=$(xdg default application/x-kverti-lesson)
    exec_line=$(sed -n 's/^Exec=//p' "$desktop/data/applications/$entry" 2>/dev/null)
    if [ "$type" = application/x-kverti-lesson ] && [ "$entry" = kverti-lesson.desktop ] &&
       [ "$exec_line" = "/usr/games/kverti %f" ] && [ -x "$target/usr/games/kverti" ]; then
      pass "a lesson file is of type $type and opens with $entry ($exec_line)"
    else
      fail "a lesson file: type '$type', opened with '$entry' ($exec_line)"
    fi
  else
    skip "the desktop's lesson type not checked: update-mime-database, update-desktop-database or xdg-mime is missing"
  fi

  rm -rf "$work/deb/class"
  # shellcheck disable=SC2086
  dpkg $root_option --log="$work/deb/dpkg.log" -P kverti >"$work/deb/remove.txt" 2>&1 || {
    cat "$work/deb/remove.txt" >&2
    fail "dpkg -P"
  }
  listing >"$work/deb/after.txt"
  if cmp -s "$work/deb/before.txt" "$work/deb/after.txt"; then
    pass "purged, the root holds the same files as before ($(wc -l <"$work/deb/after.txt") entries)"
  else
    fail "files left after dpkg -P:"
    diff "$work/deb/before.txt" "$work/deb/after.txt" >&2 || true
  fi
  if ls "$admin/info/" | grep -q '^kverti\.'; then fail "dpkg still keeps files of kverti in its database"; fi
fi

# --- The Windows Installer package -----------------------------------------
if ! command -v wine >/dev/null 2>&1 || ! command -v msiinfo >/dev/null 2>&1; then
  skip "Windows Installer package test skipped: Wine or msitools is not installed"
elif [ ! -f "$msi" ]; then
  skip "Windows Installer package test skipped: $msi is missing (make msi)"
else
  echo "Windows Installer package: $msi"
  # A Windows of its own, made afresh, so that nothing of an earlier run
  # or of the other Wine tests is there before the package.
  WINEPREFIX=$work/wine
  export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  wineboot -i >/dev/null 2>&1 || true
  drive=$WINEPREFIX/drive_c
  installed="$drive/Program Files/Kverti"
  # The Start menu of all users; Wine, which has one user, keeps the
  # shortcuts of a per-machine package in that user's menu.
  menus="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Квертис
$drive/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Квертис"

  tables=$(msiinfo tables "$msi")
  for table in File Directory Shortcut Registry Upgrade Feature; do
    printf '%s\n' "$tables" | grep -qx "$table" || fail "the package has no $table table"
  done
  msiinfo export "$msi" Shortcut | grep -q 'демонстрационный урок' || fail "the Start menu's shortcut is not in the package"
  # The icon in the package is the one the build drew. msiinfo writes a
  # table's streams into a folder named after the table (Icon/Icon.kverti.ico)
  # where it runs: in the test's own folder, never in the checkout.
  rm -rf "$work/Icon"
  (cd "$work" && msiinfo export "$msi" Icon >/dev/null) || fail "the package has no Icon table"
  same_files "the package's icon is the build's" "$work/Icon/Icon.kverti.ico" "$build/icons/kverti.ico"

  # Everything of Wine's Windows but its registry files and logs, before.
  wlisting() { (cd "$drive" && find . -path ./windows -prune -o -path ./users -prune -o -print | LC_ALL=C sort); }
  wlisting >"$work/wine-before.txt"
  msiexec() { wine msiexec "$@" >/dev/null 2>&1; }
  if msiexec /i "$(winepath -w "$msi")" /qn; then pass "msiexec /i installed the package"; else fail "msiexec /i"; fi
  for file in MAIN.exe kvtool.exe KVERTI.PCD README.txt lessons/demo.kve kverti.ico; do
    [ -f "$installed/$file" ] || fail "Program Files\\Kverti\\$file is not installed"
  done
  found_menu=""
  while IFS= read -r menu; do
    [ -f "$menu/Квертис — демонстрационный урок.lnk" ] && [ -f "$menu/Квертис — для учителя.lnk" ] && found_menu=$menu
  done <<MENUS
$menus
MENUS
  [ -n "$found_menu" ] && pass "the Start menu has the demo lesson and the README" ||
    fail "the Start menu's shortcuts are missing"
  wine reg query 'HKLM\Software\Classes\.kve' 2>/dev/null | grep -q Kverti.Lesson &&
    wine reg query 'HKLM\Software\Classes\Kverti.Lesson\shell\open\command' 2>/dev/null | grep -q 'MAIN.exe' &&
    wine reg query 'HKLM\Software\Classes\Kverti.Lesson\DefaultIcon' 2>/dev/null | grep -q 'kverti.ico' &&
    pass ".kve files open with MAIN.exe and show the program's icon" || fail "the .kve association is not registered"

  # The installed kvtool.exe from a folder without KVERTI.PCD, the lesson
  # named by the same relative path in both runs.
  mkdir -p "$drive/class"
  lesson='../Program Files/Kverti/lessons/demo.kve'
  (cd "$drive/class" && wine "$installed/kvtool.exe" play --start "$start" --keys-text "$keys" "$lesson" protocol.txt \
    >console.txt 2>&1) || [ $? -eq 1 ] || fail "the installed kvtool.exe play ended with an error"
  reference_run "$drive/build" "$lesson"
  for file in protocol.txt one.png two.png; do
    same_files "installed kvtool.exe play: $file as the native kvtool's" "$drive/class/$file" "$drive/build/$file"
  done
  grep -q . "$drive/class/protocol.txt" || fail "the installed kvtool.exe wrote no protocol"
  rm -rf "$drive/class" "$drive/build"

  # A newer version replaces this one: the same upgrade code, one product.
  # (Windows Installer compares the first three fields of a version only.)
  newer=$(echo "$version" | awk -F. '{ printf "%d.%d.%d", $1, $2, $3 + 1 }')
  KV_MSI_VERSION=$newer KV_MSI_OUT=$work sh "$root/packaging/msi.sh" >/dev/null
  if msiexec /i "$(winepath -w "$work/kverti-$newer.msi")" /qn; then
    versions=$(wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null |
      sed -n 's/^ *DisplayVersion *REG_SZ *//p' | tr -d '\r' | grep -x -e "$version" -e "$newer" | tr '\n' ' ' || true)
    [ "$versions" = "$newer " ] && pass "the newer version replaced the older one" ||
      fail "after the upgrade the versions registered are: $versions"
  else
    fail "msiexec /i of the newer version"
  fi
  if msiexec /x "$(winepath -w "$work/kverti-$newer.msi")" /qn; then pass "msiexec /x removed it"; else fail "msiexec /x"; fi
  wlisting >"$work/wine-after.txt"
  if cmp -s "$work/wine-before.txt" "$work/wine-after.txt"; then
    pass "removed, drive C holds the same files as before"
  else
    fail "files left after msiexec /x:"
    diff "$work/wine-before.txt" "$work/wine-after.txt" >&2 || true
  fi
  [ -z "$found_menu" ] || [ ! -e "$found_menu" ] || fail "the Start menu's folder is left"
  if wine reg query 'HKLM\Software\Classes\.kve' >/dev/null 2>&1 || wine reg query 'HKLM\Software\Kverti' >/dev/null 2>&1; then
    fail "registry entries are left"
  fi
  # This Windows's server ends with the test.
  wineserver -k >/dev/null 2>&1 || true
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures package checks failed" >&2
  exit 1
fi
echo "package tests passed"
