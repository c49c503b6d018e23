// Thin wrappers over the intrinsics of one vector width, so that each kernel is written
// once as a template and instantiated per width. Included only by CVNSIMDKernels.inl,
// inside an anonymous namespace of the variant being compiled: every function here is
// local to that translation unit and compiled with its instruction-set flags.

using TrueT = std::true_type;
using FalseT = std::false_type;

struct F128
{
    using T = float; using R = __m128; using M = __m128;
    static constexpr int N = 4, Bytes = 16;
    static R ld (const T* p, TrueT) { return _mm_load_ps (p); }
    static R ld (const T* p, FalseT) { return _mm_loadu_ps (p); }
    static void st (T* p, R v, TrueT) { _mm_store_ps (p, v); }
    static void st (T* p, R v, FalseT) { _mm_storeu_ps (p, v); }
    static R set1 (T s) { return _mm_set1_ps (s); }
    static R zero() { return _mm_setzero_ps(); }
    static R add (R a, R b) { return _mm_add_ps (a, b); }
    static R sub (R a, R b) { return _mm_sub_ps (a, b); }
    static R mul (R a, R b) { return _mm_mul_ps (a, b); }
    static R div (R a, R b) { return _mm_div_ps (a, b); }
    static R min (R a, R b) { return _mm_min_ps (a, b); }
    static R max (R a, R b) { return _mm_max_ps (a, b); }
    static R and_ (R a, R b) { return _mm_and_ps (a, b); }
    static R andnot (R a, R b) { return _mm_andnot_ps (a, b); }
    static R or_ (R a, R b) { return _mm_or_ps (a, b); }
    static R xor_ (R a, R b) { return _mm_xor_ps (a, b); }
    static M lt (R a, R b) { return _mm_cmplt_ps (a, b); }
    static M le (R a, R b) { return _mm_cmple_ps (a, b); }
    static M ge (R a, R b) { return _mm_cmpge_ps (a, b); }
    static R sel (M m, R t, R f) { return _mm_blendv_ps (f, t, m); }
    static R keep (M m, R v) { return _mm_and_ps (m, v); }
    static R floor (R a) { return _mm_round_ps (a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
    static R trunc (R a) { return _mm_round_ps (a, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }
    static R rint (R a) { return _mm_round_ps (a, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
    static R reverse (R v) { return _mm_shuffle_ps (v, v, _MM_SHUFFLE (0, 1, 2, 3)); }
    static R dupEven (R v) { return _mm_moveldup_ps (v); }
    static R dupOdd (R v) { return _mm_movehdup_ps (v); }
    static R swapPairs (R v) { return _mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 3, 0, 1)); }
    static R addsub (R a, R b) { return _mm_addsub_ps (a, b); }
#if defined(__FMA__)
    static R fmadd (R a, R b, R c) { return _mm_fmadd_ps (a, b, c); }
    static R fmsub (R a, R b, R c) { return _mm_fmsub_ps (a, b, c); }
    static R fnmadd (R a, R b, R c) { return _mm_fnmadd_ps (a, b, c); }
    static R fmaddsub (R a, R b, R c) { return _mm_fmaddsub_ps (a, b, c); }
#endif
    // (lane0 + lane1) + (lane2 + lane3)
    static T hsum (R v)
    {
        const R pairs = _mm_add_ps (v, _mm_movehdup_ps (v));        // l0+l1, -, l2+l3, -
        return _mm_cvtss_f32 (_mm_add_ss (pairs, _mm_movehl_ps (pairs, pairs)));
    }
    // The lane sums of N accumulators, each in the order of hsum, stored to out[0 .. N).
    static void hsumBlock (const R* acc, T* out)
    {
        const R ab = _mm_hadd_ps (acc[0], acc[1]), cd = _mm_hadd_ps (acc[2], acc[3]);
        _mm_storeu_ps (out, _mm_hadd_ps (ab, cd));
    }
};

struct D128
{
    using T = double; using R = __m128d; using M = __m128d;
    static constexpr int N = 2, Bytes = 16;
    static R ld (const T* p, TrueT) { return _mm_load_pd (p); }
    static R ld (const T* p, FalseT) { return _mm_loadu_pd (p); }
    static void st (T* p, R v, TrueT) { _mm_store_pd (p, v); }
    static void st (T* p, R v, FalseT) { _mm_storeu_pd (p, v); }
    static R set1 (T s) { return _mm_set1_pd (s); }
    static R zero() { return _mm_setzero_pd(); }
    static R add (R a, R b) { return _mm_add_pd (a, b); }
    static R sub (R a, R b) { return _mm_sub_pd (a, b); }
    static R mul (R a, R b) { return _mm_mul_pd (a, b); }
    static R div (R a, R b) { return _mm_div_pd (a, b); }
    static R min (R a, R b) { return _mm_min_pd (a, b); }
    static R max (R a, R b) { return _mm_max_pd (a, b); }
    static R and_ (R a, R b) { return _mm_and_pd (a, b); }
    static R andnot (R a, R b) { return _mm_andnot_pd (a, b); }
    static R or_ (R a, R b) { return _mm_or_pd (a, b); }
    static R xor_ (R a, R b) { return _mm_xor_pd (a, b); }
    static M lt (R a, R b) { return _mm_cmplt_pd (a, b); }
    static M le (R a, R b) { return _mm_cmple_pd (a, b); }
    static M ge (R a, R b) { return _mm_cmpge_pd (a, b); }
    static R sel (M m, R t, R f) { return _mm_blendv_pd (f, t, m); }
    static R keep (M m, R v) { return _mm_and_pd (m, v); }
    static R floor (R a) { return _mm_round_pd (a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
    static R trunc (R a) { return _mm_round_pd (a, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }
    static R rint (R a) { return _mm_round_pd (a, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
    static R reverse (R v) { return _mm_shuffle_pd (v, v, 1); }
    static R dupEven (R v) { return _mm_movedup_pd (v); }
    static R dupOdd (R v) { return _mm_unpackhi_pd (v, v); }
    static R swapPairs (R v) { return _mm_shuffle_pd (v, v, 1); }
    static R addsub (R a, R b) { return _mm_addsub_pd (a, b); }
#if defined(__FMA__)
    static R fmadd (R a, R b, R c) { return _mm_fmadd_pd (a, b, c); }
    static R fmsub (R a, R b, R c) { return _mm_fmsub_pd (a, b, c); }
    static R fnmadd (R a, R b, R c) { return _mm_fnmadd_pd (a, b, c); }
    static R fmaddsub (R a, R b, R c) { return _mm_fmaddsub_pd (a, b, c); }
#endif
    static T hsum (R v) { return _mm_cvtsd_f64 (_mm_add_sd (v, _mm_unpackhi_pd (v, v))); }
    static void hsumBlock (const R* acc, T* out) { _mm_storeu_pd (out, _mm_hadd_pd (acc[0], acc[1])); }
};

struct I128
{
    using T = int32_t; using R = __m128i;
    static constexpr int N = 4, Bytes = 16;
    static R ld (const T* p, TrueT) { return _mm_load_si128 (reinterpret_cast<const __m128i*> (p)); }
    static R ld (const T* p, FalseT) { return _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p)); }
    static void st (T* p, R v, TrueT) { _mm_store_si128 (reinterpret_cast<__m128i*> (p), v); }
    static void st (T* p, R v, FalseT) { _mm_storeu_si128 (reinterpret_cast<__m128i*> (p), v); }
    static R set1 (T s) { return _mm_set1_epi32 (s); }
    static R add (R a, R b) { return _mm_add_epi32 (a, b); }
    static R mullo (R a, R b) { return _mm_mullo_epi32 (a, b); }
};

#if defined(__AVX__)
struct F256
{
    using T = float; using R = __m256; using M = __m256;
    static constexpr int N = 8, Bytes = 32;
    static R ld (const T* p, TrueT) { return _mm256_load_ps (p); }
    static R ld (const T* p, FalseT) { return _mm256_loadu_ps (p); }
    static void st (T* p, R v, TrueT) { _mm256_store_ps (p, v); }
    static void st (T* p, R v, FalseT) { _mm256_storeu_ps (p, v); }
    static R set1 (T s) { return _mm256_set1_ps (s); }
    static R zero() { return _mm256_setzero_ps(); }
    static R add (R a, R b) { return _mm256_add_ps (a, b); }
    static R sub (R a, R b) { return _mm256_sub_ps (a, b); }
    static R mul (R a, R b) { return _mm256_mul_ps (a, b); }
    static R div (R a, R b) { return _mm256_div_ps (a, b); }
    static R min (R a, R b) { return _mm256_min_ps (a, b); }
    static R max (R a, R b) { return _mm256_max_ps (a, b); }
    static R and_ (R a, R b) { return _mm256_and_ps (a, b); }
    static R andnot (R a, R b) { return _mm256_andnot_ps (a, b); }
    static R or_ (R a, R b) { return _mm256_or_ps (a, b); }
    static R xor_ (R a, R b) { return _mm256_xor_ps (a, b); }
    static M lt (R a, R b) { return _mm256_cmp_ps (a, b, _CMP_LT_OQ); }
    static M le (R a, R b) { return _mm256_cmp_ps (a, b, _CMP_LE_OQ); }
    static M ge (R a, R b) { return _mm256_cmp_ps (a, b, _CMP_GE_OQ); }
    static R sel (M m, R t, R f) { return _mm256_blendv_ps (f, t, m); }
    static R keep (M m, R v) { return _mm256_and_ps (m, v); }
    static R floor (R a) { return _mm256_round_ps (a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
    static R trunc (R a) { return _mm256_round_ps (a, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }
    static R rint (R a) { return _mm256_round_ps (a, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
    static R reverse (R v)
    {
        const R halves = _mm256_permute2f128_ps (v, v, 0x01);
        return _mm256_permute_ps (halves, _MM_SHUFFLE (0, 1, 2, 3));
    }
    static R dupEven (R v) { return _mm256_moveldup_ps (v); }
    static R dupOdd (R v) { return _mm256_movehdup_ps (v); }
    static R swapPairs (R v) { return _mm256_permute_ps (v, _MM_SHUFFLE (2, 3, 0, 1)); }
    static R addsub (R a, R b) { return _mm256_addsub_ps (a, b); }
#if defined(__FMA__)
    static R fmadd (R a, R b, R c) { return _mm256_fmadd_ps (a, b, c); }
    static R fmsub (R a, R b, R c) { return _mm256_fmsub_ps (a, b, c); }
    static R fnmadd (R a, R b, R c) { return _mm256_fnmadd_ps (a, b, c); }
    static R fmaddsub (R a, R b, R c) { return _mm256_fmaddsub_ps (a, b, c); }
#endif
    // Each 128-bit half as (lane0 + lane1) + (lane2 + lane3), then low half + high half.
    static T hsum (R v) { return F128::hsum (_mm256_castps256_ps128 (v)) + F128::hsum (_mm256_extractf128_ps (v, 1)); }
    // Two rounds of pairwise sums give every 128-bit half as (l0 + l1) + (l2 + l3); the
    // halves of eight accumulators are then added in one step.
    static void hsumBlock (const R* acc, T* out)
    {
        const R ab = _mm256_hadd_ps (acc[0], acc[1]), cd = _mm256_hadd_ps (acc[2], acc[3]);
        const R ef = _mm256_hadd_ps (acc[4], acc[5]), gh = _mm256_hadd_ps (acc[6], acc[7]);
        const R x = _mm256_hadd_ps (ab, cd), y = _mm256_hadd_ps (ef, gh);
        _mm256_storeu_ps (out, _mm256_add_ps (_mm256_permute2f128_ps (x, y, 0x20), _mm256_permute2f128_ps (x, y, 0x31)));
    }
};

struct D256
{
    using T = double; using R = __m256d; using M = __m256d;
    static constexpr int N = 4, Bytes = 32;
    static R ld (const T* p, TrueT) { return _mm256_load_pd (p); }
    static R ld (const T* p, FalseT) { return _mm256_loadu_pd (p); }
    static void st (T* p, R v, TrueT) { _mm256_store_pd (p, v); }
    static void st (T* p, R v, FalseT) { _mm256_storeu_pd (p, v); }
    static R set1 (T s) { return _mm256_set1_pd (s); }
    static R zero() { return _mm256_setzero_pd(); }
    static R add (R a, R b) { return _mm256_add_pd (a, b); }
    static R sub (R a, R b) { return _mm256_sub_pd (a, b); }
    static R mul (R a, R b) { return _mm256_mul_pd (a, b); }
    static R div (R a, R b) { return _mm256_div_pd (a, b); }
    static R min (R a, R b) { return _mm256_min_pd (a, b); }
    static R max (R a, R b) { return _mm256_max_pd (a, b); }
    static R and_ (R a, R b) { return _mm256_and_pd (a, b); }
    static R andnot (R a, R b) { return _mm256_andnot_pd (a, b); }
    static R or_ (R a, R b) { return _mm256_or_pd (a, b); }
    static R xor_ (R a, R b) { return _mm256_xor_pd (a, b); }
    static M lt (R a, R b) { return _mm256_cmp_pd (a, b, _CMP_LT_OQ); }
    static M le (R a, R b) { return _mm256_cmp_pd (a, b, _CMP_LE_OQ); }
    static M ge (R a, R b) { return _mm256_cmp_pd (a, b, _CMP_GE_OQ); }
    static R sel (M m, R t, R f) { return _mm256_blendv_pd (f, t, m); }
    static R keep (M m, R v) { return _mm256_and_pd (m, v); }
    static R floor (R a) { return _mm256_round_pd (a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
    static R trunc (R a) { return _mm256_round_pd (a, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }
    static R rint (R a) { return _mm256_round_pd (a, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
    static R reverse (R v)
    {
        const R halves = _mm256_permute2f128_pd (v, v, 0x01);
        return _mm256_permute_pd (halves, 0x5);
    }
    static R dupEven (R v) { return _mm256_movedup_pd (v); }
    static R dupOdd (R v) { return _mm256_permute_pd (v, 0xF); }
    static R swapPairs (R v) { return _mm256_permute_pd (v, 0x5); }
    static R addsub (R a, R b) { return _mm256_addsub_pd (a, b); }
#if defined(__FMA__)
    static R fmadd (R a, R b, R c) { return _mm256_fmadd_pd (a, b, c); }
    static R fmsub (R a, R b, R c) { return _mm256_fmsub_pd (a, b, c); }
    static R fnmadd (R a, R b, R c) { return _mm256_fnmadd_pd (a, b, c); }
    static R fmaddsub (R a, R b, R c) { return _mm256_fmaddsub_pd (a, b, c); }
#endif
    static T hsum (R v) { return D128::hsum (_mm256_castpd256_pd128 (v)) + D128::hsum (_mm256_extractf128_pd (v, 1)); }
    static void hsumBlock (const R* acc, T* out)
    {
        const R x = _mm256_hadd_pd (acc[0], acc[1]), y = _mm256_hadd_pd (acc[2], acc[3]);
        _mm256_storeu_pd (out, _mm256_add_pd (_mm256_permute2f128_pd (x, y, 0x20), _mm256_permute2f128_pd (x, y, 0x31)));
    }
};
#endif

#if defined(__AVX2__)
struct I256
{
    using T = int32_t; using R = __m256i;
    static constexpr int N = 8, Bytes = 32;
    static R ld (const T* p, TrueT) { return _mm256_load_si256 (reinterpret_cast<const __m256i*> (p)); }
    static R ld (const T* p, FalseT) { return _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (p)); }
    static void st (T* p, R v, TrueT) { _mm256_store_si256 (reinterpret_cast<__m256i*> (p), v); }
    static void st (T* p, R v, FalseT) { _mm256_storeu_si256 (reinterpret_cast<__m256i*> (p), v); }
    static R set1 (T s) { return _mm256_set1_epi32 (s); }
    static R add (R a, R b) { return _mm256_add_epi32 (a, b); }
    static R mullo (R a, R b) { return _mm256_mullo_epi32 (a, b); }
};
#endif

#if defined(__AVX512F__)
struct F512
{
    using T = float; using R = __m512; using M = __mmask16;
    static constexpr int N = 16, Bytes = 64;
    static R ld (const T* p, TrueT) { return _mm512_load_ps (p); }
    static R ld (const T* p, FalseT) { return _mm512_loadu_ps (p); }
    static void st (T* p, R v, TrueT) { _mm512_store_ps (p, v); }
    static void st (T* p, R v, FalseT) { _mm512_storeu_ps (p, v); }
    static R set1 (T s) { return _mm512_set1_ps (s); }
    static R zero() { return _mm512_setzero_ps(); }
    static R add (R a, R b) { return _mm512_add_ps (a, b); }
    static R sub (R a, R b) { return _mm512_sub_ps (a, b); }
    static R mul (R a, R b) { return _mm512_mul_ps (a, b); }
    static R div (R a, R b) { return _mm512_div_ps (a, b); }
    static R min (R a, R b) { return _mm512_min_ps (a, b); }
    static R max (R a, R b) { return _mm512_max_ps (a, b); }
    static R and_ (R a, R b) { return _mm512_and_ps (a, b); }
    static R andnot (R a, R b) { return _mm512_andnot_ps (a, b); }
    static R or_ (R a, R b) { return _mm512_or_ps (a, b); }
    static R xor_ (R a, R b) { return _mm512_xor_ps (a, b); }
    static M lt (R a, R b) { return _mm512_cmp_ps_mask (a, b, _CMP_LT_OQ); }
    static M le (R a, R b) { return _mm512_cmp_ps_mask (a, b, _CMP_LE_OQ); }
    static M ge (R a, R b) { return _mm512_cmp_ps_mask (a, b, _CMP_GE_OQ); }
    static R sel (M m, R t, R f) { return _mm512_mask_blend_ps (m, f, t); }
    static R keep (M m, R v) { return _mm512_maskz_mov_ps (m, v); }
    static R floor (R a) { return _mm512_roundscale_ps (a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
    static R trunc (R a) { return _mm512_roundscale_ps (a, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }
    static R rint (R a) { return _mm512_roundscale_ps (a, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
    static R fmadd (R a, R b, R c) { return _mm512_fmadd_ps (a, b, c); }
    static R fmsub (R a, R b, R c) { return _mm512_fmsub_ps (a, b, c); }
    static R fnmadd (R a, R b, R c) { return _mm512_fnmadd_ps (a, b, c); }
    // The two 256-bit halves are added first, then summed as a 256-bit vector.
    static T hsum (R v) { return F256::hsum (_mm256_add_ps (_mm512_castps512_ps256 (v), _mm512_extractf32x8_ps (v, 1))); }
    static void hsumBlock (const R* acc, T* out)
    {
        F256::R folded[16];
        for (int k = 0; k < 16; ++k)
            folded[k] = _mm256_add_ps (_mm512_castps512_ps256 (acc[k]), _mm512_extractf32x8_ps (acc[k], 1));
        F256::hsumBlock (folded, out);
        F256::hsumBlock (folded + 8, out + 8);
    }
};

struct D512
{
    using T = double; using R = __m512d; using M = __mmask8;
    static constexpr int N = 8, Bytes = 64;
    static R ld (const T* p, TrueT) { return _mm512_load_pd (p); }
    static R ld (const T* p, FalseT) { return _mm512_loadu_pd (p); }
    static void st (T* p, R v, TrueT) { _mm512_store_pd (p, v); }
    static void st (T* p, R v, FalseT) { _mm512_storeu_pd (p, v); }
    static R set1 (T s) { return _mm512_set1_pd (s); }
    static R zero() { return _mm512_setzero_pd(); }
    static R add (R a, R b) { return _mm512_add_pd (a, b); }
    static R sub (R a, R b) { return _mm512_sub_pd (a, b); }
    static R mul (R a, R b) { return _mm512_mul_pd (a, b); }
    static R div (R a, R b) { return _mm512_div_pd (a, b); }
    static R min (R a, R b) { return _mm512_min_pd (a, b); }
    static R max (R a, R b) { return _mm512_max_pd (a, b); }
    static R and_ (R a, R b) { return _mm512_and_pd (a, b); }
    static R andnot (R a, R b) { return _mm512_andnot_pd (a, b); }
    static R or_ (R a, R b) { return _mm512_or_pd (a, b); }
    static R xor_ (R a, R b) { return _mm512_xor_pd (a, b); }
    static M lt (R a, R b) { return _mm512_cmp_pd_mask (a, b, _CMP_LT_OQ); }
    static M le (R a, R b) { return _mm512_cmp_pd_mask (a, b, _CMP_LE_OQ); }
    static M ge (R a, R b) { return _mm512_cmp_pd_mask (a, b, _CMP_GE_OQ); }
    static R sel (M m, R t, R f) { return _mm512_mask_blend_pd (m, f, t); }
    static R keep (M m, R v) { return _mm512_maskz_mov_pd (m, v); }
    static R floor (R a) { return _mm512_roundscale_pd (a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
    static R trunc (R a) { return _mm512_roundscale_pd (a, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }
    static R rint (R a) { return _mm512_roundscale_pd (a, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
    static R fmadd (R a, R b, R c) { return _mm512_fmadd_pd (a, b, c); }
    static R fmsub (R a, R b, R c) { return _mm512_fmsub_pd (a, b, c); }
    static R fnmadd (R a, R b, R c) { return _mm512_fnmadd_pd (a, b, c); }
    static T hsum (R v) { return D256::hsum (_mm256_add_pd (_mm512_castpd512_pd256 (v), _mm512_extractf64x4_pd (v, 1))); }
    static void hsumBlock (const R* acc, T* out)
    {
        D256::R folded[8];
        for (int k = 0; k < 8; ++k)
            folded[k] = _mm256_add_pd (_mm512_castpd512_pd256 (acc[k]), _mm512_extractf64x4_pd (acc[k], 1));
        D256::hsumBlock (folded, out);
        D256::hsumBlock (folded + 4, out + 4);
    }
};
#endif
