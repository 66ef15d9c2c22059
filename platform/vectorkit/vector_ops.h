#pragma once

// Element-wise vector routines over doubles, complex_double and 32-bit integers.
//
// Every routine returns a status: VECTOR_OK (0) on success, a negative value when it refused the
// call and wrote nothing, a positive value when it finished with a warning (see each routine).
// A null pointer is refused; a negative count is refused; a count of 0 succeeds and touches nothing.
// Unless a routine says otherwise, source and destination may be the same array (in place) but must
// not overlap partially.

#include "platform/vectorkit/complex_double.h"

enum VectorStatus : int {
    VECTOR_OK = 0,
    VECTOR_BAD_SIZE = -6,         // count < 0, or sizes that do not go together
    VECTOR_NULL_POINTER = -8,     // a required pointer is null
    VECTOR_NO_MEMORY = -9,        // a state could not be allocated
    VECTOR_DIVIDE_BY_ZERO = -10,  // a constant divisor of 0: nothing written
    VECTOR_SINGULARITY = 18,      // log10 met a zero element (result -infinity there)
    VECTOR_DOMAIN = 19,           // log10 met a negative element (result NaN there)
};

// ---- doubles ----
int vector_zero(double* dst, int count);
int vector_fill(double value, double* dst, int count);
int vector_copy(const double* src, double* dst, int count);
// Copies with overlapping source and destination allowed.
int vector_move(const double* src, double* dst, int count);

// srcDst[i] *= factor. A factor of exactly 1 leaves the array untouched; exactly 0 writes zeros
// (also over NaN and infinite elements).
int vector_multiply_constant_in_place(double factor, double* srcDst, int count);
// dst[i] = src[i] * (1 / divisor), the reciprocal rounded once. A divisor of 0 is refused with
// VECTOR_DIVIDE_BY_ZERO and dst left unchanged.
int vector_divide_constant(const double* src, double divisor, double* dst, int count);
int vector_divide_constant_in_place(double divisor, double* srcDst, int count);
// dst[i] = src[i] + addend.
int vector_add_constant(const double* src, double addend, double* dst, int count);
int vector_add_constant_in_place(double addend, double* srcDst, int count);
// srcDst[i] += src[i].
int vector_add_in_place(const double* src, double* srcDst, int count);
// srcDst[i] *= src[i].
int vector_multiply_in_place(const double* src, double* srcDst, int count);

// *maximum = the largest element (count must be at least 1, otherwise VECTOR_BAD_SIZE). NaN
// elements are skipped unless every element is NaN.
int vector_maximum(const double* src, int count, double* maximum);
// Whether every one of count elements is finite (true for count 0). The LAPACK routines stop the
// process on a NaN argument, so callers check their inputs with it first.
bool vector_all_finite(const double* src, int count);
// *norm = sqrt(sum of squares); 0 for count 0.
int vector_norm_l2(const double* src, int count, double* norm);

// srcDst[i] = e^srcDst[i].
int vector_exp_in_place(double* srcDst, int count);
// srcDst[i] = sqrt(srcDst[i]) (NaN for negative elements, no warning).
int vector_sqrt_in_place(double* srcDst, int count);
// dst[i] = src[i] rounded to the nearest whole number, halves away from zero.
int vector_round(const double* src, double* dst, int count);
// dst[i] = log10(src[i]) for every element. Returns VECTOR_DOMAIN when some element is negative
// (NaN there), else VECTOR_SINGULARITY when some element is zero (-infinity there), else VECTOR_OK.
int vector_log10(const double* src, double* dst, int count);
// sine[i] = sin(src[i]), cosine[i] = cos(src[i]); sine and cosine must be distinct arrays.
int vector_sin_cos(const double* src, double* sine, double* cosine, int count);

// ---- complex_double ----
int complex_vector_zero(complex_double* dst, int count);
int complex_vector_fill(complex_double value, complex_double* dst, int count);
int complex_vector_copy(const complex_double* src, complex_double* dst, int count);
// re[i] = src[i].re.
int complex_vector_real_part(const complex_double* src, double* re, int count);
// im[i] = src[i].im.
int complex_vector_imag_part(const complex_double* src, double* im, int count);
// dst[i] = re[i] + j im[i]; a null im reads as zeros (re is required).
int complex_vector_from_parts(const double* re, const double* im, complex_double* dst, int count);
// magnitude[i] = |src[i]| (hypot, without overflow in the squares).
int complex_vector_magnitude(const complex_double* src, double* magnitude, int count);
// phase[i] = atan2(src[i].im, src[i].re), 0 for 0.
int complex_vector_phase(const complex_double* src, double* phase, int count);
// srcDst[i] = conj(srcDst[i]).
int complex_vector_conjugate_in_place(complex_double* srcDst, int count);
// srcDst[i] *= src[i] (complex product).
int complex_vector_multiply_in_place(const complex_double* src, complex_double* srcDst, int count);
// srcDst[i] += |src[i]|^2 = re^2 + im^2.
int complex_vector_add_squared_magnitude(const complex_double* src, double* srcDst, int count);
// srcDst[i] *= factor (complex constant).
int complex_vector_multiply_constant_in_place(complex_double factor, complex_double* srcDst,
                                              int count);
// dst[i] = src[i]^exponent, the principal value exp(exponent * log(src[i])); 0^exponent is 0 for
// an exponent with positive real part, 1 for the exponent 0.
int complex_vector_power(const complex_double* src, complex_double exponent, complex_double* dst,
                         int count);
// dst[i] = numerator[i] / denominator[i] (complex quotient; 0/0 gives NaN).
int complex_vector_divide(const complex_double* numerator, const complex_double* denominator,
                          complex_double* dst, int count);

// ---- 32-bit integers ----
int int_vector_zero(int* dst, int count);
// Sorts srcDst ascending in place; index[p] receives the position in the original array of the
// element that ended at position p. The sort need not be stable.
int int_vector_sort_ascending_with_index(int* srcDst, int* index, int count);
