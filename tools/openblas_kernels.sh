#!/usr/bin/env bash
# Runs the numerical suites (ctest label "numerical") of one build under several OpenBLAS kernels,
# each forced with OPENBLAS_CORETYPE, all in parallel. A kernel is run only where this processor
# has every instruction set it uses (a kernel for a newer processor stops on an illegal
# instruction) and where the build's OpenBLAS has that kernel (an unknown or missing one silently
# loads another); the log says which were skipped and why.
#
#   tools/openblas_kernels.sh BUILD_DIR [KERNEL...]
#
# Without kernels, a 64-bit build gets a list from Prescott to SkylakeX and a 32-bit build the
# kernels of the 32-bit library (from Katmai on; none newer than Nehalem and Barcelona). Penryn and
# Dunnington are left out of the 32-bit list: the 32-bit OpenBLAS 0.3.21 gives wrong DSYRK
# results with them from order 128 on. JOBS sets the parallel runs (default: nproc).
set -euo pipefail

build=${1:?usage: tools/openblas_kernels.sh BUILD_DIR [KERNEL...]}
shift
jobs=${JOBS:-$(nproc)}
# One BLAS thread per run: the runs are already parallel, and the effect calls BLAS on its caller.
export OPENBLAS_NUM_THREADS=${OPENBLAS_NUM_THREADS:-1}

# The /proc/cpuinfo flags each kernel's code needs (pni is SSE3).
declare -A needs=(
    [Katmai]="sse"
    [Coppermine]="sse"
    [Northwood]="sse2"
    [Banias]="sse2"
    [Prescott]="pni"
    [Core2]="pni ssse3"
    [Penryn]="pni ssse3 sse4_1"
    [Dunnington]="pni ssse3 sse4_1"
    [Nehalem]="pni ssse3 sse4_1 sse4_2 popcnt"
    [Atom]="pni ssse3 movbe"
    [Nano]="pni ssse3"
    [Athlon]="mmxext 3dnow 3dnowext"
    [Opteron]="3dnow 3dnowext"
    [Opteron_SSE3]="pni 3dnow 3dnowext"
    [Barcelona]="pni sse4a 3dnowprefetch"
    [Bobcat]="pni ssse3 sse4a"
    [Sandybridge]="avx"
    [Bulldozer]="avx fma4 xop"
    [Piledriver]="avx fma fma4 xop"
    [Steamroller]="avx fma fma4 xop"
    [Excavator]="avx2 fma fma4 xop"
    [Haswell]="avx2 fma"
    [Zen]="avx2 fma"
    [SkylakeX]="avx512f avx512cd avx512bw avx512dq avx512vl"
    [Cooperlake]="avx512f avx512cd avx512bw avx512dq avx512vl avx512_bf16"
)

# The numerical test executables and their working directories, as ctest would run them.
mapfile -t commands < <(ctest --test-dir "$build" -N -V -L numerical |
    sed -n 's/^[0-9]*: Test command: \([^ ]*\).*/\1/p')
mapfile -t directories < <(ctest --test-dir "$build" -N -V -L numerical |
    sed -n 's/^[0-9]*: Working Directory: //p')
if [ "${#commands[@]}" -eq 0 ] || [ "${#commands[@]}" -ne "${#directories[@]}" ]; then
    echo "no numerical tests found in $build" >&2
    exit 1
fi

if [ "$#" -gt 0 ]; then
    kernels=("$@")
elif [ "$(od -An -t u1 -j 4 -N 1 "${commands[0]}" | tr -d ' ')" = 1 ]; then  # 32-bit ELF
    kernels=(Katmai Northwood Prescott Core2 Nehalem Atom Barcelona Opteron)
else
    kernels=(Prescott Core2 Nehalem Atom Barcelona Sandybridge Bulldozer Haswell Zen SkylakeX)
fi

read -r -a flags < <(grep -m1 '^flags' /proc/cpuinfo | cut -d: -f2)
declare -A has=()
for flag in "${flags[@]}"; do has[$flag]=1; done

# The kernel OpenBLAS loads when asked for $1, as its verbose start-up says: the first suite
# that links OpenBLAS tells.
loaded_core() {
    local index core
    for index in "${!commands[@]}"; do
        core=$(cd "${directories[$index]}" && OPENBLAS_VERBOSE=2 OPENBLAS_CORETYPE=$1 \
            "${commands[$index]}" --gtest_list_tests 2>&1 | sed -n 's/^Core: //p' | head -n1)
        if [ -n "$core" ]; then
            echo "$core"
            return
        fi
    done
}

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
selected=()
for kernel in "${kernels[@]}"; do
    if [ -z "${needs[$kernel]+set}" ]; then
        echo "kernel $kernel: unknown here (no instruction sets listed for it)" >&2
        exit 1
    fi
    missing=()
    for flag in ${needs[$kernel]}; do
        [ -n "${has[$flag]+set}" ] || missing+=("$flag")
    done
    if [ "${#missing[@]}" -gt 0 ]; then
        echo "kernel $kernel: skipped, the processor lacks ${missing[*]}"
        continue
    fi
    loaded=$(loaded_core "$kernel")
    if [ "$loaded" != "$kernel" ]; then
        echo "kernel $kernel: skipped, this OpenBLAS has no $kernel kernel (it loads ${loaded:-none})"
        continue
    fi
    selected+=("$kernel")
done
if [ "${#selected[@]}" -eq 0 ]; then
    echo "no kernel to run" >&2
    exit 1
fi
echo "kernels run: ${selected[*]} (${#commands[@]} suites each, $jobs in parallel)"

# One run per kernel and suite; each leaves its output and exit status under $logs.
run_one() {
    local kernel=$1 index=$2 command=$3 directory=$4 logs=$5
    local log="$logs/$kernel.$index"
    local status=0
    (cd "$directory" && OPENBLAS_CORETYPE=$kernel timeout 600 "$command") >"$log.out" 2>&1 ||
        status=$?
    echo "$status" >"$log.status"
}
export -f run_one
for index in "${!commands[@]}"; do
    for kernel in "${selected[@]}"; do
        printf '%s\0%s\0%s\0%s\0%s\0' "$kernel" "$index" "${commands[$index]}" \
            "${directories[$index]}" "$logs"
    done
done | xargs -0 -n 5 -P "$jobs" bash -c 'run_one "$@"' run_one

failed=0
for kernel in "${selected[@]}"; do
    passed=0
    for index in "${!commands[@]}"; do
        log="$logs/$kernel.$index"
        if [ "$(cat "$log.status")" = 0 ]; then
            passed=$((passed + 1))
        else
            failed=$((failed + 1))
            echo "---- kernel $kernel: $(basename "${commands[$index]}") failed" \
                "(status $(cat "$log.status"))"
            grep -v -e '^\[       OK \]' -e '^\[ RUN      \]' "$log.out" | tail -n 60 || true
        fi
    done
    echo "kernel $kernel: $passed of ${#commands[@]} suites passed"
done
[ "$failed" -eq 0 ]
