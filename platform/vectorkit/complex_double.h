#pragma once

// A complex number as two 64-bit floating-point values, real part first. Complex vectors are
// contiguous arrays of it; the layout is that of Fortran's COMPLEX*16, so arrays of it are passed to
// LAPACK and BLAS as they are.
struct complex_double {
    double re;
    double im;
};

static_assert(sizeof(complex_double) == 16, "complex_double must be two packed doubles");
