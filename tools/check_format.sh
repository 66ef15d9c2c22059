#!/usr/bin/env bash
# Fails when any tracked C++ file differs from what clang-format makes of it with the root
# .clang-format; lists the files that need formatting.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run --Werror --style=file "${files[@]}"
