// The synthesis matrixing: a fast 32-point (16-, 8-point) DCT-II by Lee's
// factorisation, X[n] = sum x[k] cos(pi n (2k + 1) / 2N), written once over a
// value type so that the plain kernels run it on floats and the vector
// kernels on several sample sets at a time (one set per lane).
//
// The coefficients are 0.5 / cos((2k + 1) pi / 2N) for N = 32, 16, 8, 4, 2,
// stored one after the other (16 + 8 + 4 + 2 + 1 values).
//
// Included by each kernel file; everything here has internal linkage so that
// files built for different instruction sets never share an instance.
#ifndef KS_AUDIO_MPEG_MPADCT_H
#define KS_AUDIO_MPEG_MPADCT_H

namespace kevra {
namespace {

// The offset of size N's coefficients in the table: the N/2 values of each
// larger size come first, 16 + 8 + ... = 32 - N.
constexpr int MpaDctOffset(int n) { return 32 - n; }

template <int N, typename T>
struct MpaDct {
    // x and X hold N values; x is overwritten.
    static inline __attribute__((always_inline)) void Run(T* x, T* X, const float* coefficients)
    {
        constexpr int h = N / 2;
        T a[h], b[h], A[h], B[h];
        const float* c = coefficients + MpaDctOffset(N);
#pragma GCC unroll 16
        for (int k = 0; k < h; ++k) {
            a[k] = x[k] + x[N - 1 - k];
            b[k] = (x[k] - x[N - 1 - k]) * T(c[k]);
        }
        MpaDct<h, T>::Run(a, A, coefficients);
        MpaDct<h, T>::Run(b, B, coefficients);
#pragma GCC unroll 16
        for (int m = 0; m < h - 1; ++m) {
            X[2 * m] = A[m];
            X[2 * m + 1] = B[m] + B[m + 1];
        }
        X[N - 2] = A[h - 1];
        X[N - 1] = B[h - 1];
    }
};

template <typename T>
struct MpaDct<1, T> {
    static inline __attribute__((always_inline)) void Run(T* x, T* X, const float*)
    {
        X[0] = x[0];
    }
};

}  // namespace
}  // namespace kevra

#endif
