/*
 * Applies one arithmetic or conversion step per call to arrays the caller owns, holding doubles,
 * complex pairs or ints, and answers with a status code. Nothing is allocated or kept between
 * calls, so the routines need no particular order. The status routines run their refusal checks
 * before the first write, directly or through the routine they forward to, which is why a negative
 * status means the outputs are as they were. Only vector_log10 finishes its work and still returns
 * a positive warning; vector_all_finite has no status and checks no arguments.
 */
#include "platform/vectorkit/vector_ops.h"

#include <cmath>
#include <complex>
#include <cstring>

namespace {

// The common refusals: a null pointer, then a negative count.
int CheckArguments(const void* a, int count) {
    if (a == nullptr) return VECTOR_NULL_POINTER;
    if (count < 0) return VECTOR_BAD_SIZE;
    return VECTOR_OK;
}

// Tests its own extra pointer, then passes the rest down, so the count is looked at last. A call
// with both a null pointer and a negative count therefore reports VECTOR_NULL_POINTER.
int CheckArguments(const void* a, const void* b, int count) {
    if (b == nullptr) return VECTOR_NULL_POINTER;
    return CheckArguments(a, count);
}

int CheckArguments(const void* a, const void* b, const void* c, int count) {
    if (c == nullptr) return VECTOR_NULL_POINTER;
    return CheckArguments(a, b, count);
}

// Only complex_vector_power goes through std::complex, for its polar, exp and log; the other
// complex routines work on re and im directly.
std::complex<double> ToStd(complex_double z) { return {z.re, z.im}; }
complex_double FromStd(std::complex<double> z) { return {z.real(), z.imag()}; }

}  // namespace

// ---- doubles ----

int vector_zero(double* dst, int count) { return vector_fill(0.0, dst, count); }

int vector_fill(double value, double* dst, int count) {
    if (int status = CheckArguments(dst, count)) return status;
    for (int i = 0; i < count; ++i) dst[i] = value;
    return VECTOR_OK;
}

int vector_copy(const double* src, double* dst, int count) { return vector_move(src, dst, count); }

int vector_move(const double* src, double* dst, int count) {
    if (int status = CheckArguments(src, dst, count)) return status;
    // The count was checked first because a negative one cast to size_t would become a huge byte
    // length. memmove, unlike memcpy, allows the ranges to overlap; vector_copy shares this path.
    if (count > 0) std::memmove(dst, src, sizeof(double) * static_cast<std::size_t>(count));
    return VECTOR_OK;
}

int vector_multiply_constant_in_place(double factor, double* srcDst, int count) {
    if (int status = CheckArguments(srcDst, count)) return status;
    if (factor == 1.0) return VECTOR_OK;
    // Filling differs from multiplying: NaN * 0 would stay NaN and -3 * 0 would give -0, while the
    // fill leaves +0 everywhere. A factor of -0.0 compares equal to 0.0 and comes here too.
    if (factor == 0.0) return vector_zero(srcDst, count);
    for (int i = 0; i < count; ++i) srcDst[i] *= factor;
    return VECTOR_OK;
}

int vector_divide_constant(const double* src, double divisor, double* dst, int count) {
    if (int status = CheckArguments(src, dst, count)) return status;
    if (divisor == 0.0) return VECTOR_DIVIDE_BY_ZERO;
    // One division serves the whole array, at the price of a second rounding per element: 49
    // divided by 49 this way gives 0.9999999999999999, not 1. Callers must not expect bit equality
    // with src[i] / divisor.
    const double reciprocal = 1.0 / divisor;
    for (int i = 0; i < count; ++i) dst[i] = src[i] * reciprocal;
    return VECTOR_OK;
}

int vector_divide_constant_in_place(double divisor, double* srcDst, int count) {
    return vector_divide_constant(srcDst, divisor, srcDst, count);
}

int vector_add_constant(const double* src, double addend, double* dst, int count) {
    if (int status = CheckArguments(src, dst, count)) return status;
    for (int i = 0; i < count; ++i) dst[i] = src[i] + addend;
    return VECTOR_OK;
}

int vector_add_constant_in_place(double addend, double* srcDst, int count) {
    return vector_add_constant(srcDst, addend, srcDst, count);
}

int vector_add_in_place(const double* src, double* srcDst, int count) {
    if (int status = CheckArguments(src, srcDst, count)) return status;
    for (int i = 0; i < count; ++i) srcDst[i] += src[i];
    return VECTOR_OK;
}

int vector_multiply_in_place(const double* src, double* srcDst, int count) {
    if (int status = CheckArguments(src, srcDst, count)) return status;
    for (int i = 0; i < count; ++i) srcDst[i] *= src[i];
    return VECTOR_OK;
}

int vector_maximum(const double* src, int count, double* maximum) {
    if (int status = CheckArguments(src, maximum, count)) return status;
    if (count < 1) return VECTOR_BAD_SIZE;
    double largest = src[0];
    for (int i = 1; i < count; ++i) {
        // A NaN held in largest is replaced by whatever comes next, and a NaN in src[i] loses the
        // comparison. {NaN, 3, NaN, 5} goes NaN, 3, 3, 5.
        if (std::isnan(largest) || src[i] > largest) largest = src[i];
    }
    *maximum = largest;
    return VECTOR_OK;
}

// The pointer is not checked, so src must be valid whenever count is positive. A count of 0 or
// less reads nothing and gives true.
bool vector_all_finite(const double* src, int count) {
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(src[i])) return false;
    }
    return true;
}

int vector_norm_l2(const double* src, int count, double* norm) {
    if (int status = CheckArguments(src, norm, count)) return status;
    double sum = 0.0;
    for (int i = 0; i < count; ++i) sum += src[i] * src[i];
    *norm = std::sqrt(sum);
    return VECTOR_OK;
}

int vector_exp_in_place(double* srcDst, int count) {
    if (int status = CheckArguments(srcDst, count)) return status;
    for (int i = 0; i < count; ++i) srcDst[i] = std::exp(srcDst[i]);
    return VECTOR_OK;
}

int vector_sqrt_in_place(double* srcDst, int count) {
    if (int status = CheckArguments(srcDst, count)) return status;
    for (int i = 0; i < count; ++i) srcDst[i] = std::sqrt(srcDst[i]);
    return VECTOR_OK;
}

int vector_round(const double* src, double* dst, int count) {
    if (int status = CheckArguments(src, dst, count)) return status;
    for (int i = 0; i < count; ++i) dst[i] = std::round(src[i]);
    return VECTOR_OK;
}

int vector_log10(const double* src, double* dst, int count) {
    if (int status = CheckArguments(src, dst, count)) return status;
    bool sawZero = false;
    bool sawNegative = false;
    for (int i = 0; i < count; ++i) {
        // The element is read before dst[i] is written, so the tests still see the input when dst
        // is src. A NaN input sets neither flag, and -0.0 counts as zero.
        const double value = src[i];
        if (value == 0.0) sawZero = true;
        if (value < 0.0) sawNegative = true;
        dst[i] = std::log10(value);
    }
    // A negative element outranks a zero one, whatever their order. {100, 0, -1} writes 2,
    // -infinity and NaN and returns VECTOR_DOMAIN; the whole array has been processed by then.
    if (sawNegative) return VECTOR_DOMAIN;
    if (sawZero) return VECTOR_SINGULARITY;
    return VECTOR_OK;
}

int vector_sin_cos(const double* src, double* sine, double* cosine, int count) {
    if (int status = CheckArguments(src, sine, cosine, count)) return status;
    for (int i = 0; i < count; ++i) {
        // Held in a local because sine or cosine may be the src array itself; the cosine must not
        // be taken from an element already overwritten by its sine.
        const double value = src[i];
        sine[i] = std::sin(value);
        cosine[i] = std::cos(value);
    }
    return VECTOR_OK;
}

// ---- complex_double ----

int complex_vector_zero(complex_double* dst, int count) {
    return complex_vector_fill(complex_double{0.0, 0.0}, dst, count);
}

int complex_vector_fill(complex_double value, complex_double* dst, int count) {
    if (int status = CheckArguments(dst, count)) return status;
    for (int i = 0; i < count; ++i) dst[i] = value;
    return VECTOR_OK;
}

int complex_vector_copy(const complex_double* src, complex_double* dst, int count) {
    if (int status = CheckArguments(src, dst, count)) return status;
    if (count > 0) std::memmove(dst, src, sizeof(complex_double) * static_cast<std::size_t>(count));
    return VECTOR_OK;
}

int complex_vector_real_part(const complex_double* src, double* re, int count) {
    if (int status = CheckArguments(src, re, count)) return status;
    for (int i = 0; i < count; ++i) re[i] = src[i].re;
    return VECTOR_OK;
}

int complex_vector_imag_part(const complex_double* src, double* im, int count) {
    if (int status = CheckArguments(src, im, count)) return status;
    for (int i = 0; i < count; ++i) im[i] = src[i].im;
    return VECTOR_OK;
}

int complex_vector_from_parts(const double* re, const double* im, complex_double* dst, int count) {
    if (int status = CheckArguments(re, dst, count)) return status;
    for (int i = 0; i < count; ++i) dst[i] = complex_double{re[i], im != nullptr ? im[i] : 0.0};
    return VECTOR_OK;
}

int complex_vector_magnitude(const complex_double* src, double* magnitude, int count) {
    if (int status = CheckArguments(src, magnitude, count)) return status;
    for (int i = 0; i < count; ++i) magnitude[i] = std::hypot(src[i].re, src[i].im);
    return VECTOR_OK;
}

int complex_vector_phase(const complex_double* src, double* phase, int count) {
    if (int status = CheckArguments(src, phase, count)) return status;
    for (int i = 0; i < count; ++i) phase[i] = std::atan2(src[i].im, src[i].re);
    return VECTOR_OK;
}

int complex_vector_conjugate_in_place(complex_double* srcDst, int count) {
    if (int status = CheckArguments(srcDst, count)) return status;
    // An imaginary part of +0 becomes -0, which matters to a later phase: -1 + 0j has phase pi,
    // its conjugate -pi.
    for (int i = 0; i < count; ++i) srcDst[i].im = -srcDst[i].im;
    return VECTOR_OK;
}

int complex_vector_multiply_in_place(const complex_double* src, complex_double* srcDst, int count) {
    if (int status = CheckArguments(src, srcDst, count)) return status;
    for (int i = 0; i < count; ++i) {
        // Both operands are copied because the imaginary part still needs the old real part after
        // the write begins. (1 + 2j)(3 + 4j) gives 3 - 8 = -5 and 4 + 6 = 10.
        const complex_double a = src[i];
        const complex_double b = srcDst[i];
        srcDst[i] = complex_double{a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
    }
    return VECTOR_OK;
}

int complex_vector_add_squared_magnitude(const complex_double* src, double* srcDst, int count) {
    if (int status = CheckArguments(src, srcDst, count)) return status;
    for (int i = 0; i < count; ++i) srcDst[i] += src[i].re * src[i].re + src[i].im * src[i].im;
    return VECTOR_OK;
}

int complex_vector_multiply_constant_in_place(complex_double factor, complex_double* srcDst,
                                              int count) {
    if (int status = CheckArguments(srcDst, count)) return status;
    for (int i = 0; i < count; ++i) {
        const complex_double b = srcDst[i];
        srcDst[i] = complex_double{factor.re * b.re - factor.im * b.im,
                                   factor.re * b.im + factor.im * b.re};
    }
    return VECTOR_OK;
}

int complex_vector_power(const complex_double* src, complex_double exponent, complex_double* dst,
                         int count) {
    if (int status = CheckArguments(src, dst, count)) return status;
    const std::complex<double> power = ToStd(exponent);
    for (int i = 0; i < count; ++i) {
        const std::complex<double> base = ToStd(src[i]);
        std::complex<double> result;
        // The order of the cases matters. The zero exponent comes first so that 0^0 gives 1, and
        // the zero base comes before the general branch so that log(0) is not taken for an
        // exponent with positive real part.
        if (power == 0.0) {
            result = 1.0;
        } else if (base == 0.0 && power.real() > 0.0) {
            result = 0.0;
        } else if (power.imag() == 0.0) {
            // Polar form for a real exponent: |z|^p at the angle p arg z.
            result =
                std::polar(std::pow(std::abs(base), power.real()), power.real() * std::arg(base));
        } else {
            // General case through the principal logarithm: j^j is exp(j * j pi/2) = exp(-pi/2),
            // about 0.2079.
            result = std::exp(power * std::log(base));
        }
        dst[i] = FromStd(result);
    }
    return VECTOR_OK;
}

int complex_vector_divide(const complex_double* numerator, const complex_double* denominator,
                          complex_double* dst, int count) {
    if (int status = CheckArguments(numerator, denominator, dst, count)) return status;
    for (int i = 0; i < count; ++i) {
        const complex_double a = numerator[i];
        const complex_double b = denominator[i];
        // Multiplying above and below by the conjugate of b leaves the real divisor |b|^2. (1 +
        // 2j) / (3 + 4j) has scale 25 and gives 11/25 = 0.44 and 2/25 = 0.08.
        const double scale = b.re * b.re + b.im * b.im;
        dst[i] = complex_double{(a.re * b.re + a.im * b.im) / scale,
                                (a.im * b.re - a.re * b.im) / scale};
    }
    return VECTOR_OK;
}

// ---- 32-bit integers ----

int int_vector_zero(int* dst, int count) {
    if (int status = CheckArguments(dst, count)) return status;
    for (int i = 0; i < count; ++i) dst[i] = 0;
    return VECTOR_OK;
}

int int_vector_sort_ascending_with_index(int* srcDst, int* index, int count) {
    if (int status = CheckArguments(srcDst, index, count)) return status;
    // Insertion sort carrying the original positions: no allocation, and the lists sorted here
    // are short.
    for (int i = 0; i < count; ++i) index[i] = i;
    // Before each pass the first i elements are sorted and index[p] names the original place of
    // srcDst[p]. {30, 10, 20} becomes {10, 30, 20} with index {1, 0, 2}, then {10, 20, 30} with
    // index {1, 2, 0}. Both arrays must shift together, and they must be distinct. The work grows
    // with the square of count on reversed input.
    for (int i = 1; i < count; ++i) {
        const int value = srcDst[i];
        const int origin = index[i];
        int p = i;
        // The strict comparison stops at an equal value, so equal elements keep their input order.
        // Testing p > 0 first keeps srcDst[p - 1] inside the array.
        while (p > 0 && srcDst[p - 1] > value) {
            srcDst[p] = srcDst[p - 1];
            index[p] = index[p - 1];
            --p;
        }
        srcDst[p] = value;
        index[p] = origin;
    }
    return VECTOR_OK;
}
