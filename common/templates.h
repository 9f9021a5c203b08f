// templates: fixed-column report lines.
//
// Owns the parsing of a template text such as "(A24,2f10.3,f8.3)" into a
// RecordTemplate, and writing one line through it: I, F and A fields, repeat
// counts and quoted literals. A finished line goes to write_line (streams).
// Also owns reading a constant template text at compile time (where each
// field and literal stands) and the formatters made for one field of known
// width and decimals (lay_field), which give the characters format_template
// gives. Does not own what value goes into which column: the reports decide
// that.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "streams.h"

// One entry of a parsed template: a literal or a value field.
struct TemplateEntry {
    char desc;       // 'I', 'F', 'A', or 'L' for a literal
    int16_t w;       // field width in columns (literal: its length)
    int16_t d;       // decimals of an F field
    int16_t lit_at;  // literal: offset of its text in RecordTemplate::literals
};

constexpr int32_t MAX_TEMPLATE_ENTRIES = 64;
constexpr int32_t MAX_TEMPLATE_LITERALS = 256;  // characters of all literals together
constexpr int32_t MAX_LINE_LENGTH = 1024;       // columns of one template line

struct RecordTemplate {
    TemplateEntry entries[MAX_TEMPLATE_ENTRIES];  // left to right, repeats expanded
    int32_t entry_count;                          // entries in use
    int32_t value_count;                          // value fields among them
    int32_t length;                               // line length in columns
    char literals[MAX_TEMPLATE_LITERALS];         // the literal texts, back to back
};

// Parses a template text; a malformed one is a programming error and aborts
// with a message naming the template and the place.
RecordTemplate parse_template(std::string_view text);

// Lays out `values` (one per value field, in order and kind) into `line`,
// which must hold t.length characters; returns t.length.
int32_t format_template(const RecordTemplate& t, const IoItem* values, int32_t count, char* line);
// Writes one line through the template to `stream`; no heap allocation.
void write_template(int32_t stream, const RecordTemplate& t, const IoItem* values, int32_t count);

// ---- Templates read at compile time ----------------------------------------
//
// The system's templates are constants, so the records can be laid out from
// what their texts say, worked out by the compiler: where each field begins,
// what it is, and a formatter made for exactly that field. The texts are well
// formed (parse_template checks them in the tests); these readers only walk
// them.

// One entry of a template text as the compile-time readers meet it.
struct TextEntry {
    char desc;       // 'I', 'F', 'A', or 'L' for a literal
    int32_t repeat;  // fields the entry stands for (1 for a literal)
    int32_t w;       // width of one field, or the literal's length
    int32_t d;       // decimals of an F field, 0 otherwise
    size_t lit_at;   // literal: offset of its first character in the text
};

// Reads the entry at text[at...] (at is 1 for the first, after the opening
// parenthesis) and moves `at` past it and its comma; false at the closing
// parenthesis or the end of the text.
constexpr bool next_entry(std::string_view text, size_t& at, TextEntry& e) {
    if (at >= text.size() || text[at] == ')') return false;
    auto number = [&] {
        int32_t v = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') v = v * 10 + (text[at++] - '0');
        return v;
    };
    if (text[at] == '"') {
        const size_t close = text.find('"', at + 1);
        if (close == std::string_view::npos) return false;
        e = {'L', 1, static_cast<int32_t>(close - at - 1), 0, at + 1};
        at = close + 1;
    } else {
        e = {'?', number(), 0, 0, 0};
        if (e.repeat == 0) e.repeat = 1;
        if (at >= text.size()) return false;
        e.desc = text[at++];
        if (e.desc >= 'a' && e.desc <= 'z') e.desc = static_cast<char>(e.desc - 'a' + 'A');
        e.w = number();
        if (at < text.size() && text[at] == '.') {
            ++at;
            e.d = number();
        }
    }
    if (at < text.size() && text[at] == ',') ++at;
    return true;
}

// One value field of a template: what it is, its width and decimals, and
// the column of the whole line where it begins.
struct TemplateField {
    char desc;       // 'I', 'F' or 'A'
    int32_t w;       // width in columns
    int32_t d;       // decimals of an F field, 0 otherwise
    int32_t column;  // 0-based column of the line where the field begins
};

// Asking for an entry a template does not have (`what` number k): at compile
// time the build stops at the call, at run time it aborts naming the template.
[[noreturn]] void no_template_entry(std::string_view text, const char* what, int32_t k);

// Value field number `value` (1-based) of a template text.
constexpr TemplateField template_field(std::string_view text, int32_t value) {
    int32_t passed = 0, column = 0;
    size_t at = 1;
    TextEntry e{};
    while (value >= 1 && next_entry(text, at, e)) {
        if (e.desc != 'L' && value <= passed + e.repeat) return {e.desc, e.w, e.d, column + (value - passed - 1) * e.w};
        if (e.desc != 'L') passed += e.repeat;
        column += e.repeat * e.w;
    }
    no_template_entry(text, "value field", value);
}

// The columns that value fields first_value .. first_value + count - 1
// (1-based) of a template text take, with the literals between them: a
// layout can copy a piece of that many columns as a constant.
constexpr int32_t slice_columns(std::string_view text, int32_t first_value, int32_t count) {
    const TemplateField first = template_field(text, first_value);
    const TemplateField last = template_field(text, first_value + count - 1);
    return last.column + last.w - first.column;
}

// The same field at another column: where it goes in a piece of a line that
// begins at another column than the line.
constexpr TemplateField at_column(TemplateField f, int32_t column) {
    f.column = column;
    return f;
}

// One literal of a template text: its column and its characters.
constexpr int32_t MAX_FIXED_LITERAL = 16;  // characters of a literal laid out by lay_literal
struct TemplateLiteral {
    int32_t column;             // 0-based column of the line where it begins
    int32_t w;                  // its length in columns
    char c[MAX_FIXED_LITERAL];  // its characters
};

// Literals in a template text.
constexpr int32_t literal_count(std::string_view text) {
    int32_t n = 0;
    size_t at = 1;
    TextEntry e{};
    while (next_entry(text, at, e)) n += e.desc == 'L' ? 1 : 0;
    return n;
}

// Literal number `k` (1-based) of a template text.
constexpr TemplateLiteral template_literal(std::string_view text, int32_t k) {
    int32_t passed = 0, column = 0;
    size_t at = 1;
    TextEntry e{};
    while (k >= 1 && next_entry(text, at, e)) {
        if (e.desc == 'L' && ++passed == k && e.w <= MAX_FIXED_LITERAL) {
            TemplateLiteral l{column, e.w, {}};
            for (int32_t c = 0; c < e.w; ++c) l.c[c] = text[e.lit_at + static_cast<size_t>(c)];
            return l;
        }
        column += e.repeat * e.w;
    }
    no_template_entry(text, "literal (of at most MAX_FIXED_LITERAL characters)", k);
}

namespace template_detail {

static_assert(FLT_EVAL_METHOD == 0, "double arithmetic rounds to double");

constexpr uint64_t pow10(int32_t k) {
    uint64_t p = 1;
    for (; k > 0; --k) p *= 10;
    return p;
}

// The two digits of every number below 100.
struct DigitPair {
    char c[2];
};
constexpr std::array<DigitPair, 100> digit_pairs() {
    std::array<DigitPair, 100> t{};
    for (int32_t v = 0; v < 100; ++v)
        t[static_cast<size_t>(v)] = {{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)}};
    return t;
}
inline constexpr std::array<DigitPair, 100> DIGIT_PAIRS = digit_pairs();

// The two digits of v < 100 written to end just before `at`.
template <class U>
inline void put_pair(char* at, U v) {
    std::memcpy(at - 2, DIGIT_PAIRS[v].c, 2);
}

// The last COUNT decimal digits of v < 10^COUNT, leading zeros kept, written
// to end just before `at`; returns where they begin.
template <int32_t COUNT, class U>
inline char* put_digits(char* at, U v) {
    if constexpr (COUNT == 1) {
        *--at = static_cast<char>('0' + v);
    } else if constexpr (COUNT == 2) {
        put_pair(at, v);
        at -= 2;
    } else if constexpr (COUNT >= 3) {
        const U high = v / 100;
        put_pair(at, v - 100 * high);
        at = put_digits<COUNT - 2>(at - 2, high);
    }
    return at;
}

// The digits of v < 10^DIGITS without leading zeros (one 0 for zero),
// written to end just before `at`; returns where they begin.
template <int32_t DIGITS, class U>
inline char* put_whole(char* at, U v) {
    if (DIGITS <= 1 || v < 10) {
        *--at = static_cast<char>('0' + v);
        return at;
    }
    if (DIGITS <= 2 || v < 100) {
        put_pair(at, v);
        return at - 2;
    }
    if constexpr (DIGITS >= 3) {
        const U high = v / 100;
        put_pair(at, v - 100 * high);
        return put_whole<DIGITS - 2>(at - 2, high);
    }
    return at;
}

// The smallest unsigned type that holds every value up to `most`.
template <uint64_t MOST>
using Holding = std::conditional_t<(MOST <= UINT32_MAX), uint32_t, uint64_t>;

// W columns of text.
template <int32_t W>
struct Columns {
    char c[W];
};

// `s` right-justified in W columns; asterisks when it is longer.
template <int32_t W>
constexpr Columns<W> right_justified(std::string_view s) {
    Columns<W> f{};
    const int32_t n = static_cast<int32_t>(s.size());
    for (int32_t k = 0; k < W; ++k) f.c[k] = n > W ? '*' : k < W - n ? ' ' : s[static_cast<size_t>(k - (W - n))];
    return f;
}

// The layout of an IEEE binary floating-point number.
template <class T>
struct Binary;
template <>
struct Binary<float> {
    using Bits = uint32_t;
    static constexpr int32_t FRACTION = 23;  // fraction bits
    static constexpr int32_t BIAS = 127;     // exponent bias
    static constexpr int32_t TOP = 255;      // biased exponent of infinities and NaNs
};
template <>
struct Binary<double> {
    using Bits = uint64_t;
    static constexpr int32_t FRACTION = 52;
    static constexpr int32_t BIAS = 1023;
    static constexpr int32_t TOP = 2047;
};

// The bits v takes, from its highest set bit down.
constexpr int32_t bits_of(unsigned __int128 v) {
    int32_t n = 0;
    for (; v != 0; v >>= 1) ++n;
    return n;
}

// What an Fw.d field of a T (float or double) comes to, worked out once from
// w and d. The field shows q = |x| 10^d rounded to a whole number (a tie to
// the even one) as q / 10^d, when it fits.
template <class T, int32_t W, int32_t D>
struct FixedRule {
    using B = Binary<T>;
    static_assert(D >= 0 && D < W && W <= 19, "q below 10^18 fits 64 bits");
    // Integer digits that fit beside the point and the decimals, without and
    // with a minus sign: at 0 only a zero integer part fits, its 0 given up;
    // below 0 nothing fits.
    static constexpr int32_t ROOM = W - 1 - D;
    static constexpr int32_t ROOM_NEG = W - 2 - D;
    // q fits when below these.
    static constexpr uint64_t LIMIT = pow10(D + ROOM);
    static constexpr uint64_t LIMIT_NEG = ROOM_NEG >= 0 ? pow10(D + ROOM_NEG) : 0;
    // Biased exponents: from WIDE on, |x| >= 2^(WIDE - BIAS) >= 10^ROOM, so
    // q >= LIMIT and the field is asterisks; below SMALL, |x| < 2^(SMALL -
    // BIAS) <= 1 / (2 10^D), so q is 0 and never a tie. Subnormals are below.
    static constexpr int32_t WIDE = B::BIAS + std::bit_width(pow10(ROOM) - 1);
    static constexpr int32_t SMALL = B::BIAS - 1 - std::bit_width(pow10(D) - 1);
    static_assert(SMALL >= 1 && WIDE < B::TOP);
    // Between the two, |x| = m 2^-s with m below 2^(FRACTION + 1) and s from
    // FEWEST_SHIFT to MOST_SHIFT. The product m 10^D takes PRODUCT_BITS bits;
    // the DROPPED lowest of them are folded into one sticky bit so that the
    // rest, below 2^63, is rounded in 64 bits: they lie far below the half
    // of 2^s that decides the rounding, and only whether any is set matters.
    static constexpr int32_t FEWEST_SHIFT = B::BIAS + B::FRACTION - (WIDE - 1);
    static constexpr int32_t MOST_SHIFT = B::BIAS + B::FRACTION - SMALL;
    static constexpr int32_t PRODUCT_BITS =
        bits_of(((static_cast<unsigned __int128>(1) << (B::FRACTION + 1)) - 1) * pow10(D));
    static constexpr int32_t DROPPED = PRODUCT_BITS > 63 ? PRODUCT_BITS - 63 : 0;
    static_assert(MOST_SHIFT - DROPPED <= 63 && (DROPPED == 0 || FEWEST_SHIFT - DROPPED >= 2));
    // The whole and decimal parts of a q that fits.
    using Whole = Holding<pow10(ROOM)>;
    using Decimals = Holding<pow10(D)>;
    // Blanks with the point in its column, for the digits to be written over.
    static constexpr Columns<W> POINT_FIELD = right_justified<W>(std::string_view(".                  ", D + 1));
    // The fields of a NaN and of the infinities.
    static constexpr Columns<W> NAN_FIELD = right_justified<W>("NaN");
    static constexpr Columns<W> INF_FIELD = right_justified<W>(W >= 8 ? "Infinity" : "Inf");
    static constexpr Columns<W> NEG_INF_FIELD = right_justified<W>(W >= 9 ? "-Infinity" : "-Inf");
};

// q / 10^D, which fits the field (q below LIMIT, or LIMIT_NEG when
// negative), right-justified in W columns with a minus sign when negative.
template <class T, int32_t W, int32_t D>
inline void put_scaled(char* out, uint64_t q, bool negative) {
    using R = FixedRule<T, W, D>;
    using Q = Holding<R::LIMIT>;
    std::memcpy(out, R::POINT_FIELD.c, W);
    const Q whole = static_cast<Q>(q) / static_cast<Q>(pow10(D));
    const Q decimals = static_cast<Q>(q) - whole * static_cast<Q>(pow10(D));
    char* at = put_digits<D>(out + W, static_cast<typename R::Decimals>(decimals)) - 1;
    // A zero integer part keeps its 0 when there is room for it.
    if (whole != 0 || (negative ? R::ROOM_NEG : R::ROOM) >= 1) {
        at = put_whole<R::ROOM>(at, static_cast<typename R::Whole>(whole));
    }
    if (negative) *--at = '-';
}

// Fw.d of x into `out` (w columns), as format_template writes it, from the
// bits of x: q worked out exactly in integers.
template <class T, int32_t W, int32_t D>
inline void put_fixed_bits(char* out, T x) {
    using R = FixedRule<T, W, D>;
    using B = Binary<T>;
    using Bits = typename B::Bits;
    const Bits bits = std::bit_cast<Bits>(x);
    const bool negative = (bits >> (8 * sizeof(Bits) - 1)) != 0;
    const int32_t biased = static_cast<int32_t>(bits >> B::FRACTION) & B::TOP;
    const Bits fraction = bits & ((Bits{1} << B::FRACTION) - 1);
    if (biased >= R::WIDE) [[unlikely]] {
        const Columns<W>* text = nullptr;
        if (biased == B::TOP) text = fraction != 0 ? &R::NAN_FIELD : negative ? &R::NEG_INF_FIELD : &R::INF_FIELD;
        if (text != nullptr) {
            std::memcpy(out, text->c, W);
        } else {
            std::memset(out, '*', W);
        }
        return;
    }
    uint64_t q = 0;
    if (biased >= R::SMALL) {
        const uint64_t m = fraction | (Bits{1} << B::FRACTION);
        int32_t s = B::BIAS + B::FRACTION - biased;
        uint64_t p;
        if constexpr (R::DROPPED > 0) {
            const unsigned __int128 wide = static_cast<unsigned __int128>(m) * pow10(D);
            const uint64_t low = static_cast<uint64_t>(wide) & ((uint64_t{1} << R::DROPPED) - 1);
            p = static_cast<uint64_t>(wide >> R::DROPPED) | (low != 0 ? 1 : 0);
            s -= R::DROPPED;
        } else {
            p = m * pow10(D);
        }
        if constexpr (R::FEWEST_SHIFT - R::DROPPED <= 0) {
            if (s <= 0) q = p << -s;
        }
        if (s > 0) {
            // Half of 2^s, less one, and one more when the part kept is odd:
            // a remainder above half carries, one of exactly half carries to
            // the even neighbour.
            const uint64_t half = uint64_t{1} << (s - 1);
            q = (p + (half - 1) + ((p >> s) & 1)) >> s;
        }
    }
    if (q >= (negative ? R::LIMIT_NEG : R::LIMIT)) {
        std::memset(out, '*', W);
        return;
    }
    put_scaled<T, W, D>(out, q, negative);
}

// put_fixed_bits kept out of line, for the values the quicker ways leave.
template <class T, int32_t W, int32_t D>
[[gnu::noinline]] void put_fixed_bits_apart(char* out, T x) {
    put_fixed_bits<T, W, D>(out, x);
}

// a from 0 to below 2^52 - 1/2 rounded to a whole number, a tie to the even
// one: a + 2^52 lies from 2^52 to below 2^53, where the doubles are the whole
// numbers, so the addition rounds a, and the rounded a is the fraction bits
// of the sum.
inline uint64_t rounded(double a) {
    constexpr double TWO_52 = 4503599627370496.0;
    return std::bit_cast<uint64_t>(a + TWO_52) & ((uint64_t{1} << 52) - 1);
}

// How the decimals of an Fw.d field of a 64-bit float are worked out in
// double arithmetic: |x| = whole + f, then f 10^FIRST = first + g, then g
// 10^SECOND rounded is the rest, each step exact. With |x| at least
// 2^LOWEST, f is a multiple of 2^(LOWEST - 52) below 1 and f 5^FIRST has at
// most 53 significant bits, g likewise with 5^SECOND; the sum of the parts is
// |x| 10^d exactly, and a tie of the last part is a tie of q with the same
// parity (10^SECOND is even), so rounding it to even rounds q to even.
template <int32_t W, int32_t D>
struct SplitRule {
    static constexpr int32_t SECOND = D / 2;
    static constexpr int32_t FIRST = D - SECOND;
    // The bits of 5^FIRST and of 5^SECOND.
    static constexpr int32_t FIVES_FIRST = static_cast<int32_t>(std::bit_width(pow10(FIRST) >> FIRST));
    static constexpr int32_t FIVES_SECOND = static_cast<int32_t>(std::bit_width(pow10(SECOND) >> SECOND));
    static constexpr int32_t LOWEST = std::max({0, FIVES_FIRST - 1, FIVES_SECOND - FIRST - 1});
    // Used for fields of 2 to 8 decimals that fit a whole part of 2^LOWEST
    // and more beside a sign.
    static constexpr int32_t ROOM_NEG = W - 2 - D;
    static constexpr bool USED = D >= 2 && D <= 8 && ROOM_NEG >= 1 && ROOM_NEG <= 18 &&
                                 pow10(ROOM_NEG) > (uint64_t{1} << LOWEST) + 1;
};

// Fw.d of x into `out` (w columns), as format_template writes it. A 32-bit
// float times 10^D (D <= 12) is exact in a double: 24 significant bits and
// at most 28 of 5^D. So q comes from double arithmetic for every value that
// surely fits with either sign (in fields whose q stays below 2^52, where
// `rounded` holds); a 64-bit float of magnitude from 2^LOWEST to
// the width likewise, in the steps of SplitRule. The others (near the
// width, too wide, NaN, infinite, tiny) go the integer way.
template <class T, int32_t W, int32_t D>
inline void put_fixed(char* out, T x) {
    using R = FixedRule<T, W, D>;
    if constexpr (std::is_same_v<T, float> && D <= 12 && R::LIMIT_NEG >= 1 && R::LIMIT_NEG <= (uint64_t{1} << 52)) {
        constexpr double SAFE = static_cast<double>(R::LIMIT_NEG) - 0.5;
        const double a = std::fabs(static_cast<double>(x) * static_cast<double>(pow10(D)));
        if (a < SAFE) [[likely]] {
            const uint64_t q = rounded(a);
            put_scaled<T, W, D>(out, q, std::signbit(x));
        } else {
            put_fixed_bits_apart<T, W, D>(out, x);
        }
    } else if constexpr (std::is_same_v<T, double> && SplitRule<W, D>::USED) {
        using S = SplitRule<W, D>;
        // Below SAFE the whole part, even after a carry, fits with a sign.
        constexpr double LOW = static_cast<double>(uint64_t{1} << S::LOWEST);
        constexpr double SAFE = static_cast<double>(pow10(R::ROOM_NEG) - 1);
        const double a = std::fabs(x);
        if (a >= LOW && a < SAFE) [[likely]] {
            using Whole = typename R::Whole;
            Whole whole = static_cast<Whole>(static_cast<int64_t>(a));
            const double f =
                (a - static_cast<double>(static_cast<int64_t>(whole))) * static_cast<double>(pow10(S::FIRST));
            uint32_t first = static_cast<uint32_t>(static_cast<int64_t>(f));
            const double g = (f - static_cast<double>(first)) * static_cast<double>(pow10(S::SECOND));
            uint32_t second = static_cast<uint32_t>(rounded(g));
            if (second == pow10(S::SECOND)) [[unlikely]] {  // the rounding carries
                second = 0;
                if (++first == pow10(S::FIRST)) {
                    first = 0;
                    ++whole;
                }
            }
            const bool negative = std::signbit(x);
            std::memcpy(out, R::POINT_FIELD.c, W);
            char* at = put_digits<S::SECOND>(out + W, second);
            at = put_digits<S::FIRST>(at, first) - 1;
            at = put_whole<R::ROOM>(at, whole);
            if (negative) *--at = '-';
        } else {
            put_fixed_bits_apart<T, W, D>(out, x);
        }
    } else {
        put_fixed_bits<T, W, D>(out, x);
    }
}

// Iw of v into `out` (w columns), as format_template writes it.
template <int32_t W>
inline void put_integer(char* out, int32_t v) {
    // |v| fits in W columns, in W - 1 beside a minus sign.
    constexpr uint64_t LIMIT = W >= 11 ? UINT64_MAX : pow10(W);
    constexpr uint64_t LIMIT_NEG = W >= 12 ? UINT64_MAX : pow10(W - 1);
    const bool negative = v < 0;
    const uint32_t m = negative ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    if (m >= (negative ? LIMIT_NEG : LIMIT)) {
        std::memset(out, '*', W);
        return;
    }
    std::memset(out, ' ', W);
    char* at = put_whole<(W < 10 ? W : 10)>(out + W, m);
    if (negative) *--at = '-';
}

// Aw of a text of N characters into `out` (w columns): its leftmost w
// characters, or the whole text right-justified.
template <int32_t W, size_t N>
inline void put_text(char* out, const char (&text)[N]) {
    if constexpr (N >= static_cast<size_t>(W)) {
        std::memcpy(out, text, W);
    } else {
        std::memset(out, ' ', static_cast<size_t>(W) - N);
        std::memcpy(out + (W - N), text, N);
    }
}

}  // namespace template_detail

// Lays out field F of a template, at its columns of `line` (the whole
// template line), with the characters format_template gives the same value.
// The value's kind must be the field's: I a 32-bit integer, F a 32-bit or
// 64-bit float, A a text of known length.
template <TemplateField F>
inline void lay_field(char* line, int32_t v) {
    static_assert(F.desc == 'I', "a 32-bit integer goes into an I field");
    template_detail::put_integer<F.w>(line + F.column, v);
}
template <TemplateField F>
inline void lay_field(char* line, float v) {
    static_assert(F.desc == 'F', "a 32-bit float goes into an F field");
    template_detail::put_fixed<float, F.w, F.d>(line + F.column, v);
}
template <TemplateField F>
inline void lay_field(char* line, double v) {
    static_assert(F.desc == 'F', "a 64-bit float goes into an F field");
    template_detail::put_fixed<double, F.w, F.d>(line + F.column, v);
}
template <TemplateField F, size_t N>
inline void lay_field(char* line, const char (&text)[N]) {
    static_assert(F.desc == 'A', "a text goes into an A field");
    template_detail::put_text<F.w>(line + F.column, text);
}

// Copies literal L of a template to its columns of `line`.
template <TemplateLiteral L>
inline void lay_literal(char* line) {
    std::memcpy(line + L.column, L.c, static_cast<size_t>(L.w));
}

// The system's three templates.
constexpr std::string_view AFTERSHOCK_TEMPLATE = "(i4,\" \",A24,2f8.3,2f7.1,f16.8,\"  \",A20,A24,2f8.3,2f7.1,f16.8)";
constexpr std::string_view PAIR_TEMPLATE =
    "(i4,i4,\"  \",A24,2f8.3,2f7.1,\"   \",A24,2f8.3,2f7.1,f8.1,f11.6,f16.8,\"   \",A30)";
constexpr std::string_view SELECTION_TEMPLATE = "(A24,2f10.3,2f7.1,f16.8,f8.3)";
