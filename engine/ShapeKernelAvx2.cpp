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
// (ln (1 + r) - r) / r^2 in powers of r, to r^7.
constexpr double logSeries[] = { -1.0 / 2.0, 1.0 / 3.0, -1.0 / 4.0, 1.0 / 5.0, -1.0 / 6.0, 1.0 / 7.0 };
// (e^r - 1 - r) / r^2 in powers of r, to r^5.
constexpr double expSeries[] = { 1.0 / 2.0, 1.0 / 6.0, 1.0 / 24.0, 1.0 / 120.0 };
// cos t in powers of t^2, to t^20.
constexpr double cosSeries[] = { 1.0 / 1.0,
                                 -1.0 / 2.0,
                                 1.0 / 24.0,
                                 -1.0 / 720.0,
                                 1.0 / 40320.0,
                                 -1.0 / 3628800.0,
                                 1.0 / 479001600.0,
                                 -1.0 / 87178291200.0,
                                 1.0 / 20922789888000.0,
                                 -1.0 / 6402373705728000.0,
                                 1.0 / 2432902008176640000.0 };

// The logarithm's table, indexed by the top seven bits of a mantissa m in [1, 2): 1/c rounded to a
// double, c the middle of the bit pattern's interval (exactly 1 for the first, so that ln 1 is 0),
// and -ln of that rounded 1/c, so that ln m = -ln (1/c) + ln (m (1/c)) holds for the rounded value.
// Made with long double arithmetic (1.0L / c, -logl) and rounded once to double.
alignas (64) const double logInverses[128] = {
    0x1p+0, 0x1.fa11caa01fa12p-1, 0x1.f6310aca0dbb5p-1, 0x1.f25f644230ab5p-1,
    0x1.ee9c7f8458e02p-1, 0x1.eae807aba01ebp-1, 0x1.e741aa59750e4p-1, 0x1.e3a9179dc1a73p-1,
    0x1.e01e01e01e01ep-1, 0x1.dca01dca01dcap-1, 0x1.d92f2231e7f8ap-1, 0x1.d5cac807572b2p-1,
    0x1.d272ca3fc5b1ap-1, 0x1.cf26e5c44bfc6p-1, 0x1.cbe6d9601cbe7p-1, 0x1.c8b265afb8a42p-1,
    0x1.c5894d10d4986p-1, 0x1.c26b5392ea01cp-1, 0x1.bf583ee868d8bp-1, 0x1.bc4fd65883e7bp-1,
    0x1.b951e2b18ff23p-1, 0x1.b65e2e3beee05p-1, 0x1.b37484ad806cep-1, 0x1.b094b31d922a4p-1,
    0x1.adbe87f94905ep-1, 0x1.aaf1d2f87ebfdp-1, 0x1.a82e65130e159p-1, 0x1.a574107688a4ap-1,
    0x1.a2c2a87c51cap-1, 0x1.a01a01a01a01ap-1, 0x1.9d79f176b682dp-1, 0x1.9ae24ea5510dap-1,
    0x1.9852f0d8ec0ffp-1, 0x1.95cbb0be377aep-1, 0x1.934c67f9b2ce6p-1, 0x1.90d4f120190d5p-1,
    0x1.8e6527af1373fp-1, 0x1.8bfce8062ff3ap-1, 0x1.899c0f601899cp-1, 0x1.87427bcc092b9p-1,
    0x1.84f00c2780614p-1, 0x1.82a4a0182a4ap-1, 0x1.8060180601806p-1, 0x1.7e225515a4f1dp-1,
    0x1.7beb3922e017cp-1, 0x1.79baa6bb6398bp-1, 0x1.77908119ac60dp-1, 0x1.756cac201756dp-1,
    0x1.734f0c541fe8dp-1, 0x1.713786d9c7c09p-1, 0x1.6f26016f26017p-1, 0x1.6d1a62681c861p-1,
    0x1.6b1490aa31a3dp-1, 0x1.691473a88d0cp-1, 0x1.6719f3601671ap-1, 0x1.6524f853b4aa3p-1,
    0x1.63356b88ac0dep-1, 0x1.614b36831ae94p-1, 0x1.5f66434292dfcp-1, 0x1.5d867c3ece2a5p-1,
    0x1.5babcc647fa91p-1, 0x1.59d61f123ccaap-1, 0x1.580560158056p-1, 0x1.56397ba7c52e2p-1,
    0x1.54725e6bb82fep-1, 0x1.52aff56a8054bp-1, 0x1.50f22e111c4c5p-1, 0x1.4f38f62dd4c9bp-1,
    0x1.4d843bedc2c4cp-1, 0x1.4bd3edda68fe1p-1, 0x1.4a27fad76014ap-1, 0x1.488052201488p-1,
    0x1.46dce34596066p-1, 0x1.453d9e2c776cap-1, 0x1.43a2730abee4dp-1, 0x1.420b5265e5951p-1,
    0x1.40782d10e6566p-1, 0x1.3ee8f42a5af07p-1, 0x1.3d5d991aa75c6p-1, 0x1.3bd60d9232955p-1,
    0x1.3a524387ac822p-1, 0x1.38d22d366088ep-1, 0x1.3755bd1c945eep-1, 0x1.35dce5f9f2af8p-1,
    0x1.34679ace01346p-1, 0x1.32f5ced6a1dfap-1, 0x1.3187758e9ebb6p-1, 0x1.301c82ac4026p-1,
    0x1.2eb4ea1fed14bp-1, 0x1.2d50a012d50ap-1, 0x1.2bef98e5a3711p-1, 0x1.2a91c92f3c105p-1,
    0x1.293725bb804a5p-1, 0x1.27dfa38a1ce4dp-1, 0x1.268b37cd60127p-1, 0x1.2539d7e9177b2p-1,
    0x1.23eb79717605bp-1, 0x1.22a0122a0122ap-1, 0x1.21579804855e6p-1, 0x1.2012012012012p-1,
    0x1.1ecf43c7fb84cp-1, 0x1.1d8f5672e4abdp-1, 0x1.1c522fc1ce059p-1, 0x1.1b17c67f2bae3p-1,
    0x1.19e0119e0119ep-1, 0x1.18ab083902bdbp-1, 0x1.1778a191bd684p-1, 0x1.1648d50fc3201p-1,
    0x1.151b9a3fdd5c9p-1, 0x1.13f0e8d344724p-1, 0x1.12c8b89edc0acp-1, 0x1.11a3019a74826p-1,
    0x1.107fbbe01108p-1, 0x1.0f5edfab325a2p-1, 0x1.0e40655826011p-1, 0x1.0d24456359e3ap-1,
    0x1.0c0a7868b4171p-1, 0x1.0af2f722eecb5p-1, 0x1.09ddba6af836p-1, 0x1.08cabb37565e2p-1,
    0x1.07b9f29b8eae2p-1, 0x1.06ab59c7912fbp-1, 0x1.059eea0727586p-1, 0x1.04949cc1664c5p-1,
    0x1.038c6b78247fcp-1, 0x1.02864fc7729e9p-1, 0x1.0182436517a37p-1, 0x1.008040201008p-1
};
alignas (64) const double logOfCentres[128] = {
    -0x0p+0, 0x1.7dc475f810a69p-7, 0x1.3cea44346a584p-6, 0x1.b9fc027af919ap-6,
    0x1.1b0d98923d97fp-5, 0x1.58a5bafc8e4d3p-5, 0x1.95c830ec8e3f2p-5, 0x1.d276b8adb0b56p-5,
    0x1.075983598e471p-4, 0x1.253f62f0a1417p-4, 0x1.42edcbea646eep-4, 0x1.60658a93750c4p-4,
    0x1.7da766d7b12dp-4, 0x1.9ab42462033aep-4, 0x1.b78c82bb0edap-4, 0x1.d4313d66cb35dp-4,
    0x1.f0a30c01162a4p-4, 0x1.0671512ca596fp-3, 0x1.14785846742acp-3, 0x1.2266f190a5acdp-3,
    0x1.303d718e47fd5p-3, 0x1.3dfc2b0ecc62ap-3, 0x1.4ba36f39a55e5p-3, 0x1.59338d9982085p-3,
    0x1.66acd4272ad51p-3, 0x1.740f8f54037a3p-3, 0x1.815c0a14357e9p-3, 0x1.8e928de886d41p-3,
    0x1.9bb362e7dfb85p-3, 0x1.a8becfc882f19p-3, 0x1.b5b519e8fb5a6p-3, 0x1.c2968558c18c2p-3,
    0x1.cf6354e09c5ddp-3, 0x1.dc1bca0abec7bp-3, 0x1.e8c0252aa5a6p-3, 0x1.f550a564b7b37p-3,
    0x1.00e6c45ad501dp-2, 0x1.071b85fcd590dp-2, 0x1.0d46b579ab74bp-2, 0x1.136870293a8bp-2,
    0x1.1980d2dd4236fp-2, 0x1.1f8ff9e48a2f3p-2, 0x1.2596010df763ap-2, 0x1.2b9303ab89d25p-2,
    0x1.31871c9544185p-2, 0x1.3772662bfd85cp-2, 0x1.3d54fa5c1f71p-2, 0x1.432ef2a04e813p-2,
    0x1.49006804009dp-2, 0x1.4ec9732600269p-2, 0x1.548a2c3add263p-2, 0x1.5a42ab0f4cfe2p-2,
    0x1.5ff3070a793d4p-2, 0x1.659b57303e1f2p-2, 0x1.6b3bb2235943dp-2, 0x1.70d42e2789236p-2,
    0x1.7664e1239dbcfp-2, 0x1.7bede0a37afbfp-2, 0x1.816f41da0d495p-2, 0x1.86e919a330ba1p-2,
    0x1.8c5b7c858b48bp-2, 0x1.91c67eb45a83ep-2, 0x1.972a341135159p-2, 0x1.9c86b02dc0862p-2,
    0x1.a1dc064d5b995p-2, 0x1.a72a4966bd9e9p-2, 0x1.ac718c258b0e5p-2, 0x1.b1b1e0ebdfc5ap-2,
    0x1.b6eb59d3cf35cp-2, 0x1.bc1e08b0dad0ap-2, 0x1.c149ff115f027p-2, 0x1.c66f4e3ff6ff9p-2,
    0x1.cb8e0744d7acap-2, 0x1.d0a63ae721e64p-2, 0x1.d5b7f9ae2c684p-2, 0x1.dac353e2c5955p-2,
    0x1.dfc859906d5b5p-2, 0x1.e4c71a8687704p-2, 0x1.e9bfa659861f5p-2, 0x1.eeb20c640ddf3p-2,
    0x1.f39e5bc811e5dp-2, 0x1.f884a36fe9ec1p-2, 0x1.fd64f20f61571p-2, 0x1.011fab125ff8ap-1,
    0x1.0389eefce633cp-1, 0x1.05f14bd26459cp-1, 0x1.0855c884b450ep-1, 0x1.0ab76bece14d2p-1,
    0x1.0d163ccb9d6b8p-1, 0x1.0f7241c9b497dp-1, 0x1.11cb81787ccf8p-1, 0x1.1422025243d45p-1,
    0x1.1675cababa60ep-1, 0x1.18c6e0ff5cf07p-1, 0x1.1b154b57da29ep-1, 0x1.1d610fe677003p-1,
    0x1.1faa34b87094cp-1, 0x1.21f0bfc65beecp-1, 0x1.2434b6f483934p-1, 0x1.26762013430ep-1,
    0x1.28b500df60783p-1, 0x1.2af15f02640acp-1, 0x1.2d2b4012edc9dp-1, 0x1.2f62a99509546p-1,
    0x1.3197a0fa7fe6ap-1, 0x1.33ca2ba328994p-1, 0x1.35fa4edd36eap-1, 0x1.38280fe58797fp-1,
    0x1.3a5373e7ebdf9p-1, 0x1.3c7c7fff73206p-1, 0x1.3ea33936b2f5bp-1, 0x1.40c7a4880dceap-1,
    0x1.42e9c6ddf80bfp-1, 0x1.4509a5133bb0ap-1, 0x1.472743f33aaadp-1, 0x1.4942a83a2fc07p-1,
    0x1.4b5bd6956e273p-1, 0x1.4d72d3a39fd01p-1, 0x1.4f87a3f5026e9p-1, 0x1.519a4c0ba3446p-1,
    0x1.53aad05b99b7cp-1, 0x1.55b9354b40bcep-1, 0x1.57c57f336f191p-1, 0x1.59cfb25fae87fp-1,
    0x1.5bd7d30e71c73p-1, 0x1.5ddde57149923p-1, 0x1.5fe1edad18919p-1, 0x1.61e3efda46467p-1
};

// 2^(j/64) for j = 0 .. 63, from exp2l rounded once to double.
alignas (64) const double exp2Steps[64] = {
    0x1p+0, 0x1.02c9a3e778061p+0, 0x1.059b0d3158574p+0, 0x1.0874518759bc8p+0,
    0x1.0b5586cf9890fp+0, 0x1.0e3ec32d3d1a2p+0, 0x1.11301d0125b51p+0, 0x1.1429aaea92dep+0,
    0x1.172b83c7d517bp+0, 0x1.1a35beb6fcb75p+0, 0x1.1d4873168b9aap+0, 0x1.2063b88628cd6p+0,
    0x1.2387a6e756238p+0, 0x1.26b4565e27cddp+0, 0x1.29e9df51fdee1p+0, 0x1.2d285a6e4030bp+0,
    0x1.306fe0a31b715p+0, 0x1.33c08b26416ffp+0, 0x1.371a7373aa9cbp+0, 0x1.3a7db34e59ff7p+0,
    0x1.3dea64c123422p+0, 0x1.4160a21f72e2ap+0, 0x1.44e086061892dp+0, 0x1.486a2b5c13cdp+0,
    0x1.4bfdad5362a27p+0, 0x1.4f9b2769d2ca7p+0, 0x1.5342b569d4f82p+0, 0x1.56f4736b527dap+0,
    0x1.5ab07dd485429p+0, 0x1.5e76f15ad2148p+0, 0x1.6247eb03a5585p+0, 0x1.6623882552225p+0,
    0x1.6a09e667f3bcdp+0, 0x1.6dfb23c651a2fp+0, 0x1.71f75e8ec5f74p+0, 0x1.75feb564267c9p+0,
    0x1.7a11473eb0187p+0, 0x1.7e2f336cf4e62p+0, 0x1.82589994cce13p+0, 0x1.868d99b4492edp+0,
    0x1.8ace5422aa0dbp+0, 0x1.8f1ae99157736p+0, 0x1.93737b0cdc5e5p+0, 0x1.97d829fde4e5p+0,
    0x1.9c49182a3f09p+0, 0x1.a0c667b5de565p+0, 0x1.a5503b23e255dp+0, 0x1.a9e6b5579fdbfp+0,
    0x1.ae89f995ad3adp+0, 0x1.b33a2b84f15fbp+0, 0x1.b7f76f2fb5e47p+0, 0x1.bcc1e904bc1d2p+0,
    0x1.c199bdd85529cp+0, 0x1.c67f12e57d14bp+0, 0x1.cb720dcef9069p+0, 0x1.d072d4a07897cp+0,
    0x1.d5818dcfba487p+0, 0x1.da9e603db3285p+0, 0x1.dfc97337b9b5fp+0, 0x1.e502ee78b3ff6p+0,
    0x1.ea4afa2a490dap+0, 0x1.efa1bee615a27p+0, 0x1.f50765b6e454p+0, 0x1.fa7c1819e90d8p+0
};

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

LANES_INLINE Lanes polynomial (Lanes x, const double (&c)[4])
{
    return _mm256_fmadd_pd (pairAt (c + 2, x), _mm256_mul_pd (x, x), pairAt (c, x));
}

LANES_INLINE Lanes polynomial (Lanes x, const double (&c)[6])
{
    const Lanes x2 = _mm256_mul_pd (x, x);
    const Lanes low = _mm256_fmadd_pd (pairAt (c + 2, x), x2, pairAt (c, x));
    return _mm256_fmadd_pd (pairAt (c + 4, x), _mm256_mul_pd (x2, x2), low);
}

LANES_INLINE Lanes polynomial (Lanes x, const double (&c)[11])
{
    Lanes x2, x8;
    const Lanes first = firstEightTerms (x, c, x2, x8);
    return _mm256_fmadd_pd (_mm256_fmadd_pd (all (c[10]), x2, pairAt (c + 8, x)), x8, first);
}

// Natural logarithm for 0 < x <= 1. x = m 2^n with m in [1, 2); the table gives 1/c and ln c for
// the c nearest m, so r = m/c - 1 (one FMA, |r| < 2^-7) and ln m = ln c + ln (1 + r), the series
// to r^7 good to about 1e-18. No division. Zero and subnormal x come out near -709: their powers
// are far below the smallest float.
LANES_INLINE Lanes naturalLog (Lanes x)
{
    const __m256i bits = _mm256_castpd_si256 (x);
    const __m256i mantissaBits = _mm256_and_si256 (bits, _mm256_set1_epi64x (0x000fffffffffffffLL));
    const Lanes m = _mm256_castsi256_pd (_mm256_or_si256 (mantissaBits, _mm256_set1_epi64x (0x3ff0000000000000LL)));

    // The biased exponent as a double: placed in the low bits of 2^52, which is then taken away.
    const __m256i exponentField = _mm256_srli_epi64 (bits, 52);
    const Lanes twoTo52 = all (4503599627370496.0);
    Lanes n = _mm256_sub_pd (_mm256_castsi256_pd (_mm256_or_si256 (exponentField, _mm256_castpd_si256 (twoTo52))), twoTo52);
    n = _mm256_sub_pd (n, all (1023.0));

    const __m256i index = _mm256_srli_epi64 (mantissaBits, 52 - 7);
    const Lanes inverse = _mm256_i64gather_pd (logInverses, index, 8);
    const Lanes logOfCentre = _mm256_i64gather_pd (logOfCentres, index, 8);

    const Lanes r = _mm256_fmsub_pd (m, inverse, all (1.0));
    const Lanes r2 = _mm256_mul_pd (r, r);
    const Lanes logOfRatio = _mm256_fmadd_pd (polynomial (r, logSeries), r2, r);

    // ln 2 in two parts; the upper one has 32 trailing zero bits, so n times it is exact.
    const Lanes ln2Upper = all (6.93147180369123816490e-01);
    const Lanes ln2Lower = all (1.90821492927058770002e-10);
    const Lanes large = _mm256_fmadd_pd (n, ln2Upper, logOfCentre);
    return _mm256_add_pd (large, _mm256_fmadd_pd (n, ln2Lower, logOfRatio));
}

// e^y for y <= 0. Below -120 the result is far below the smallest float, so y is limited there.
// y = (64 k + j) ln 2 / 64 + r with |r| <= ln 2 / 128; e^y = 2^k 2^(j/64) e^r, 2^(j/64) from the
// table and e^r - 1 from its series to r^5, good to about 1e-17.
LANES_INLINE Lanes exponential (Lanes y)
{
    y = _mm256_max_pd (y, all (-120.0));

    // Adding 1.5 * 2^52 rounds 64 y / ln 2 to an integer N held in the low bits of the sum.
    const Lanes roundingShift = all (6755399441055744.0);
    const Lanes shifted = _mm256_fmadd_pd (y, all (92.332482616893656877), roundingShift);
    const Lanes n = _mm256_sub_pd (shifted, roundingShift);

    Lanes r = _mm256_fnmadd_pd (n, all (6.93147180369123816490e-01 / 64.0), y);
    r = _mm256_fnmadd_pd (n, all (1.90821492927058770002e-10 / 64.0), r);

    const Lanes expm1 = _mm256_fmadd_pd (polynomial (r, expSeries), _mm256_mul_pd (r, r), r);

    // N = 64 k + j: j picks the table entry, k (shifted into the exponent field) scales it.
    const __m256i nBits = _mm256_castpd_si256 (shifted);
    const __m256i j = _mm256_and_si256 (nBits, _mm256_set1_epi64x (63));
    const __m256i kField = _mm256_slli_epi64 (_mm256_sub_epi64 (nBits, j), 52 - 6);
    const Lanes step = _mm256_i64gather_pd (exp2Steps, j, 8);
    const Lanes scale = _mm256_castsi256_pd (_mm256_add_epi64 (_mm256_castpd_si256 (step), kField));
    return _mm256_fmadd_pd (scale, expm1, scale);
}

// x^e for x in 0 .. 1; exactly x when e is exactly 1, exactly 1 at x = 1.
LANES_INLINE Lanes rise (const PreparedShape& s, Lanes x)
{
    if (s.unitExponent)
        return x;
    return exponential (_mm256_mul_pd (all (s.exponent), naturalLog (x)));
}

// cos (2 pi u) for u in 0 .. 1: u = n/2 + v exactly, |v| <= 1/4, and cos (2 pi u) is cos (2 pi v)
// for even n, -cos (2 pi v) for odd. The series to t^20 is good to about 2e-17 at |t| = pi/2, and
// far better near t = 0, where the gain 0.5 + 0.5 cos nears 0 and needs it most.
LANES_INLINE Lanes cosineOfTurns (Lanes u)
{
    const Lanes n = _mm256_round_pd (_mm256_add_pd (u, u), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const Lanes v = _mm256_fnmadd_pd (n, all (0.5), u);
    const Lanes t = _mm256_mul_pd (all (6.283185307179586476925286766559), v);
    const Lanes cosine = polynomial (_mm256_mul_pd (t, t), cosSeries);
    const Lanes odd = _mm256_cmp_pd (n, all (1.0), _CMP_EQ_OQ);
    return _mm256_xor_pd (cosine, _mm256_and_pd (odd, all (-0.0)));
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
                const Lanes x = clampUnit (select (firstHalf, twice, _mm256_sub_pd (twice, all (1.0))));
                const __m128 f = _mm256_cvtpd_ps (rise (s, x));
                // The second rise starts at 0.4, in single precision as the scalar path has it.
                const __m128 second = _mm_sub_ps (_mm_set1_ps (1.0f), _mm_mul_ps (_mm_set1_ps (0.6f), _mm_sub_ps (_mm_set1_ps (1.0f), f)));
                // The lanes' masks, 64 bits of ones or zeros each, taken as four 32-bit ones.
                const __m256i lowHalves = _mm256_setr_epi32 (0, 2, 4, 6, 0, 2, 4, 6);
                const __m128 firstHalfFloats = _mm256_castps256_ps128 (_mm256_permutevar8x32_ps (_mm256_castpd_ps (firstHalf), lowHalves));
                return _mm_blendv_ps (second, f, firstHalfFloats);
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
