#!/usr/bin/env bash
# Runs the host application on its built-in demo signal with MUSIC and a normalised spectrum and
# writes demo.png.
set -euo pipefail
build=${1:-build}
host="$build/hostapp/tamvero-host"
if [ ! -x "$host" ]; then
  echo "demo: the host application is not built yet ($host); the test suites run with 'make test'" >&2
  exit 1
fi
"$host" --set "Specral Estimation=MUSIC" --set "Normalize Output=1" --png demo.png --stats
echo "demo: wrote $(pwd)/demo.png"
