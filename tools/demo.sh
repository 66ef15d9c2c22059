#!/usr/bin/env bash
# Runs the host application on its built-in demo signal (300 Hz and 320 Hz over noise) with MUSIC and
# a normalised spectrum, writes demo.png and prints what it ran and where the picture is.
set -euo pipefail
build=${1:-build}
host="$build/hostapp/tamvero-host"
if [ ! -x "$host" ]; then
  echo "demo: the host application is not built yet ($host); the test suites run with 'make test'" >&2
  exit 1
fi
command=("$host" --set "Specral Estimation=MUSIC" --set "Normalize Output=1" --png demo.png --stats)
echo "demo: running$(printf ' %q' "${command[@]}")"
"${command[@]}"
echo "demo: wrote $(pwd)/demo.png"
