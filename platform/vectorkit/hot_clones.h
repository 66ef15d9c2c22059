#pragma once

// Marks an inner loop to get a clone for processors with 256-bit vectors and fused multiply-add,
// chosen at load time; every other processor runs the baseline build. ThreadSanitizer builds take
// the baseline only: the clone chooser runs at relocation, before the sanitizer's runtime is up.
// A build configured with TAMVERO_LOAD_TIME_CLONES off takes the baseline only as well.
#if defined(__GNUC__) && !defined(__clang__) && (defined(__x86_64__) || defined(__i386__)) && \
    !defined(__SANITIZE_THREAD__) && !defined(TAMVERO_NO_LOAD_TIME_CLONES)
#define VECTORKIT_HOT __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define VECTORKIT_HOT
#endif
