// Integer and real values from their text: the accepted forms, the values
// they give in both widths, and the texts refused; and the plain decimal
// read eight characters at a time, which must agree with them.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"
#include "numbers.h"
#include "random_catalog.h"

namespace {

struct IntCase {
    const char* text;
    bool ok;        // accepted as an integer
    int32_t value;  // its value when accepted
};

const IntCase INT_CASES[] = {
    {"0", true, 0},
    {"-0", true, 0},
    {"+0007", true, 7},
    {"2147483647", true, INT32_MAX},
    {"-2147483648", true, INT32_MIN},
    {"2147483648", false, 0},
    {"-2147483649", false, 0},
    {"99999999999999999999", false, 0},
    {"12.0", false, 0},
    {"1e3", false, 0},
    {"+", false, 0},
    {"-", false, 0},
    {"", false, 0},
    {"1 2", false, 0},
    {"0x10", false, 0},
    {"--1", false, 0},
};

TEST(Numbers, Integers) {
    for (const IntCase& c : INT_CASES) {
        int32_t v = -7;
        EXPECT_EQ(parse_int(c.text, v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : -7) << c.text;  // a refused text leaves the value alone
    }
}

// Each text is given in both widths; `want` is what the correctly rounded
// conversion of the equivalent C spelling gives, or null for a refused text.
struct RealCase {
    const char* text;
    const char* want;  // the C spelling of the value, or nullptr: refused
};

const RealCase REAL_CASES[] = {
    // plain short decimals (one division)
    {"5", "5"},
    {"5.", "5"},
    {".5", ".5"},
    {"-.5", "-.5"},
    {"007.25", "7.25"},
    {"+6.95", "6.95"},
    {"-0", "-0"},
    {"-0.0", "-0.0"},
    {"16777216", "16777216"},
    {"16777217", "16777217"},
    {"9007199254740993", "9007199254740993"},
    {"0.00000000001", "1e-11"},
    // many digits: the general conversion
    {"12345678901234567890123", "12345678901234567890123"},
    {"1.00000005960464477539062500001", "1.00000005960464477539062500001"},
    {"0.1000000000000000055511151231257827", "0.1000000000000000055511151231257827"},
    // exponents: E or D in either case, or a bare sign
    {"1.5E3", "1.5e3"},
    {"1.5e+3", "1.5e+3"},
    {"2.5d-1", "2.5e-1"},
    {"2.5D1", "2.5e1"},
    {"1.5+3", "1.5e+3"},
    {"1.5-3", "1.5e-3"},
    {"+1.5E+3", "1.5e+3"},
    {"-7d0", "-7e0"},
    // beyond the range: an infinity or zero
    {"1e39", "1e39"},
    {"-1e39", "-1e39"},
    {"1e-50", "1e-50"},
    {"1e400", "1e400"},
    {"1e-400", "1e-400"},
    {"1+99999999999999999999", "1e99999999999999999999"},
    // words
    {"inf", "inf"},
    {"-INFINITY", "-inf"},
    {"+Inf", "inf"},
    {"NaN", "nan"},
    {"-nan", "-nan"},
    // refused
    {"", nullptr},
    {"+", nullptr},
    {".", nullptr},
    {"-.", nullptr},
    {"1..5", nullptr},
    {"1.5e", nullptr},
    {"1.5+", nullptr},
    {"1.5e+", nullptr},
    {"1.5e3.0", nullptr},
    {"e5", nullptr},
    {"4.5x", nullptr},
    {"infinit", nullptr},
    {"-.inf", nullptr},
    {"nan(1)", nullptr},
    {"0x10", nullptr},
    {"1,5", nullptr},
    {"1 5", nullptr},
    {"1e5e5", nullptr},
    {"1d+-5", nullptr},
};

TEST(Numbers, RealsInEveryFormAndWidth) {
    for (const RealCase& c : REAL_CASES) {
        float f = -7.5f;
        double d = -7.25;
        const bool ok_f = parse_real(c.text, f);
        const bool ok_d = parse_real(c.text, d);
        if (c.want == nullptr) {
            EXPECT_FALSE(ok_f) << c.text;
            EXPECT_FALSE(ok_d) << c.text;
            EXPECT_EQ(f, -7.5f) << c.text;  // a refused text leaves the value alone
            EXPECT_EQ(d, -7.25) << c.text;
            continue;
        }
        ASSERT_TRUE(ok_f) << c.text;
        ASSERT_TRUE(ok_d) << c.text;
        const float want_f = std::strtof(c.want, nullptr);
        const double want_d = std::strtod(c.want, nullptr);
        if (std::isnan(want_f)) {
            EXPECT_TRUE(std::isnan(f) && std::isnan(d)) << c.text;
            EXPECT_EQ(std::signbit(f), std::signbit(want_f)) << c.text;
            EXPECT_EQ(std::signbit(d), std::signbit(want_d)) << c.text;
            continue;
        }
        EXPECT_EQ(std::bit_cast<uint32_t>(f), std::bit_cast<uint32_t>(want_f)) << c.text;
        EXPECT_EQ(std::bit_cast<uint64_t>(d), std::bit_cast<uint64_t>(want_d)) << c.text;
    }
}

// Reals as the catalogs write them, and many that are not: every one must
// read as the correctly rounded conversion gives it, in both widths,
// whichever stage of the conversion takes it.
TEST(Numbers, RealsMatchTheCorrectlyRoundedConversion) {
    rc::Rng rng = rc::make_rng(0x2545F4914F6CDD1Dull);
    auto next = [&rng] { return rng.g(); };
    for (int k = 0; k < 20000; ++k) {
        std::string t;
        if (next() % 4 == 0) t += '-';
        const int digits = 1 + static_cast<int>(next() % 24);
        const int point = static_cast<int>(next() % (digits + 2)) - 1;  // -1: no point
        for (int d = 0; d < digits; ++d) {
            if (d == point) t += '.';
            t += static_cast<char>('0' + next() % 10);
        }
        if (point == digits) t += '.';
        if (next() % 8 == 0) {
            char exponent[16];
            std::snprintf(exponent, sizeof exponent, "e%d", static_cast<int>(next() % 80) - 40);
            t += exponent;
        }
        float f = 0;
        double d = 0;
        ASSERT_TRUE(parse_real(t, f)) << t;
        ASSERT_TRUE(parse_real(t, d)) << t;
        // The C library's conversions round correctly too, and beyond the
        // range give an infinity or zero.
        const float want_f = std::strtof(t.c_str(), nullptr);
        const double want_d = std::strtod(t.c_str(), nullptr);
        ASSERT_EQ(std::bit_cast<uint32_t>(f), std::bit_cast<uint32_t>(want_f)) << t;
        ASSERT_EQ(std::bit_cast<uint64_t>(d), std::bit_cast<uint64_t>(want_d)) << t;
    }
}

// ---- plain decimals read from a buffer eight characters at a time ----

// What padded_decimal must give for `t`, from the text alone: true for a
// plain decimal ([-]digits[.digits], at least one digit) of at most 16
// characters after its sign whose whole number of digits is exact in the
// width; parse_real's value then.
template <class T>
bool takes_plain(const std::string& t) {
    size_t k = !t.empty() && t[0] == '-' ? 1 : 0;
    const size_t chars = t.size() - k;
    uint64_t m = 0;
    int32_t digits = 0, points = 0, decimals = 0;
    for (; k < t.size(); ++k) {
        if (t[k] == '.') {
            ++points;
        } else if (t[k] >= '0' && t[k] <= '9') {
            m = m * 10 + static_cast<uint64_t>(t[k] - '0');
            ++digits;
            decimals += points;
        } else {
            return false;
        }
    }
    const uint64_t exact = sizeof(T) == 4 ? uint64_t{1} << 24 : uint64_t{1} << 53;
    return chars >= 1 && chars <= 16 && points <= 1 && digits >= 1 && m <= exact &&
           decimals <= (sizeof(T) == 4 ? 10 : 22);
}

// padded_decimal on `t` after `pad` (bytes it may read but that are no part
// of the text), in one width: the same outcome and bits as parse_real, and
// a refused text leaves the value alone.
template <class T, class Bits>
void check_padded(const std::string& t, const std::string& pad) {
    const std::string buf = pad + t;
    T fast = T(-7.25), general = T(-7.25);
    const bool took = padded_decimal(buf.data() + pad.size(), t.size(), fast);
    const bool parsed = parse_real(t, general);
    ASSERT_EQ(took, takes_plain<T>(t)) << "[" << t << "] width " << sizeof(T);
    if (!took) {
        ASSERT_EQ(std::bit_cast<Bits>(fast), std::bit_cast<Bits>(T(-7.25))) << t;
        return;
    }
    ASSERT_TRUE(parsed) << t;
    ASSERT_EQ(std::bit_cast<Bits>(fast), std::bit_cast<Bits>(general)) << "[" << t << "] width " << sizeof(T);
}

void check_padded_both(const std::string& t, rc::Rng& r) {
    std::string pad(16, ' ');
    for (char& c : pad) c = static_cast<char>(r.g());
    check_padded<float, uint32_t>(t, pad);
    check_padded<double, uint64_t>(t, pad);
}

// Bytes that make a word of eight characters go wrong when handled
// carelessly: digits, the point and sign, signs and letters of other number
// forms, separators, the point's own code after an exclusive or with '0'
// (0x1E), bytes next to '0' and '9', and high bytes that overflow a byte's
// sum.
constexpr char AWKWARD[] = {'0', '1', '5', '9', '.', '-', '+', 'e', '/', ':', ' ', '\x1e', '\x8a', '\xff'};

TEST(Numbers, PaddedDecimalsEveryShortText) {
    rc::Rng r = rc::make_rng(77);
    constexpr size_t N = sizeof AWKWARD;
    for (size_t len = 1; len <= 4; ++len) {
        size_t count = 1;
        for (size_t k = 0; k < len; ++k) count *= N;
        for (size_t code = 0; code < count; ++code) {
            std::string t;
            for (size_t k = 0, c = code; k < len; ++k, c /= N) t += AWKWARD[c % N];
            check_padded_both(t, r);
            if (HasFatalFailure()) return;
        }
    }
}

TEST(Numbers, PaddedDecimalsOfEveryLengthAndPoint) {
    rc::Rng r = rc::make_rng(78);
    for (int32_t k = 0; k < 300000; ++k) {
        std::string t;
        if (rc::chance(r, 0.3)) t += '-';
        const int32_t chars = static_cast<int32_t>(rc::between(r, 1, 18));
        const int32_t point = static_cast<int32_t>(rc::between(r, -1, chars - 1));  // -1: none
        for (int32_t c = 0; c < chars; ++c) {
            t += c == point ? '.' : static_cast<char>('0' + rc::between(r, 0, 9));
        }
        // Now and then one byte or two of any kind, anywhere.
        for (int32_t odd = static_cast<int32_t>(rc::between(r, -6, 2)); odd > 0; --odd) {
            const size_t at = static_cast<size_t>(rc::between(r, 0, static_cast<int64_t>(t.size()) - 1));
            t[at] = rc::chance(r, 0.5) ? AWKWARD[rc::between(r, 4, sizeof AWKWARD - 1)] : static_cast<char>(r.g());
        }
        check_padded_both(t, r);
        if (HasFatalFailure()) return;
    }
}

// A random word for a number: mostly plain decimals of 1 to 9 characters
// with a sign now and then, the point anywhere or nowhere, and now and then
// an awkward byte in place of a character.
std::string number_word(rc::Rng& r) {
    std::string t;
    if (rc::chance(r, 0.3)) t += '-';
    const int32_t chars = static_cast<int32_t>(rc::between(r, 1, 9));
    const int32_t point = static_cast<int32_t>(rc::between(r, -1, chars - 1));  // -1: none
    for (int32_t c = 0; c < chars; ++c) t += c == point ? '.' : static_cast<char>('0' + rc::between(r, 0, 9));
    if (rc::chance(r, 0.15)) {
        const size_t at = static_cast<size_t>(rc::between(r, 0, static_cast<int64_t>(t.size()) - 1));
        t[at] = AWKWARD[rc::between(r, 0, sizeof AWKWARD - 1)];
    }
    return t;
}

// Four words read at once by four_decimals, as the bulk loader builds them
// from a line (each after 16 random bytes): whenever it takes them, every
// value is padded_decimal's; and it takes every four that padded_decimal
// takes, unless one has more than 8 characters after its sign or ends with
// its point.
TEST(Numbers, FourDecimalsAsPaddedDecimal) {
    rc::Rng r = rc::make_rng(79);
    for (int32_t k = 0; k < 200000; ++k) {
        std::string t[4], buf[4];
        uint64_t words[4];
        uint32_t neg = 0;
        bool fits = true, want = true;
        float each[4];
        for (int32_t j = 0; j < 4; ++j) {
            t[j] = number_word(r);
            buf[j] = std::string(16, ' ') + t[j];
            for (size_t c = 0; c < 16; ++c) buf[j][c] = static_cast<char>(r.g());
            const char* const end = buf[j].data() + buf[j].size();
            const bool minus = t[j][0] == '-';
            const size_t n = t[j].size() - minus;
            fits = fits && n >= 1 && n <= 8;
            if (!fits) break;
            words[j] = tail_word(end, n);
            neg |= static_cast<uint32_t>(minus) << j;
            want = want && t[j].back() != '.' && padded_decimal(end - t[j].size(), t[j].size(), each[j]);
        }
        if (!fits) continue;
        float four[4];
        const bool took = four_decimals(words, neg, four);
        ASSERT_EQ(took, want) << "[" << t[0] << "] [" << t[1] << "] [" << t[2] << "] [" << t[3] << "]";
        for (int32_t j = 0; took && j < 4; ++j) {
            ASSERT_EQ(std::bit_cast<uint32_t>(four[j]), std::bit_cast<uint32_t>(each[j])) << "[" << t[j] << "]";
        }
    }
}

}  // namespace
