// numbers: the integer and real values of free-form input, text to number.
//
// Owns the accepted forms of an integer value and of a real value and their
// conversion, correctly rounded, straight to the item's own width. Pure
// functions of a text: no stream, no failure road (the reader decides what a
// refused value means).
// Does not own where a value starts or ends on a line (free_read).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

// SSE2, which every x86-64 machine has, takes four numbers at once; other
// machines, and a build with QUAKE_PORTABLE_SCAN defined (so that the tests
// can run the portable road on x86-64 too), take them one at a time.
#if defined(__SSE2__) && !defined(QUAKE_PORTABLE_SCAN)
#include <emmintrin.h>
#define QUAKE_SSE2 1
#else
#define QUAKE_SSE2 0
#endif

// An optional sign, then one or more decimal digits, within the 32-bit range.
// False (and `out` untouched) for any other text.
bool parse_int(std::string_view s, int32_t& out);

// An optional sign; decimal digits with at most one point and at least one
// digit; then optionally an exponent: E or D in either case and an optionally
// signed whole number, or a sign directly followed by a whole number ("1.5+3"
// is 1500). Or the words INF, INFINITY, NAN in any case, optionally signed.
// Converted to the nearest value of the width (ties to even), a 32-bit item
// never by way of a 64-bit value; beyond the range an infinity or zero.
// False (and `out` untouched) for any other text.
bool parse_real(std::string_view s, float& out);
bool parse_real(std::string_view s, double& out);

// The plain short decimal of a real value: the whole number M of its digits
// (`digits` of them) with `decimals` of them after the point (-1: no point),
// as M / 10^decimals by one division, which rounds correctly because M and
// 10^decimals are both exact in the width when M is at most 2^24 (2^53) and
// decimals at most 10 (22). False (and `out` untouched) when the value is
// not that short; parse_real then takes the general road. The one source of
// this conversion, for parse_real and for any scanner that gathers the
// digits on its own way over a line.
template <class T>
[[gnu::always_inline]] inline bool short_decimal(uint64_t m, int32_t digits, int32_t decimals, bool neg, T& out) {
    constexpr uint64_t EXACT = sizeof(T) == 4 ? uint64_t{1} << 24 : uint64_t{1} << 53;
    constexpr int32_t MAX_DECIMALS = sizeof(T) == 4 ? 10 : 22;
    constexpr int32_t MAX_DIGITS = 19;  // a whole number of 19 digits fits in 64 bits
    static constexpr T POWERS[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (digits > MAX_DIGITS || m > EXACT || decimals > MAX_DECIMALS) return false;
    // m is below 2^63 here: converted as a signed number, the same value in
    // fewer steps than an unsigned one takes.
    const T v = static_cast<T>(static_cast<int64_t>(m)) / POWERS[decimals < 0 ? 0 : decimals];
    out = neg ? -v : v;
    return true;
}

// Eight characters of a text as one 64-bit word, the first in the lowest
// byte whatever the machine's byte order.
inline uint64_t load_chars8(const char* p) {
    uint64_t x;
    std::memcpy(&x, p, 8);
    if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
    return x;
}

// Words of eight characters, each character's byte exclusive-ored with '0'
// (a digit becomes its value 0 to 9, the point 0x1E), the last character of
// the text in the top byte and zeros (leading zero digits) below the first.
constexpr uint64_t DIGIT_ZEROS = 0x3030303030303030;  // "00000000"
constexpr uint64_t POINT_BYTES = 0x1E1E1E1E1E1E1E1E;  // '.' ^ '0' in every byte
constexpr uint64_t HIGH_BITS = 0x8080808080808080;

// The bytes of a word taken by a text of k characters (0 to 8) that ends it.
inline constexpr uint64_t TEXT_BYTES[9] = {0,
                                           0xFF00000000000000,
                                           0xFFFF000000000000,
                                           0xFFFFFF0000000000,
                                           0xFFFFFFFF00000000,
                                           0xFFFFFFFFFF000000,
                                           0xFFFFFFFFFFFF0000,
                                           0xFFFFFFFFFFFFFF00,
                                           0xFFFFFFFFFFFFFFFF};

// The word of the last k characters (0 to 8) before `end`. The 8 bytes
// before `end` are read.
inline uint64_t tail_word(const char* end, size_t k) { return (load_chars8(end - 8) ^ DIGIT_ZEROS) & TEXT_BYTES[k]; }

// The bytes of a word that are not a digit 0 to 9, as 0x80 each. A byte of
// 0x8A or more may carry into the byte above it, but is marked itself, and
// a word with a marked byte other than one point is refused.
inline uint64_t not_digits(uint64_t x) { return ((x + 0x7676767676767676) | x) & HIGH_BITS; }

// The whole number of the eight digits of a word, the lowest byte the
// leading digit: pairs, fours and eights of digits joined by three
// multiplications.
inline uint64_t eight_digits(uint64_t x) {
    constexpr uint64_t PAIRS = 0x000000FF000000FF;
    x = x * 10 + (x >> 8);  // pairs of digits in the even bytes
    return (((x & PAIRS) * (100 + (uint64_t{1000000} << 32))) +
            (((x >> 16) & PAIRS) * (1 + (uint64_t{10000} << 32)))) >>
           32;
}

// Takes the one marked byte `odd` (0x80 in it) of the word x out when it is
// the point: the point byte is cleared and the bytes below it (the leading
// zeros and the digits before the point) are moved up over it. False when
// more than one byte is marked or the marked one is not the point.
inline bool cut_point(uint64_t& x, uint64_t odd) {
    const uint64_t bit = odd >> 7;  // the lowest bit of the marked byte
    if ((odd & (odd - 1)) || ((x ^ POINT_BYTES) & (bit * 0xFF))) return false;
    const uint64_t below = x & (bit - 1);
    x = x - bit * 0x1E + below * 255;  // below * 255 = (below << 8) - below
    return true;
}

// A plain decimal ([-]digits[.digits], at least one digit) of at most 16
// characters after its sign: the `len` characters (at least one) at `s`,
// read as the one or two words of eight bytes that end with them, so that
// at least 16 readable bytes must come before s + len. The point is taken
// out of its word, and the digits are converted by short_decimal as
// parse_real converts them. False (and `out` untouched) for any other text
// and for a value short_decimal refuses; parse_real then gives the value,
// if any.
template <class T>
[[gnu::always_inline]] inline bool padded_decimal(const char* s, size_t len, T& out) {
    const char* const end = s + len;
    const bool neg = s[0] == '-';
    const size_t n = len - neg;
    if (n - 1 >= 16) return false;  // no character after the sign, or more than 16
    int32_t digits = static_cast<int32_t>(n);
    int32_t decimals = 0;  // none without a point: the same quotient as -1
    uint64_t m;
    if (n <= 8) {
        uint64_t x = tail_word(end, n);
        if (const uint64_t odd = not_digits(x)) {
            if (n == 1 || !cut_point(x, odd)) return false;
            digits -= 1;
            decimals = 7 - (std::countr_zero(odd) >> 3);
        }
        m = eight_digits(x);
    } else {
        uint64_t lo = tail_word(end - 8, n - 8), hi = tail_word(end, 8);
        const uint64_t odd_lo = not_digits(lo), odd_hi = not_digits(hi);
        if (odd_lo | odd_hi) {
            if (odd_lo && odd_hi) return false;
            if (odd_lo) {
                if (!cut_point(lo, odd_lo)) return false;
                decimals = 15 - (std::countr_zero(odd_lo) >> 3);
            } else {
                if (!cut_point(hi, odd_hi)) return false;
                hi += lo >> 56;  // the last digit of lo moves up into the cleared lowest byte of hi
                lo <<= 8;
                decimals = 7 - (std::countr_zero(odd_hi) >> 3);
            }
            digits -= 1;
        }
        m = eight_digits(lo) * 100000000 + eight_digits(hi);
    }
    return short_decimal(m, digits, decimals, neg, out);
}

#if QUAKE_SSE2
// Two words (tail_word), one per 64-bit half: the point cut out of each
// (cleared, the bytes below it moved up over it). Per half: `points` the
// points counted, `decimals` the bytes above the point when there is one;
// `bad` 0xFF at every byte that is neither a digit nor a point, and at a
// point in a word's top byte (a word that ends with its point).
[[gnu::always_inline]] inline __m128i take_points2(__m128i v, __m128i& points, __m128i& decimals, __m128i& bad) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi8(1);
    const __m128i point = _mm_cmpeq_epi8(v, _mm_set1_epi8(0x1E));
    const __m128i top = _mm_set1_epi64x(static_cast<int64_t>(0xFF00000000000000));
    bad = _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(9)), v), point), zero),
                       _mm_and_si128(point, top));
    const __m128i point_bit = _mm_and_si128(point, ones);
    points = _mm_sad_epu8(point_bit, zero);
    const __m128i has = _mm_sub_epi64(zero, points);  // all ones for a half with one point
    const __m128i below = _mm_and_si128(_mm_sub_epi64(point_bit, _mm_set1_epi64x(1)), has);
    decimals = _mm_sad_epu8(_mm_andnot_si128(_mm_or_si128(below, point), _mm_and_si128(has, ones)), zero);
    v = _mm_andnot_si128(point, v);
    const __m128i low = _mm_and_si128(v, below);
    return _mm_or_si128(_mm_andnot_si128(below, v), _mm_slli_epi64(low, 8));
}

// The pairs and fours of the eight digits of each half of v (values 0 to 9,
// the leading digit in the lowest byte): four 32-bit lanes of four digits,
// for eight_digits_of to join.
[[gnu::always_inline]] inline __m128i four_digits2(__m128i v) {
    v = _mm_add_epi8(_mm_mullo_epi16(v, _mm_set1_epi16(10)), _mm_srli_epi64(v, 8));  // pairs in the even bytes
    return _mm_madd_epi16(_mm_and_si128(v, _mm_set1_epi16(0x00FF)),
                          _mm_set1_epi32(0x00010064));  // 100 * first + second
}

// eight_digits of the four halves of two registers of four_digits2 lanes.
[[gnu::always_inline]] inline __m128i eight_digits_of(__m128i fours_a, __m128i fours_b) {
    return _mm_madd_epi16(_mm_packs_epi32(fours_a, fours_b), _mm_set1_epi32(0x00012710));  // 10000 * first + second
}

// Powers of ten as 32-bit floats, and sign masks of four lanes by a mask
// of four bits.
inline constexpr float FLOAT_POWERS[9] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f};
struct alignas(16) SignLanes {
    uint32_t lane[4];
};
inline constexpr SignLanes SIGN_LANES[16] = {
    {0, 0, 0, 0},
    {0x80000000, 0, 0, 0},
    {0, 0x80000000, 0, 0},
    {0x80000000, 0x80000000, 0, 0},
    {0, 0, 0x80000000, 0},
    {0x80000000, 0, 0x80000000, 0},
    {0, 0x80000000, 0x80000000, 0},
    {0x80000000, 0x80000000, 0x80000000, 0},
    {0, 0, 0, 0x80000000},
    {0x80000000, 0, 0, 0x80000000},
    {0, 0x80000000, 0, 0x80000000},
    {0x80000000, 0x80000000, 0, 0x80000000},
    {0, 0, 0x80000000, 0x80000000},
    {0x80000000, 0, 0x80000000, 0x80000000},
    {0, 0x80000000, 0x80000000, 0x80000000},
    {0x80000000, 0x80000000, 0x80000000, 0x80000000},
};
#endif

// Four plain decimals at once into 32-bit floats: the words (tail_word) of
// their characters after the sign, 1 to 8 of them, and the mask of those
// with a minus sign, bit j for word j. True when all four are plain
// decimals that padded_decimal takes, with its values in out; false when
// one is not (another byte among the digits, two points), or is one this
// way refuses (a whole number beyond 2^24, a text that ends with its point),
// for padded_decimal or parse_real to read. With SSE2 all four go through
// two registers; on other machines one at a time.
inline bool four_decimals(const uint64_t w[4], uint32_t neg, float out[4]) {
#if QUAKE_SSE2
    __m128i pa, pb, da, db, ba, bb;
    const __m128i a = take_points2(_mm_set_epi64x(static_cast<int64_t>(w[1]), static_cast<int64_t>(w[0])), pa, da, ba);
    const __m128i b = take_points2(_mm_set_epi64x(static_cast<int64_t>(w[3]), static_cast<int64_t>(w[2])), pb, db, bb);
    const __m128i m = eight_digits_of(four_digits2(a), four_digits2(b));
    const __m128i refused =
        _mm_or_si128(_mm_or_si128(ba, bb), _mm_or_si128(_mm_cmpgt_epi32(m, _mm_set1_epi32(1 << 24)),
                                                        _mm_cmpgt_epi32(_mm_or_si128(pa, pb), _mm_set1_epi32(1))));
    if (_mm_movemask_epi8(refused)) return false;
    // M / 10^decimals (both exact in 32 bits: one correctly rounded
    // division, as short_decimal's), then the sign.
    alignas(16) int32_t d[4];
    _mm_store_si128(
        reinterpret_cast<__m128i*>(d),
        _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(da), _mm_castsi128_ps(db), _MM_SHUFFLE(2, 0, 2, 0))));
    const __m128 powers = _mm_setr_ps(FLOAT_POWERS[d[0]], FLOAT_POWERS[d[1]], FLOAT_POWERS[d[2]], FLOAT_POWERS[d[3]]);
    const __m128 v = _mm_div_ps(_mm_cvtepi32_ps(m), powers);
    _mm_storeu_ps(out, _mm_xor_ps(v, _mm_load_ps(reinterpret_cast<const float*>(SIGN_LANES[neg].lane))));
    return true;
#else
    for (int32_t j = 0; j < 4; ++j) {
        uint64_t x = w[j];
        int32_t decimals = 0;
        if (const uint64_t odd = not_digits(x)) {
            if ((x >> 56) == 0x1E || !cut_point(x, odd)) return false;
            decimals = 7 - (std::countr_zero(odd) >> 3);
        }
        // Eight digits counted, the leading zeros among them: the same
        // whole number, and far from short_decimal's limit.
        if (!short_decimal(eight_digits(x), 8, decimals, (neg >> j) & 1, out[j])) return false;
    }
    return true;
#endif
}
