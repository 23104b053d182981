// The vector shape stage. This file alone is compiled for AVX2 and FMA, and the audio path calls
// it only after the processor has been found to have both. It therefore includes nothing but the
// intrinsics and a header without inline code, and everything it defines besides vectorGains has
// internal linkage: no inline function or template compiled here can stand in for another file's.

#include "ShapeKernel.h"

#if defined(__AVX2__) && defined(__FMA__)

#include <immintrin.h>

namespace
{
using Lanes = __m256d;

// Everything here is inlined into the loops below, so the lanes never leave their registers.
#define LANES_INLINE inline __attribute__ ((always_inline))

// Series coefficients, lowest order first.
// atanh (s) / s in powers of s^2, to s^14.
constexpr double atanhSeries[] = { 1.0, 1.0 / 3.0, 1.0 / 5.0, 1.0 / 7.0, 1.0 / 9.0, 1.0 / 11.0, 1.0 / 13.0,
                                   1.0 / 15.0 };
// e^r to r^11.
constexpr double expSeries[] = { 1.0 / 1.0, 1.0 / 1.0, 1.0 / 2.0, 1.0 / 6.0, 1.0 / 24.0, 1.0 / 120.0,
                                 1.0 / 720.0, 1.0 / 5040.0, 1.0 / 40320.0, 1.0 / 362880.0, 1.0 / 3628800.0,
                                 1.0 / 39916800.0 };
// cos t in powers of t^2, to t^16.
constexpr double cosSeries[] = { 1.0 / 1.0, -1.0 / 2.0, 1.0 / 24.0, -1.0 / 720.0, 1.0 / 40320.0,
                                 -1.0 / 3628800.0, 1.0 / 479001600.0, -1.0 / 87178291200.0,
                                 1.0 / 20922789888000.0 };
// sin (t) / t in powers of t^2, to t^16.
constexpr double sinSeries[] = { 1.0 / 1.0, -1.0 / 6.0, 1.0 / 120.0, -1.0 / 5040.0, 1.0 / 362880.0,
                                 -1.0 / 39916800.0, 1.0 / 6227020800.0, -1.0 / 1307674368000.0,
                                 1.0 / 355687428096000.0 };

LANES_INLINE Lanes all (double x) { return _mm256_set1_pd (x); }

// x at least 0 and at most 1, a NaN kept as it is (the scalar clamp's order of comparisons).
LANES_INLINE Lanes clampUnit (Lanes x)
{
    return _mm256_min_pd (all (1.0), _mm256_max_pd (all (0.0), x));
}

LANES_INLINE Lanes select (Lanes mask, Lanes whenTrue, Lanes whenFalse)
{
    return _mm256_blendv_pd (whenFalse, whenTrue, mask);
}

// c[0] + c[1] x + ... by Estrin's scheme: pairs, then pairs of pairs, so that few steps wait on
// each other and the loops below keep several groups of lanes in flight.
LANES_INLINE Lanes pairAt (const double* c, Lanes x)
{
    return _mm256_fmadd_pd (all (c[1]), x, all (c[0]));
}

// The first eight terms, with x^2 and x^4 and x^8 for the caller's further terms.
LANES_INLINE Lanes firstEightTerms (Lanes x, const double* c, Lanes& x2, Lanes& x8)
{
    x2 = _mm256_mul_pd (x, x);
    const Lanes x4 = _mm256_mul_pd (x2, x2);
    x8 = _mm256_mul_pd (x4, x4);
    const Lanes low = _mm256_fmadd_pd (pairAt (c + 2, x), x2, pairAt (c, x));
    const Lanes high = _mm256_fmadd_pd (pairAt (c + 6, x), x2, pairAt (c + 4, x));
    return _mm256_fmadd_pd (high, x4, low);
}

LANES_INLINE Lanes polynomial (Lanes x, const double (&c)[8])
{
    Lanes x2, x8;
    return firstEightTerms (x, c, x2, x8);
}

LANES_INLINE Lanes polynomial (Lanes x, const double (&c)[9])
{
    Lanes x2, x8;
    const Lanes first = firstEightTerms (x, c, x2, x8);
    return _mm256_fmadd_pd (all (c[8]), x8, first);
}

LANES_INLINE Lanes polynomial (Lanes x, const double (&c)[12])
{
    Lanes x2, x8;
    const Lanes first = firstEightTerms (x, c, x2, x8);
    const Lanes rest = _mm256_fmadd_pd (pairAt (c + 10, x), x2, pairAt (c + 8, x));
    return _mm256_fmadd_pd (rest, x8, first);
}

// Natural logarithm for 0 < x <= 1. x = m 2^n with m in [sqrt(1/2), sqrt(2)); ln m = 2 atanh(s)
// with s = (m - 1) / (m + 1), |s| < 0.172, whose series to s^15 is good to about 1e-14. Zero and
// subnormal x come out near -709: their powers are far below the smallest float.
LANES_INLINE Lanes naturalLog (Lanes x)
{
    const __m256i bits = _mm256_castpd_si256 (x);
    const __m256i mantissaBits = _mm256_and_si256 (bits, _mm256_set1_epi64x (0x000fffffffffffffLL));
    Lanes m = _mm256_castsi256_pd (_mm256_or_si256 (mantissaBits, _mm256_set1_epi64x (0x3ff0000000000000LL)));

    // The biased exponent as a double: placed in the low bits of 2^52, which is then taken away.
    const __m256i exponentField = _mm256_srli_epi64 (bits, 52);
    const Lanes twoTo52 = all (4503599627370496.0);
    Lanes n = _mm256_sub_pd (_mm256_castsi256_pd (_mm256_or_si256 (exponentField, _mm256_castpd_si256 (twoTo52))), twoTo52);
    n = _mm256_sub_pd (n, all (1023.0));

    const Lanes above = _mm256_cmp_pd (m, all (1.4142135623730951), _CMP_GT_OQ);
    m = select (above, _mm256_mul_pd (m, all (0.5)), m);
    n = select (above, _mm256_add_pd (n, all (1.0)), n);

    const Lanes f = _mm256_sub_pd (m, all (1.0));
    const Lanes s = _mm256_div_pd (f, _mm256_add_pd (f, all (2.0)));
    const Lanes z = _mm256_mul_pd (s, s);
    const Lanes logOfM = _mm256_mul_pd (_mm256_add_pd (s, s), polynomial (z, atanhSeries));

    // ln 2 in two parts; the upper one has 32 trailing zero bits, so n times it is exact.
    const Lanes ln2Upper = all (6.93147180369123816490e-01);
    const Lanes ln2Lower = all (1.90821492927058770002e-10);
    return _mm256_fmadd_pd (n, ln2Upper, _mm256_fmadd_pd (n, ln2Lower, logOfM));
}

// e^y for y <= 0. Below -120 the result is far below the smallest float, so y is limited there.
// y = n ln 2 + r with |r| <= ln 2 / 2; e^r from its Taylor series to r^11, good to about 1e-14.
LANES_INLINE Lanes exponential (Lanes y)
{
    y = _mm256_max_pd (y, all (-120.0));

    // Adding 1.5 * 2^52 rounds y / ln 2 to an integer held in the low bits of the sum.
    const Lanes roundingShift = all (6755399441055744.0);
    const Lanes shifted = _mm256_fmadd_pd (y, all (1.4426950408889634074), roundingShift);
    const Lanes n = _mm256_sub_pd (shifted, roundingShift);

    Lanes r = _mm256_fnmadd_pd (n, all (6.93147180369123816490e-01), y);
    r = _mm256_fnmadd_pd (n, all (1.90821492927058770002e-10), r);

    const Lanes series = polynomial (r, expSeries);

    // 2^n from the integer in the low bits: its biased form shifted into the exponent field.
    const __m256i biased = _mm256_add_epi64 (_mm256_castpd_si256 (shifted), _mm256_set1_epi64x (1023));
    const Lanes scale = _mm256_castsi256_pd (_mm256_slli_epi64 (biased, 52));
    return _mm256_mul_pd (series, scale);
}

// x^e for x in 0 .. 1; exactly x when e is exactly 1, exactly 1 at x = 1.
LANES_INLINE Lanes rise (const PreparedShape& s, Lanes x)
{
    if (s.unitExponent)
        return x;
    return exponential (_mm256_mul_pd (all (s.exponent), naturalLog (x)));
}

// cos (2 pi u) for u in 0 .. 1: u = n/4 + w exactly, |w| <= 1/8, and the quarter turn n picks
// +-cos or +-sin of t = 2 pi w, both from their Taylor series to t^16 and t^17.
LANES_INLINE Lanes cosineOfTurns (Lanes u)
{
    const Lanes n = _mm256_round_pd (_mm256_mul_pd (u, all (4.0)), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const Lanes w = _mm256_fnmadd_pd (n, all (0.25), u);
    const Lanes t = _mm256_mul_pd (all (6.283185307179586476925286766559), w);
    const Lanes t2 = _mm256_mul_pd (t, t);

    const Lanes cosine = polynomial (t2, cosSeries);
    const Lanes sine = _mm256_mul_pd (polynomial (t2, sinSeries), t);

    const Lanes quarter = _mm256_sub_pd (n, _mm256_mul_pd (all (4.0), _mm256_floor_pd (_mm256_mul_pd (n, all (0.25)))));
    const Lanes odd = _mm256_or_pd (_mm256_cmp_pd (quarter, all (1.0), _CMP_EQ_OQ), _mm256_cmp_pd (quarter, all (3.0), _CMP_EQ_OQ));
    const Lanes negative = _mm256_or_pd (_mm256_cmp_pd (quarter, all (1.0), _CMP_EQ_OQ), _mm256_cmp_pd (quarter, all (2.0), _CMP_EQ_OQ));
    const Lanes value = select (odd, sine, cosine);
    return _mm256_xor_pd (value, _mm256_and_pd (negative, all (-0.0)));
}

LANES_INLINE Lanes heldPosition (const PreparedShape& s, Lanes position)
{
    const Lanes directed = s.reverse ? _mm256_sub_pd (all (1.0), position) : position;
    if (! s.holds)
        return select (_mm256_cmp_pd (directed, all (0.0), _CMP_LE_OQ), all (0.0), directed);
    const Lanes h = all (s.hold);
    const Lanes scaled = _mm256_div_pd (_mm256_sub_pd (directed, h), all (s.holdRest));
    return select (_mm256_cmp_pd (directed, h, _CMP_LE_OQ), all (0.0), scaled);
}

// Runs `gainOf` over the held positions four at a time. The last few go through the same four
// lanes, so every position gets the same gain wherever it stands in the run.
template <typename GainOf>
LANES_INLINE void forEveryFour (const PreparedShape& s, const double* positions, float* gains, int count, GainOf gainOf)
{
    int i = 0;
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps (gains + i, gainOf (heldPosition (s, _mm256_loadu_pd (positions + i))));

    if (i < count)
    {
        alignas (32) double rest[4] = { 0.0, 0.0, 0.0, 0.0 };
        alignas (16) float restGains[4];
        for (int j = 0; j < count - i; ++j)
            rest[j] = positions[i + j];
        _mm_store_ps (restGains, gainOf (heldPosition (s, _mm256_load_pd (rest))));
        for (int j = 0; j < count - i; ++j)
            gains[i + j] = restGains[j];
    }
}
} // namespace

void ShapeKernel::vectorGains (const PreparedShape& s, const double* positions, float* gains, int count) noexcept
{
    const Lanes k = all (s.split);
    switch (s.shape)
    {
        case Shape::pump:
        case Shape::holdPump:
            forEveryFour (s, positions, gains, count, [&s] (Lanes q) { return _mm256_cvtpd_ps (rise (s, clampUnit (q))); });
            return;

        case Shape::doublePump:
            forEveryFour (s, positions, gains, count, [&s] (Lanes q) {
                const Lanes firstHalf = _mm256_cmp_pd (q, all (0.5), _CMP_LT_OQ);
                const Lanes twice = _mm256_mul_pd (all (2.0), q);
                const Lanes x = select (firstHalf, clampUnit (twice), clampUnit (_mm256_sub_pd (twice, all (1.0))));
                const __m128 f = _mm256_cvtpd_ps (rise (s, x));
                // The second rise starts at 0.4, in single precision as the scalar path has it.
                const __m128 second = _mm_sub_ps (_mm_set1_ps (1.0f), _mm_mul_ps (_mm_set1_ps (0.6f), _mm_sub_ps (_mm_set1_ps (1.0f), f)));
                return _mm256_cvtpd_ps (select (firstHalf, _mm256_cvtps_pd (f), _mm256_cvtps_pd (second)));
            });
            return;

        case Shape::sine:
        {
            // The cosine is smooth everywhere, so u may be off by a rounding: multiplications by
            // the halved reciprocals stand in for the divisions.
            const Lanes halfOverK = all (0.5 / s.split);
            const Lanes halfOverRest = all (0.5 / s.splitRest);
            forEveryFour (s, positions, gains, count, [k, halfOverK, halfOverRest] (Lanes q) {
                const Lanes falling = _mm256_mul_pd (q, halfOverK);
                const Lanes rising = _mm256_fmadd_pd (_mm256_sub_pd (q, k), halfOverRest, all (0.5));
                const Lanes u = select (_mm256_cmp_pd (q, k, _CMP_LE_OQ), falling, rising);
                const __m128 c = _mm256_cvtpd_ps (cosineOfTurns (u));
                return _mm_add_ps (_mm_set1_ps (0.5f), _mm_mul_ps (_mm_set1_ps (0.5f), c));
            });
            return;
        }

        case Shape::triangle:
        {
            // The falling side keeps its division: near k the scalar path's 1 - q/k cancels, and
            // only the same rounding of q/k gives the same tiny gains. The rising side has no such
            // cancellation (q - k is exact near k), so a multiplication by the reciprocal will do.
            const Lanes overRest = all (1.0 / s.splitRest);
            forEveryFour (s, positions, gains, count, [k, overRest] (Lanes q) {
                const Lanes falling = _mm256_sub_pd (all (1.0), _mm256_div_pd (q, k));
                const Lanes rising = _mm256_mul_pd (_mm256_sub_pd (q, k), overRest);
                return _mm256_cvtpd_ps (select (_mm256_cmp_pd (q, k, _CMP_LE_OQ), falling, rising));
            });
            return;
        }

        case Shape::square:
            forEveryFour (s, positions, gains, count, [k] (Lanes q) {
                return _mm256_cvtpd_ps (select (_mm256_cmp_pd (q, k, _CMP_LT_OQ), all (0.0), all (1.0)));
            });
            return;
    }

    for (int i = 0; i < count; ++i)
        gains[i] = 1.0f;
}

#else

// Built without the vector instruction set, this path is never chosen; it falls back for safety.
void ShapeKernel::vectorGains (const PreparedShape& s, const double* positions, float* gains, int count) noexcept
{
    scalarGains (s, positions, gains, count);
}

#endif
