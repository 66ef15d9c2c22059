#include "platform/linalg/linalg_threads.h"

#include "platform/linalg/lapack.h"

// OpenBLAS's own control, present only when the BLAS in use is OpenBLAS (weak: null otherwise).
extern "C" void openblas_set_num_threads(int threadCount) __attribute__((weak));

void linalg_use_one_thread() {
    if (openblas_set_num_threads != nullptr) openblas_set_num_threads(1);
}

void linalg_map_work_memory() {
    // A 1 x 1 symmetric product: OpenBLAS's DSYMV takes a pool buffer whatever the size (its
    // general products may use the stack for small sizes), and alpha must not be 0, which returns
    // before the buffer is taken.
    const char lower = 'L';
    const int one = 1;
    const double a = 1.0;
    const double x = 1.0;
    const double alpha = 1.0;
    const double beta = 0.0;
    double y = 0.0;
    dsymv_(&lower, &one, &alpha, &a, &one, &x, &one, &beta, &y, &one, 1);
}
