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

// The bytes of such a word that are not a digit 0 to 9, as 0x80 each. A
// byte of 0x8A or more may carry into the byte above it, but is marked
// itself, and a word with a marked byte other than one point is refused.
inline uint64_t not_digits(uint64_t x) { return ((x + 0x7676767676767676) | x) & HIGH_BITS; }

// The whole number of the eight digits of such a word, the lowest byte the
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
// characters after its sign, read from the `len` characters (at least one)
// at `s`, which must be followed in memory by at least 16 readable bytes:
// eight characters at a time, the point taken out of the word, the digits
// converted by short_decimal as parse_real converts them. False (and `out`
// untouched) for any other text and for a value short_decimal refuses;
// parse_real then gives the value, if any.
template <class T>
[[gnu::always_inline]] inline bool padded_decimal(const char* s, size_t len, T& out) {
    const bool neg = s[0] == '-';
    s += neg;
    const size_t n = len - neg;
    if (n - 1 >= 16) return false;                           // no character after the sign, or more than 16
    int32_t digits = static_cast<int32_t>(n), decimals = 0;  // no point: no decimals, the same quotient
    uint64_t m;
    if (n <= 8) {
        uint64_t x = (load_chars8(s) ^ DIGIT_ZEROS) << (64 - 8 * n);
        if (const uint64_t odd = not_digits(x)) {
            if (n == 1 || !cut_point(x, odd)) return false;
            digits -= 1;
            decimals = 7 - (std::countr_zero(odd) >> 3);
        }
        m = eight_digits(x);
    } else {
        uint64_t lo = load_chars8(s) ^ DIGIT_ZEROS, hi = load_chars8(s + 8) ^ DIGIT_ZEROS;
        if (n < 16) {
            const uint32_t sh = static_cast<uint32_t>(8 * (16 - n));
            hi = (hi << sh) | (lo >> (64 - sh));
            lo <<= sh;
        }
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
