/*
 * Pins down how element-wise vector routines treat ordinary values and edge cases, by comparing
 * them with the standard math functions, std::complex or small results worked out by hand. The
 * routines take arrays and an element count and return a status, while results go into a caller's
 * array, which the in-place forms also read. Null outputs, negative counts and a zero constant
 * divisor are refused before anything is written. A bad element is different: the rest of the
 * array is still processed, and the element itself turns into a NaN or an infinity.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

#include "platform/vectorkit/vector_ops.h"

namespace {

// NaN does not compare equal even to itself, so the tests look for it with std::isnan instead of
// EXPECT_EQ.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

TEST(VectorOps, RefusesNullPointersAndNegativeCountsWithoutWriting) {
    double dst[2] = {7.0, 7.0};
    const double src[2] = {1.0, 2.0};
    EXPECT_EQ(vector_copy(nullptr, dst, 2), VECTOR_NULL_POINTER);
    EXPECT_EQ(vector_copy(src, dst, -1), VECTOR_BAD_SIZE);
    EXPECT_EQ(vector_log10(src, nullptr, 2), VECTOR_NULL_POINTER);
    EXPECT_EQ(vector_sin_cos(src, dst, nullptr, 2), VECTOR_NULL_POINTER);
    EXPECT_EQ(complex_vector_from_parts(nullptr, src, nullptr, 1), VECTOR_NULL_POINTER);
    // An empty input has no maximum, so a count of 0 is refused here, while vector_copy below
    // accepts 0 and writes nothing.
    EXPECT_EQ(vector_maximum(src, 0, dst), VECTOR_BAD_SIZE);
    EXPECT_EQ(dst[0], 7.0);
    EXPECT_EQ(dst[1], 7.0);
    EXPECT_EQ(vector_copy(src, dst, 0), VECTOR_OK);
    EXPECT_EQ(dst[0], 7.0);
}

TEST(VectorOps, DivisionByConstantMultipliesByTheReciprocalAndRefusesZero) {
    const double src[3] = {1.0, -6.0, 10.0};
    double dst[3] = {5.0, 5.0, 5.0};
    EXPECT_EQ(vector_divide_constant(src, 0.0, dst, 3), VECTOR_DIVIDE_BY_ZERO);
    EXPECT_EQ(vector_divide_constant(src, -0.0, dst, 3), VECTOR_DIVIDE_BY_ZERO);
    for (double value : dst) EXPECT_EQ(value, 5.0);

    EXPECT_EQ(vector_divide_constant(src, 3.0, dst, 3), VECTOR_OK);
    EXPECT_DOUBLE_EQ(dst[1], -2.0);
    // The reciprocal is rounded to a double first: 49 * (1/49) is just below 1, where 49 / 49 is 1.
    const double fortyNine = 49.0;
    double quotient = 0.0;
    EXPECT_EQ(vector_divide_constant(&fortyNine, 49.0, &quotient, 1), VECTOR_OK);
    // The exact comparison matters: EXPECT_DOUBLE_EQ allows 4 units in the last place and would
    // accept 1.0 as well.
    EXPECT_EQ(quotient, std::nextafter(1.0, 0.0));

    double inPlace[2] = {4.0, 8.0};
    EXPECT_EQ(vector_divide_constant_in_place(0.0, inPlace, 2), VECTOR_DIVIDE_BY_ZERO);
    EXPECT_EQ(inPlace[1], 8.0);
    EXPECT_EQ(vector_divide_constant_in_place(-4.0, inPlace, 2), VECTOR_OK);
    EXPECT_EQ(inPlace[1], -2.0);
}

TEST(VectorOps, Log10ReportsZeroAndNegativeElements) {
    struct Case {
        std::vector<double> input;
        int status;
    };
    // A negative element outranks a zero, even when the zero comes first: {0, -1} reports the
    // domain status.
    const Case cases[] = {
        {{1.0, 100.0, 0.001}, VECTOR_OK},
        {{10.0, 0.0, 1000.0}, VECTOR_SINGULARITY},
        {{10.0, -1.0, 1000.0}, VECTOR_DOMAIN},
        {{0.0, -1.0}, VECTOR_DOMAIN},
    };
    for (const Case& c : cases) {
        std::vector<double> out(c.input.size(), 123.0);
        EXPECT_EQ(vector_log10(c.input.data(), out.data(), static_cast<int>(out.size())), c.status);
        // The status does not cut the work short. The 1000 that follows a bad element must still
        // give 3.
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double x = c.input[i];
            if (x > 0) {
                EXPECT_DOUBLE_EQ(out[i], std::log10(x));
            } else if (x == 0) {
                EXPECT_EQ(out[i], -kInf);
            } else {
                EXPECT_TRUE(std::isnan(out[i]));
            }
        }
    }
}

TEST(VectorOps, RoundTakesHalvesAwayFromZero) {
    // The ties tell this rule from rounding halves to even, which would turn 0.5 into 0 and 2.5
    // into 2. 2.4999 is not a tie and goes down to 2.
    const double src[] = {0.5, -0.5, 1.5, 2.5, -2.5, 2.4999, -3.7, 0.0};
    const double expected[] = {1.0, -1.0, 2.0, 3.0, -3.0, 2.0, -4.0, 0.0};
    double dst[8];
    ASSERT_EQ(vector_round(src, dst, 8), VECTOR_OK);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(dst[i], expected[i]) << src[i];
}

TEST(VectorOps, MultiplyByConstantOneLeavesAndZeroClears) {
    double values[3] = {kNaN, 2.0, kInf};
    EXPECT_EQ(vector_multiply_constant_in_place(1.0, values, 3), VECTOR_OK);
    EXPECT_TRUE(std::isnan(values[0]));
    EXPECT_EQ(values[2], kInf);
    EXPECT_EQ(vector_multiply_constant_in_place(-2.0, values + 1, 1), VECTOR_OK);
    EXPECT_EQ(values[1], -4.0);
    // A factor of 0 clears the array, which plain multiplication would not do: NaN * 0 and
    // infinity * 0 are both NaN.
    EXPECT_EQ(vector_multiply_constant_in_place(0.0, values, 3), VECTOR_OK);
    for (double value : values) EXPECT_EQ(value, 0.0);
}

TEST(VectorOps, ElementWiseArithmeticAndReductions) {
    std::vector<double> a = {1.0, -2.0, 3.0, 0.25};
    const std::vector<double> b = {2.0, 4.0, -1.0, 8.0};
    // The second array is the one that changes: -2 * 4 puts -8 into a[1]. The values are exact in
    // binary, so whole vectors can be compared.
    ASSERT_EQ(vector_multiply_in_place(b.data(), a.data(), 4), VECTOR_OK);
    EXPECT_EQ(a, (std::vector<double>{2.0, -8.0, -3.0, 2.0}));
    ASSERT_EQ(vector_add_in_place(b.data(), a.data(), 4), VECTOR_OK);
    EXPECT_EQ(a, (std::vector<double>{4.0, -4.0, -4.0, 10.0}));
    ASSERT_EQ(vector_add_constant_in_place(0.5, a.data(), 4), VECTOR_OK);
    EXPECT_EQ(a, (std::vector<double>{4.5, -3.5, -3.5, 10.5}));

    double largest = 0.0;
    // NaN elements are passed over, even in first place, where a search that started from that
    // element would get stuck, because comparisons with NaN are false.
    const double withNaN[] = {kNaN, -1.0, 3.0, kNaN, 2.0};
    ASSERT_EQ(vector_maximum(withNaN, 5, &largest), VECTOR_OK);
    EXPECT_EQ(largest, 3.0);
    // A search that started from 0 would return 0 here. The -2 also has to replace the 3 left in
    // largest.
    const double negatives[] = {-5.0, -2.0, -9.0};
    ASSERT_EQ(vector_maximum(negatives, 3, &largest), VECTOR_OK);
    EXPECT_EQ(largest, -2.0);

    double norm = -1.0;
    const double sides[] = {3.0, 4.0, 12.0};
    ASSERT_EQ(vector_norm_l2(sides, 3, &norm), VECTOR_OK);
    EXPECT_DOUBLE_EQ(norm, 13.0);

    double roots[] = {4.0, 2.0, -1.0};
    ASSERT_EQ(vector_sqrt_in_place(roots, 3), VECTOR_OK);
    EXPECT_EQ(roots[0], 2.0);
    EXPECT_DOUBLE_EQ(roots[1], std::sqrt(2.0));
    // A negative input gives NaN under an OK status, whereas vector_log10 reports it in the status
    // too.
    EXPECT_TRUE(std::isnan(roots[2]));

    double exps[] = {0.0, 1.0, -2.0};
    ASSERT_EQ(vector_exp_in_place(exps, 3), VECTOR_OK);
    EXPECT_EQ(exps[0], 1.0);
    EXPECT_DOUBLE_EQ(exps[1], std::exp(1.0));
    EXPECT_DOUBLE_EQ(exps[2], std::exp(-2.0));
}

TEST(VectorOps, SinCosOfEveryElement) {
    // 37 elements leave a remainder for blocks of 2, 4 or 8, and the angles run from -7 to 7.76,
    // more than a full turn in both directions.
    std::vector<double> x(37);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = -7.0 + 0.41 * static_cast<double>(i);
    std::vector<double> s(x.size()), c(x.size());
    ASSERT_EQ(vector_sin_cos(x.data(), s.data(), c.data(), static_cast<int>(x.size())), VECTOR_OK);
    for (std::size_t i = 0; i < x.size(); ++i) {
        EXPECT_DOUBLE_EQ(s[i], std::sin(x[i]));
        EXPECT_DOUBLE_EQ(c[i], std::cos(x[i]));
    }
}

TEST(VectorOps, ComplexPartsAndConstruction) {
    const complex_double z[3] = {{1.0, -2.0}, {0.0, 3.5}, {-4.0, 0.0}};
    double re[3], im[3];
    ASSERT_EQ(complex_vector_real_part(z, re, 3), VECTOR_OK);
    ASSERT_EQ(complex_vector_imag_part(z, im, 3), VECTOR_OK);
    EXPECT_EQ(re[0], 1.0);
    EXPECT_EQ(im[1], 3.5);

    complex_double rebuilt[3];
    ASSERT_EQ(complex_vector_from_parts(re, im, rebuilt, 3), VECTOR_OK);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rebuilt[i].re, z[i].re);
        EXPECT_EQ(rebuilt[i].im, z[i].im);
    }
    // A null imaginary array means zeros, and they must really be written: rebuilt still holds -2
    // and 3.5 from the call above.
    ASSERT_EQ(complex_vector_from_parts(re, nullptr, rebuilt, 3), VECTOR_OK);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rebuilt[i].im, 0.0);

    double magnitude[3], phase[3];
    ASSERT_EQ(complex_vector_magnitude(z, magnitude, 3), VECTOR_OK);
    ASSERT_EQ(complex_vector_phase(z, phase, 3), VECTOR_OK);
    EXPECT_DOUBLE_EQ(magnitude[0], std::sqrt(5.0));
    EXPECT_DOUBLE_EQ(phase[2], std::atan2(0.0, -4.0));
    const complex_double origin{0.0, 0.0};
    ASSERT_EQ(complex_vector_phase(&origin, phase, 1), VECTOR_OK);
    EXPECT_EQ(phase[0], 0.0);

    complex_double conj[3] = {z[0], z[1], z[2]};
    ASSERT_EQ(complex_vector_conjugate_in_place(conj, 3), VECTOR_OK);
    EXPECT_EQ(conj[0].im, 2.0);

    double power[3] = {1.0, 1.0, 1.0};
    // The squares are added to what power already holds, so the first entry is 1 + (1 + 4) = 6.
    ASSERT_EQ(complex_vector_add_squared_magnitude(z, power, 3), VECTOR_OK);
    EXPECT_EQ(power[0], 6.0);
    EXPECT_EQ(power[1], 1.0 + 12.25);
}

TEST(VectorOps, ComplexProductsQuotientsAndPowers) {
    const std::complex<double> a[3] = {{1.0, 2.0}, {-0.5, 0.25}, {0.0, -1.0}};
    const std::complex<double> b[3] = {{3.0, -1.0}, {2.0, 2.0}, {0.0, 1.0}};
    complex_double ka[3], kb[3], product[3], quotient[3];
    for (int i = 0; i < 3; ++i) {
        ka[i] = {a[i].real(), a[i].imag()};
        kb[i] = {b[i].real(), b[i].imag()};
        product[i] = kb[i];
    }
    ASSERT_EQ(complex_vector_multiply_in_place(ka, product, 3), VECTOR_OK);
    // The first argument is divided by the second: (1 + 2i) / (3 - i) = 0.1 + 0.7i.
    ASSERT_EQ(complex_vector_divide(ka, kb, quotient, 3), VECTOR_OK);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(product[i].re, (a[i] * b[i]).real());
        EXPECT_DOUBLE_EQ(product[i].im, (a[i] * b[i]).imag());
        EXPECT_NEAR(quotient[i].re, (a[i] / b[i]).real(), 1e-15);
        EXPECT_NEAR(quotient[i].im, (a[i] / b[i]).imag(), 1e-15);
    }
    const complex_double zero{0.0, 0.0};
    complex_double undefined;
    // Zero over zero keeps the OK status and shows only as NaN, unlike division by a zero
    // constant, which is refused.
    ASSERT_EQ(complex_vector_divide(&zero, &zero, &undefined, 1), VECTOR_OK);
    EXPECT_TRUE(std::isnan(undefined.re));

    // z^n for an integer exponent agrees with repeated multiplication.
    const complex_double bases[4] = {{0.9, 0.3}, {-1.0, 0.0}, {0.0, 1.0}, {0.0, 0.0}};
    // For n = 0 the loop below leaves expected at 1, so even the base 0 must give 1. No base has a
    // magnitude above 1, so one absolute tolerance suits these exponents.
    for (int n : {0, 1, 2, 3, 17, 64}) {
        complex_double powers[4];
        ASSERT_EQ(
            complex_vector_power(bases, complex_double{static_cast<double>(n), 0.0}, powers, 4),
            VECTOR_OK);
        for (int i = 0; i < 4; ++i) {
            std::complex<double> expected = 1.0;
            for (int r = 0; r < n; ++r) expected *= std::complex<double>(bases[i].re, bases[i].im);
            EXPECT_NEAR(powers[i].re, expected.real(), 1e-12) << "n=" << n << " i=" << i;
            EXPECT_NEAR(powers[i].im, expected.imag(), 1e-12) << "n=" << n << " i=" << i;
        }
    }
    complex_double root;
    const complex_double minusFour{-4.0, 0.0};
    // Halving the phase pi picks the principal root 2i, not -2i. The real part is only near 0,
    // because pi has no exact double.
    ASSERT_EQ(complex_vector_power(&minusFour, complex_double{0.5, 0.0}, &root, 1), VECTOR_OK);
    EXPECT_NEAR(root.re, 0.0, 1e-15);
    EXPECT_NEAR(root.im, 2.0, 1e-15);
}

TEST(VectorOps, IntegerSortCarriesOriginalPositions) {
    struct Case {
        std::vector<int> values;
    };
    const Case cases[] = {{{5}}, {{3, 1, 2}}, {{4, -1, 4, 0, 9, -7}}, {{1, 2, 3, 4}}};
    for (const Case& c : cases) {
        std::vector<int> sorted = c.values;
        // Starting at -1 lets the check for a non-negative index catch an entry that was not
        // written, before it is used as a subscript.
        std::vector<int> index(c.values.size(), -1);
        ASSERT_EQ(int_vector_sort_ascending_with_index(sorted.data(), index.data(),
                                                       static_cast<int>(sorted.size())),
                  VECTOR_OK);
        // The two 4s sit at positions 0 and 2. Comparing values alone would accept index 0 twice;
        // used makes the indices a permutation. Which 4 comes first is left open.
        std::vector<bool> used(c.values.size(), false);
        for (std::size_t p = 0; p < sorted.size(); ++p) {
            if (p > 0) {
                EXPECT_LE(sorted[p - 1], sorted[p]);
            }
            ASSERT_GE(index[p], 0);
            EXPECT_EQ(c.values[static_cast<std::size_t>(index[p])], sorted[p]);
            EXPECT_FALSE(used[static_cast<std::size_t>(index[p])]);
            used[static_cast<std::size_t>(index[p])] = true;
        }
    }
}

TEST(VectorOps, FillZeroCopyMove) {
    std::vector<double> a = {1, 2, 3, 4, 5};
    // Source and destination overlap. Copying upwards one element at a time would spread the first
    // value and give 1, 1, 1, 1, 1.
    ASSERT_EQ(vector_move(a.data(), a.data() + 1, 4), VECTOR_OK);
    EXPECT_EQ(a, (std::vector<double>{1, 1, 2, 3, 4}));
    ASSERT_EQ(vector_fill(2.5, a.data(), 2), VECTOR_OK);
    ASSERT_EQ(vector_zero(a.data() + 4, 1), VECTOR_OK);
    EXPECT_EQ(a, (std::vector<double>{2.5, 2.5, 2, 3, 0}));
    int ints[3] = {1, 2, 3};
    ASSERT_EQ(int_vector_zero(ints, 3), VECTOR_OK);
    EXPECT_EQ(ints[2], 0);
    complex_double z[2] = {{1, 1}, {2, 2}};
    complex_double w[2];
    ASSERT_EQ(complex_vector_copy(z, w, 2), VECTOR_OK);
    EXPECT_EQ(w[1].im, 2.0);
    ASSERT_EQ(complex_vector_zero(w, 2), VECTOR_OK);
    EXPECT_EQ(w[1].re, 0.0);
}

}  // namespace
