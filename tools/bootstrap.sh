#!/usr/bin/env bash
# Installs, idempotently, every Debian package that the build, the tests and the demo need,
# for the native build and for the 32-bit (i386) build.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

NATIVE_PACKAGES=(
  build-essential cmake pkg-config git
  libopenblas-dev liblapack-dev liblapacke-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libfreetype-dev libfontconfig-dev libpng-dev libsndfile1-dev
  fonts-liberation2 fontconfig clang-format
)
I386_PACKAGES=(
  g++-multilib
  libopenblas-dev:i386 liblapack-dev:i386
  libfreetype-dev:i386 libfontconfig-dev:i386 libpng-dev:i386 libsndfile1-dev:i386
)

missing=()
want_i386=0
if [ "${BOOTSTRAP_SKIP_I386:-0}" != "1" ]; then want_i386=1; fi
all=("${NATIVE_PACKAGES[@]}")
if [ "$want_i386" = 1 ]; then all+=("${I386_PACKAGES[@]}"); fi
for p in "${all[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

echo "bootstrap: installing ${missing[*]}"
if [ "$want_i386" = 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fc-cache -f >/dev/null 2>&1 || true
