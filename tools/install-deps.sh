#!/bin/sh
# Installs the Debian packages given as arguments that are not installed yet,
# as root or through sudo; elsewhere it only says what is missing.
missing=""
for p in "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if ! command -v apt-get >/dev/null 2>&1; then
  echo "Not a Debian system; please install the equivalents of:$missing" >&2
  exit 0
fi
if [ "$(id -u)" = 0 ]; then SUDO=""
elif command -v sudo >/dev/null 2>&1; then SUDO="sudo"
else echo "Missing packages:$missing (run as root to install them)" >&2; exit 0
fi
echo "Installing:$missing"
$SUDO apt-get update -qq || true
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing
