#include "platform/linalg/linalg_threads.h"

// OpenBLAS's own control, present only when the BLAS in use is OpenBLAS (weak: null otherwise).
extern "C" void openblas_set_num_threads(int threadCount) __attribute__((weak));

void linalg_use_one_thread() {
    if (openblas_set_num_threads != nullptr) openblas_set_num_threads(1);
}
