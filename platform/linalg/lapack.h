#pragma once

// Fortran entry points of the LAPACK and BLAS routines the engine calls, linked against Debian's
// OpenBLAS and reference LAPACK. Every argument is passed by address, matrices are column-major
// with the leading dimension given by the LD* argument, and each CHARACTER argument is followed at
// the end of the list by its hidden length (gfortran passes it as size_t; callers pass 1).
//
// Nothing here is re-implemented; see the LAPACK and BLAS reference documentation for each routine.

#include <cstddef>

#include "platform/vectorkit/complex_double.h"

using lapack_len = std::size_t;

extern "C" {

// ---- Machine constants, norms, vector operations ----
// DLAMCH(CMACH): 'S' safe minimum, 'E' relative machine precision, 'P' eps*base, ...
double dlamch_(const char* cmach, lapack_len);
// DLANGE: one-norm ('1'), infinity-norm ('I'), Frobenius ('F') or max-abs ('M') of an M x N matrix A(LDA,*).
double dlange_(const char* norm, const int* m, const int* n, const double* a, const int* lda,
               double* work, lapack_len);
// ZAXPY: y := alpha*x + y over N complex entries with strides INCX, INCY.
void zaxpy_(const int* n, const complex_double* alpha, const complex_double* x, const int* incx,
            complex_double* y, const int* incy);
// DZNRM2: Euclidean norm of N complex entries with stride INCX.
double dznrm2_(const int* n, const complex_double* x, const int* incx);

// ---- BLAS level 2 and 3 ----
// DSYMV: y := alpha*A*x + beta*y, A symmetric N x N (LDA), only its UPLO half read.
void dsymv_(const char* uplo, const int* n, const double* alpha, const double* a, const int* lda,
            const double* x, const int* incx, const double* beta, double* y, const int* incy,
            lapack_len);
// DGEMV: y := alpha*op(A)*x + beta*y, A is M x N with leading dimension LDA.
void dgemv_(const char* trans, const int* m, const int* n, const double* alpha, const double* a,
            const int* lda, const double* x, const int* incx, const double* beta, double* y,
            const int* incy, lapack_len);
// ZGEMV: complex y := alpha*op(A)*x + beta*y ('N', 'T' or 'C').
void zgemv_(const char* trans, const int* m, const int* n, const complex_double* alpha,
            const complex_double* a, const int* lda, const complex_double* x, const int* incx,
            const complex_double* beta, complex_double* y, const int* incy, lapack_len);
// DGEMM: C := alpha*op(A)*op(B) + beta*C; op(A) is M x K, op(B) K x N, C M x N.
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* b, const int* ldb,
            const double* beta, double* c, const int* ldc, lapack_len, lapack_len);
// ZGEMM: complex C := alpha*op(A)*op(B) + beta*C.
void zgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const complex_double* alpha, const complex_double* a, const int* lda,
            const complex_double* b, const int* ldb, const complex_double* beta, complex_double* c,
            const int* ldc, lapack_len, lapack_len);
// DSYRK: C := alpha*A*A^T + beta*C ('N') or alpha*A^T*A + beta*C ('T'); C is N x N, UPLO half.
void dsyrk_(const char* uplo, const char* trans, const int* n, const int* k, const double* alpha,
            const double* a, const int* lda, const double* beta, double* c, const int* ldc,
            lapack_len, lapack_len);
// DSYMM: C := alpha*A*B + beta*C ('L') or alpha*B*A + beta*C ('R'), A symmetric.
void dsymm_(const char* side, const char* uplo, const int* m, const int* n, const double* alpha,
            const double* a, const int* lda, const double* b, const int* ldb, const double* beta,
            double* c, const int* ldc, lapack_len, lapack_len);

// ---- Symmetric eigenproblems ----
// DSYEVR: selected eigenvalues W (ascending) and eigenvectors Z(LDZ,M) of a symmetric N x N A.
// RANGE 'A' all, 'V' in (VL,VU], 'I' indices IL..IU; ISUPPZ 2*max(1,M); LWORK >= 26N, LIWORK >= 10N.
void dsyevr_(const char* jobz, const char* range, const char* uplo, const int* n, double* a,
             const int* lda, const double* vl, const double* vu, const int* il, const int* iu,
             const double* abstol, int* m, double* w, double* z, const int* ldz, int* isuppz,
             double* work, const int* lwork, int* iwork, const int* liwork, int* info, lapack_len,
             lapack_len, lapack_len);
// DSYEV: all eigenvalues (ascending) and optionally eigenvectors of a symmetric A; LWORK >= 3N-1.
void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w,
            double* work, const int* lwork, int* info, lapack_len, lapack_len);
// DSYTRD: reduces symmetric A to tridiagonal form Q^T A Q = T (D diagonal, E off-diagonal, TAU).
void dsytrd_(const char* uplo, const int* n, double* a, const int* lda, double* d, double* e,
             double* tau, double* work, const int* lwork, int* info, lapack_len);
// DORGTR: forms the orthogonal Q of DSYTRD in A.
void dorgtr_(const char* uplo, const int* n, double* a, const int* lda, const double* tau,
             double* work, const int* lwork, int* info, lapack_len);
// DSTEQR: eigenvalues and eigenvectors of a symmetric tridiagonal matrix ('V': Z holds Q on entry);
// WORK >= max(1, 2N-2).
void dsteqr_(const char* compz, const int* n, double* d, double* e, double* z, const int* ldz,
             double* work, int* info, lapack_len);

// ---- General eigenproblems ----
// DGEEVX: eigenvalues (WR, WI) and optionally eigenvectors of a general N x N A with balancing
// (BALANC), reciprocal condition numbers RCONDE, RCONDV.
void dgeevx_(const char* balanc, const char* jobvl, const char* jobvr, const char* sense,
             const int* n, double* a, const int* lda, double* wr, double* wi, double* vl,
             const int* ldvl, double* vr, const int* ldvr, int* ilo, int* ihi, double* scale,
             double* abnrm, double* rconde, double* rcondv, double* work, const int* lwork,
             int* iwork, int* info, lapack_len, lapack_len, lapack_len, lapack_len);
// DGEBAL: balances a general matrix ('N', 'P', 'S', 'B').
void dgebal_(const char* job, const int* n, double* a, const int* lda, int* ilo, int* ihi,
             double* scale, int* info, lapack_len);
// DGEHRD: reduces A to upper Hessenberg form between ILO and IHI.
void dgehrd_(const int* n, const int* ilo, const int* ihi, double* a, const int* lda, double* tau,
             double* work, const int* lwork, int* info);
// DHSEQR: eigenvalues (and Schur form) of a Hessenberg matrix H; JOB 'E' or 'S', COMPZ 'N', 'I', 'V'.
void dhseqr_(const char* job, const char* compz, const int* n, const int* ilo, const int* ihi,
             double* h, const int* ldh, double* wr, double* wi, double* z, const int* ldz,
             double* work, const int* lwork, int* info, lapack_len, lapack_len);

// ---- Linear systems and least squares ----
// DGETRF: LU factorisation with partial pivoting of an M x N matrix; IPIV min(M,N).
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
// DGECON: reciprocal condition number of an LU-factored A in the 1-norm ('1'/'O') or infinity-norm;
// WORK 4N, IWORK N.
void dgecon_(const char* norm, const int* n, const double* a, const int* lda, const double* anorm,
             double* rcond, double* work, int* iwork, int* info, lapack_len);
// DGETRI: inverse from the LU factors; LWORK >= N.
void dgetri_(const int* n, double* a, const int* lda, const int* ipiv, double* work,
             const int* lwork, int* info);
// ZPPSVX: expert solve of a Hermitian positive definite system in packed storage AP (N(N+1)/2),
// AFP the factor, with equilibration S, solution X, RCOND, FERR, BERR; WORK 2N complex, RWORK N.
void zppsvx_(const char* fact, const char* uplo, const int* n, const int* nrhs, complex_double* ap,
             complex_double* afp, char* equed, double* s, complex_double* b, const int* ldb,
             complex_double* x, const int* ldx, double* rcond, double* ferr, double* berr,
             complex_double* work, double* rwork, int* info, lapack_len, lapack_len, lapack_len);
// DGEQRF: QR factorisation of an M x N matrix (R above the diagonal, reflectors below, TAU).
void dgeqrf_(const int* m, const int* n, double* a, const int* lda, double* tau, double* work,
             const int* lwork, int* info);
// DORGQR: forms the M x N Q with orthonormal columns from K reflectors of DGEQRF.
void dorgqr_(const int* m, const int* n, const int* k, double* a, const int* lda, const double* tau,
             double* work, const int* lwork, int* info);
// DGELSS: minimum-norm least squares by SVD; singular values S, RCOND threshold, RANK out.
void dgelss_(const int* m, const int* n, const int* nrhs, double* a, const int* lda, double* b,
             const int* ldb, double* s, const double* rcond, int* rank, double* work,
             const int* lwork, int* info);
// ZGELSS: complex minimum-norm least squares by SVD; RWORK 5*min(M,N).
void zgelss_(const int* m, const int* n, const int* nrhs, complex_double* a, const int* lda,
             complex_double* b, const int* ldb, double* s, const double* rcond, int* rank,
             complex_double* work, const int* lwork, double* rwork, int* info);
// DGELS: least squares or minimum norm by QR or LQ of a full-rank M x N A ('N' or 'T'); LWORK >=
// max(1, MN + max(MN, NRHS)) with MN = min(M, N) (used by tests as an independent computation).
void dgels_(const char* trans, const int* m, const int* n, const int* nrhs, double* a,
            const int* lda, double* b, const int* ldb, double* work, const int* lwork, int* info,
            lapack_len);
// DGESVD: singular value decomposition (used by tests as an independent computation).
void dgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n, double* a,
             const int* lda, double* s, double* u, const int* ldu, double* vt, const int* ldvt,
             double* work, const int* lwork, int* info, lapack_len, lapack_len);
// ZGEEV: eigenvalues of a general complex matrix (used by tests as an independent computation).
void zgeev_(const char* jobvl, const char* jobvr, const int* n, complex_double* a, const int* lda,
            complex_double* w, complex_double* vl, const int* ldvl, complex_double* vr,
            const int* ldvr, complex_double* work, const int* lwork, double* rwork, int* info,
            lapack_len, lapack_len);
}
