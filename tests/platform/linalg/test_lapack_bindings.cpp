/*
 * Checks Fortran-style LAPACK and BLAS calls against results found another way: a known machine
 * constant, a second eigenvalue solver, plain loops and hand-worked sums. Matrices are stored
 * column by column, numeric arguments are passed by address, and the trailing 1s give the lengths
 * of the character arguments. The eigenvalue solvers overwrite their input matrix, so each one
 * gets a fresh copy of the same random matrix before their results are compared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "platform/linalg/lapack.h"

namespace {

// Draws one value for each position on or above the diagonal and writes it to both (r, c) and (c,
// r), so the symmetry is exact and either triangle describes the same matrix. The caller's seed
// fixes the result.
std::vector<double> RandomSymmetric(int n, unsigned seed) {
    std::mt19937 generator(seed);
    std::normal_distribution<double> normal;
    std::vector<double> a(static_cast<std::size_t>(n * n));
    for (int c = 0; c < n; ++c) {
        for (int r = 0; r <= c; ++r) {
            const double value = normal(generator);
            a[static_cast<std::size_t>(c * n + r)] = value;
            a[static_cast<std::size_t>(r * n + c)] = value;
        }
    }
    return a;
}

TEST(LapackBindings, SafeMinimumIsTheSmallestNormalDouble) {
    EXPECT_EQ(dlamch_("S", 1), std::ldexp(1.0, -1022));
}

TEST(LapackBindings, DsyevrSelectedPairsAgreeWithDsyev) {
    for (int n : {2, 5, 10}) {
        const std::vector<double> original = RandomSymmetric(n, static_cast<unsigned>(n));
        // Leaving out the largest eigenvalue makes this a true subset: indices 1 to 1 for n = 2, 1
        // to 4 for n = 5.
        const int wanted = n - 1;
        std::vector<double> a = original, w(static_cast<std::size_t>(n)),
                            z(static_cast<std::size_t>(n * n));
        std::vector<int> support(static_cast<std::size_t>(2 * n)),
            iwork(static_cast<std::size_t>(10 * n));
        std::vector<double> work(static_cast<std::size_t>(26 * n));
        const int lwork = 26 * n, liwork = 10 * n, first = 1;
        // With range "I" the index limits choose the eigenvalues; the value bound only fills the
        // two places that range "V" would use.
        const double bound = 0.0, tolerance = dlamch_("S", 1);
        int found = 0, info = -1;
        dsyevr_("V", "I", "U", &n, a.data(), &n, &bound, &bound, &first, &wanted, &tolerance,
                &found, w.data(), z.data(), &n, support.data(), work.data(), &lwork, iwork.data(),
                &liwork, &info, 1, 1, 1);
        ASSERT_EQ(info, 0);
        ASSERT_EQ(found, wanted);

        std::vector<double> b = original, all(static_cast<std::size_t>(n)),
                            work2(static_cast<std::size_t>(3 * n));
        const int lwork2 = 3 * n;
        dsyev_("V", "U", &n, b.data(), &n, all.data(), work2.data(), &lwork2, &info, 1, 1);
        ASSERT_EQ(info, 0);
        // Both routines return eigenvalues in ascending order, so entry p of the subset pairs with
        // entry p of the full set.
        for (int p = 0; p < wanted; ++p) {
            EXPECT_NEAR(w[static_cast<std::size_t>(p)], all[static_cast<std::size_t>(p)], 1e-12);
            // Same eigenvector up to sign: |<z_p, b_p>| = 1.
            double dot = 0.0;
            for (int r = 0; r < n; ++r) {
                dot +=
                    z[static_cast<std::size_t>(p * n + r)] * b[static_cast<std::size_t>(p * n + r)];
            }
            EXPECT_NEAR(std::fabs(dot), 1.0, 1e-10);
        }
    }
}

TEST(LapackBindings, ComplexBlasRoutines) {
    // ZGEMM with both operands transposed, against loops.
    const int m = 3, n = 4, k = 2;
    // A is 2 by 3 and B is 4 by 2, so their transposes multiply to a 3 by 4 result. The three
    // sizes differ, which lets a swapped dimension show up.
    std::vector<complex_double> a(static_cast<std::size_t>(k * m)),
        b(static_cast<std::size_t>(n * k)),
        c(static_cast<std::size_t>(m * n), complex_double{0.0, 0.0});
    for (std::size_t i = 0; i < a.size(); ++i)
        a[i] = {0.5 * static_cast<double>(i), 1.0 - static_cast<double>(i)};
    for (std::size_t i = 0; i < b.size(); ++i)
        b[i] = {std::cos(static_cast<double>(i)), std::sin(static_cast<double>(i))};
    const complex_double one{1.0, 0.0}, zero{0.0, 0.0};
    zgemm_("T", "T", &m, &n, &k, &one, a.data(), &k, b.data(), &n, &zero, c.data(), &m, 1, 1);
    for (int r = 0; r < m; ++r) {
        for (int col = 0; col < n; ++col) {
            std::complex<double> expected = 0.0;
            for (int q = 0; q < k; ++q) {
                const complex_double x =
                    a[static_cast<std::size_t>(r * k + q)];  // A^T(r,q) = A(q,r)
                const complex_double y =
                    b[static_cast<std::size_t>(q * n + col)];  // B^T(q,col) = B(col,q)
                expected += std::complex<double>(x.re, x.im) * std::complex<double>(y.re, y.im);
            }
            const complex_double got = c[static_cast<std::size_t>(col * m + r)];
            EXPECT_NEAR(got.re, expected.real(), 1e-14);
            EXPECT_NEAR(got.im, expected.imag(), 1e-14);
        }
    }

    // ZAXPY with a purely imaginary factor and DZNRM2 with a stride.
    std::vector<complex_double> x = {{1.0, 0.0}, {2.0, 0.0}, {3.0, 0.0}};
    std::vector<complex_double> y(3, complex_double{0.0, 0.0});
    const complex_double alpha{0.0, -2.0};
    const int three = 3, unit = 1, two = 2;
    // Starting from y = 0, the last element becomes -2i * 3 = -6i.
    zaxpy_(&three, &alpha, x.data(), &unit, y.data(), &unit);
    EXPECT_EQ(y[2].re, 0.0);
    EXPECT_EQ(y[2].im, -6.0);
    // A count of 2 with stride 2 reads x[0] and x[2], giving sqrt(1 + 9).
    EXPECT_DOUBLE_EQ(dznrm2_(&two, x.data(), &two), std::sqrt(10.0));
}

}  // namespace
