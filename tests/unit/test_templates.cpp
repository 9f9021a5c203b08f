// Report templates: parsing, the field rules of I, F and A, the three report
// lines of the system, and the refusal of malformed templates and mismatched
// values; reading a template text at compile time, and the formatters made
// for one field, held to the general one.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unistd.h>

#include "event_catalog.h"
#include "harness.h"
#include "random_catalog.h"
#include "records.h"
#include "templates.h"
#include "text_io.h"

namespace {

std::string blanks(size_t n) { return std::string(n, ' '); }

// `inner` between `open` and `close`.
std::string wrap(const char* open, const std::string& inner, const char* close) {
    std::string s = open;
    s.append(inner);
    s.append(close);
    return s;
}

std::string format(const RecordTemplate& t, const IoItem* values, int32_t count) {
    char line[MAX_LINE_LENGTH];
    int32_t n = format_template(t, values, count, line);
    return std::string(line, static_cast<size_t>(n));
}

// The parsed entries in the notation of the template text: I4, F8.3, A24,
// and a literal in quotation marks.
std::string entries_of(const RecordTemplate& t) {
    std::string s;
    for (int32_t k = 0; k < t.entry_count; ++k) {
        const TemplateEntry& e = t.entries[k];
        if (!s.empty()) s += ' ';
        if (e.desc == 'L') {
            s += '"' + std::string(t.literals + e.lit_at, static_cast<size_t>(e.w)) + '"';
        } else {
            s += e.desc + std::to_string(e.w);
            if (e.desc == 'F') s += '.' + std::to_string(e.d);
        }
    }
    return s;
}

// `s` n times, separated by blanks.
std::string repeated(const std::string& s, int n) {
    std::string r = s;
    for (int k = 2; k <= n; ++k) r += ' ' + s;
    return r;
}

// The message of a death test is matched as a regular expression.
std::string regex_quote(const std::string& s) {
    std::string q;
    for (char c : s) {
        if (std::strchr(".[]{}()\\*+?^$|", c) != nullptr) q += '\\';
        q += c;
    }
    return q;
}

// One value written through a one-field template. The value is given as the
// decimal text it was read from, converted straight to the item's width.
struct FieldCase {
    const char* tmpl;   // one-field template
    ItemKind kind;      // kind of the value
    std::string value;  // decimal text (i32, f32, f64) or the text itself
    std::string field;  // the columns expected
};

const std::string DBL_MAX_DIGITS =  // the integer value of DBL_MAX, 309 digits
    "17976931348623157081452742373170435679807056752584499659891747680315726078002853876058955863276687"
    "81715404589535143824642343213268894641827684675467035375169860499105765512820762454900903893289440"
    "75868508455133942304583236903222948165808559332123348274797826204144723168738177180919299881250404"
    "026184124858368";

const std::vector<FieldCase> FIELD_CASES = {
    // I: right-justified, the sign counts, asterisks when too wide.
    {"(I4)", ItemKind::i32, "7", "   7"},
    {"(I4)", ItemKind::i32, "-12", " -12"},
    {"(I4)", ItemKind::i32, "12345", "****"},
    {"(i4)", ItemKind::i32, "-999", "-999"},
    {"(i4)", ItemKind::i32, "-1000", "****"},
    {"(i4)", ItemKind::i32, "-2147483648", "****"},
    {"(i11)", ItemKind::i32, "-2147483648", "-2147483648"},
    {"(i11)", ItemKind::i32, "2147483647", " 2147483647"},
    {"(i1)", ItemKind::i32, "0", "0"},
    // F: the exact stored value rounded to d decimals.
    {"(f8.3)", ItemKind::f32, "35.123", "  35.123"},
    {"(f8.3)", ItemKind::f32, "-117.8765", "-117.877"},
    {"(f8.3)", ItemKind::f32, "-1000.5", "********"},
    {"(f8.3)", ItemKind::f32, "-0.0004", "  -0.000"},
    {"(f10.3)", ItemKind::f32, "-179.9999", "  -180.000"},
    {"(f7.1)", ItemKind::f32, "6.95", "    6.9"},  // stored 6.94999980926513671875
    {"(f7.1)", ItemKind::f64, "6.95", "    7.0"},
    {"(f7.1)", ItemKind::f32, "0.5", "    0.5"},
    {"(f7.1)", ItemKind::f32, "99999.96", "*******"},  // stored 99999.9609375
    {"(f7.1)", ItemKind::f32, "nan", "    NaN"},
    {"(f8.1)", ItemKind::f32, "12.34", "    12.3"},
    {"(f11.6)", ItemKind::f32, "0.1", "   0.100000"},
    {"(f11.6)", ItemKind::f32, "10000.0", "***********"},
    {"(f16.8)", ItemKind::f64, "23741.0", "  23741.00000000"},
    {"(f16.8)", ItemKind::f64, "12345.123456789", "  12345.12345679"},
    {"(F16.8)", ItemKind::f64, "36528.0", "  36528.00000000"},
    // Exact ties go to the even neighbour; no decimals still writes the point.
    {"(f7.1)", ItemKind::f32, "7.25", "    7.2"},
    {"(f7.1)", ItemKind::f64, "7.35", "    7.3"},  // stored just below 7.35
    {"(f5.2)", ItemKind::f64, "0.125", " 0.12"},
    {"(f5.2)", ItemKind::f64, "0.375", " 0.38"},
    {"(f3.0)", ItemKind::f64, "2.5", " 2."},
    {"(f3.0)", ItemKind::f64, "3.5", " 4."},
    // Negative zero and negatives that round to zero keep their sign.
    {"(f7.1)", ItemKind::f32, "-0.04", "   -0.0"},
    {"(f7.1)", ItemKind::f32, "-0.0", "   -0.0"},
    {"(f4.1)", ItemKind::f64, "-0.0", "-0.0"},
    {"(f3.1)", ItemKind::f64, "0.0", "0.0"},
    // A narrow field gives up the leading zero before it gives up the value.
    {"(f3.1)", ItemKind::f64, "-0.0", "-.0"},
    {"(f2.1)", ItemKind::f32, "0.5", ".5"},
    {"(f3.1)", ItemKind::f32, "-0.5", "-.5"},
    {"(f2.1)", ItemKind::f32, "-0.5", "**"},
    {"(f3.1)", ItemKind::f64, "0.96", "1.0"},
    {"(f2.1)", ItemKind::f64, "0.96", "**"},
    // Infinities and not-a-number.
    {"(f8.1)", ItemKind::f32, "inf", "Infinity"},
    {"(f7.1)", ItemKind::f32, "inf", "    Inf"},
    {"(f9.1)", ItemKind::f64, "-inf", "-Infinity"},
    {"(f8.1)", ItemKind::f64, "-inf", "    -Inf"},
    {"(f3.1)", ItemKind::f32, "inf", "Inf"},
    {"(f3.2)", ItemKind::f32, "-inf", "***"},
    {"(f2.1)", ItemKind::f64, "inf", "**"},
    {"(f16.8)", ItemKind::f64, "-nan", "             NaN"},
    {"(f2.1)", ItemKind::f32, "nan", "**"},
    // Subnormals: the exact value, however many decimals are asked for.
    {"(f8.3)", ItemKind::f32, "1e-45", "   0.000"},
    {"(f8.3)", ItemKind::f32, "-1e-45", "  -0.000"},
    {"(f60.50)", ItemKind::f32, "1e-45", blanks(8) + "0.00000000000000000000000000000000000000000000140130"},
    {"(f16.8)", ItemKind::f64, "4.9e-324", "      0.00000000"},
    {"(f16.8)", ItemKind::f64, "-4.9e-324", "     -0.00000000"},
    // The largest finite values: too wide, or written in full.
    {"(f16.8)", ItemKind::f32, "3.4028234663852886e38", "****************"},
    {"(f16.8)", ItemKind::f64, "1.7976931348623157e308", "****************"},
    {"(f320.1)", ItemKind::f64, "1.7976931348623157e308", blanks(9) + DBL_MAX_DIGITS + ".0"},
    // A: the leftmost w characters of a 50-character text.
    {"(A24)", ItemKind::text, "abc", "abc" + blanks(21)},
    {"(a1)", ItemKind::text, "abc", "a"},
    {"(A60)", ItemKind::text, "abc", blanks(10) + "abc" + blanks(47)},
};

TEST(Templates, FieldRules) {
    for (const FieldCase& c : FIELD_CASES) {
        SCOPED_TRACE(std::string(c.tmpl) + " " + c.value);
        RecordTemplate t = parse_template(c.tmpl);
        ASSERT_EQ(t.value_count, 1);
        const char* first = c.value.data();
        const char* last = first + c.value.size();
        int32_t i = 0;
        float f = 0;
        double g = 0;
        Text s = make_text(c.value.c_str());
        IoItem item{};
        switch (c.kind) {
        case ItemKind::i32:
            ASSERT_EQ(std::from_chars(first, last, i).ptr, last);
            item = io(i);
            break;
        case ItemKind::f32:
            ASSERT_EQ(std::from_chars(first, last, f).ptr, last);
            item = io(f);
            break;
        case ItemKind::f64:
            ASSERT_EQ(std::from_chars(first, last, g).ptr, last);
            item = io(g);
            break;
        case ItemKind::text: item = io(s); break;
        }
        EXPECT_EQ(format(t, &item, 1), c.field);
    }
}

// The parsed entries, value count and line length of a template.
struct ParseCase {
    std::string tmpl;
    std::string entries;
    int32_t value_count;
    int32_t length;
};

TEST(Templates, ParsedEntries) {
    const std::vector<ParseCase> cases = {
        {std::string(AFTERSHOCK_TEMPLATE),
         "I4 \" \" A24 F8.3 F8.3 F7.1 F7.1 F16.8 \"  \" A20 A24 F8.3 F8.3 F7.1 F7.1 F16.8", 14, 167},
        {std::string(PAIR_TEMPLATE),
         "I4 I4 \"  \" A24 F8.3 F8.3 F7.1 F7.1 \"   \" A24 F8.3 F8.3 F7.1 F7.1 F8.1 F11.6 F16.8 "
         "\"   \" A30",
         16, 189},
        {std::string(SELECTION_TEMPLATE), "A24 F10.3 F10.3 F7.1 F7.1 F16.8 F8.3", 7, 82},
        {"(3I2,\"ab\",a1,F5.0,1f3.2)", "I2 I2 I2 \"ab\" A1 F5.0 F3.2", 6, 17},
        // The fixed capacities, filled exactly.
        {"(64i1)", repeated("I1", 64), 64, 64},
        {"(a1024)", "A1024", 1, 1024},
        {wrap("(\"", blanks(MAX_TEMPLATE_LITERALS), "\")"), wrap("\"", blanks(MAX_TEMPLATE_LITERALS), "\""), 0,
         MAX_TEMPLATE_LITERALS},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.tmpl);
        RecordTemplate t = parse_template(c.tmpl);
        EXPECT_EQ(entries_of(t), c.entries);
        EXPECT_EQ(t.value_count, c.value_count);
        EXPECT_EQ(t.length, c.length);
    }
}

// A malformed template stops the program with a message naming the template
// and the column where it goes wrong.
TEST(TemplatesDeathTest, MalformedTemplates) {
    struct Bad {
        std::string tmpl;
        int column;  // 1-based column named in the message
    };
    const std::vector<Bad> cases = {
        {"", 1},
        {"i4)", 1},
        {" (i4)", 1},
        {"(i4", 4},
        {"(i4,f8.3", 9},
        {"(i4))", 5},
        {"()", 2},
        {"(i4,)", 5},
        {"(,i4)", 2},
        {"(i0)", 3},
        {"(A)", 3},
        {"(f8)", 4},
        {"(f8.)", 5},
        {"(f8.8)", 5},
        {"(f8.3.1)", 6},
        {"(i4.2)", 4},
        {"(0i4)", 2},
        {"(2\" \")", 3},
        {"(\"  )", 2},
        {"(\"a\"\"b\")", 5},
        {"(x4)", 2},
        {"(e12.4)", 2},
        {"(-f8.3)", 2},
        {"(i-4)", 3},
        {"(i 4)", 3},
        {"(i4 )", 4},
        {"(i99999999999)", 3},
        {"(65i1)", 2},
        {"(999999999999i1)", 2},
        {"(a1025)", 3},
        {"(a600,a600)", 7},
        {wrap("(\"", blanks(MAX_TEMPLATE_LITERALS + 1), "\")"), 2},
        {wrap("(\"", blanks(200) + "\",\"" + blanks(57), "\")"), 205},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.tmpl);
        std::string message =
            "malformed report template \"" + regex_quote(c.tmpl) + "\" at column " + std::to_string(c.column) + ":";
        EXPECT_DEATH(parse_template(c.tmpl), message);
    }
}

// Values that do not match the template's fields in number or kind.
TEST(TemplatesDeathTest, MismatchedValues) {
    RecordTemplate t = parse_template("(i4,f8.3,a5)");
    int32_t i = 1;
    float f = 2;
    double g = 3;
    Text s = make_text("abc");
    const std::vector<std::vector<IoItem>> cases = {
        {io(i), io(f)},        {io(i), io(f), io(s), io(i)}, {io(f), io(f), io(s)}, {io(i), io(i), io(s)},
        {io(i), io(s), io(s)}, {io(i), io(g), io(g)},        {io(i), io(g), io(i)},
    };
    for (const std::vector<IoItem>& values : cases) {
        EXPECT_DEATH(format(t, values.data(), static_cast<int32_t>(values.size())), "report template write");
    }
}

// A catalog event as the reports see it.
struct Event {
    Text tim;    // origin time text
    float lat;   // degrees
    float lon;   // degrees
    float dep;   // km
    float mag;   // magnitude
    double dat;  // days
    Text nam;    // label
};

// Whole report lines: each has the template's length, trailing blanks kept.
TEST(Templates, ReportLines) {
    Event e2{make_text("2000-01-02T12:00:00"), 40.10f, 20.10f, 12.0f, 4.5f, 36525.5, make_text("NB")};
    Event e3{make_text("2000-01-05T00:00:00"), 40.05f, 20.05f, 10.0f, 5.5f, 36528.0, make_text("NC")};
    Event e4{make_text("2000-01-06T00:00:00"), 40.06f, 20.04f, 8.0f, 5.1f, 36529.0, make_text("ND")};

    int32_t group = 1;
    int32_t count = 1;
    float distance = 7.2f;
    float dt = 2.5f;
    const IoItem pair[] = {
        io(group),  io(count),  io(e3.tim), io(e3.lon), io(e3.lat),   io(e3.dep), io(e3.mag), io(e2.tim),
        io(e2.lon), io(e2.lat), io(e2.dep), io(e2.mag), io(distance), io(dt),     io(e3.dat), io(e3.nam),
    };
    const std::string pair_line =
        "   1   1  2000-01-05T00:00:00       20.050  40.050   10.0    5.5   2000-01-02T12:00:00       "
        "20.100  40.100   12.0    4.5     7.2   2.500000  36528.00000000   NC                            ";

    int32_t aftershock_count = 1;
    const IoItem aftershock[] = {
        io(aftershock_count), io(e4.tim), io(e4.lat), io(e4.lon), io(e4.dep), io(e4.mag), io(e4.dat),
        io(e4.nam),           io(e3.tim), io(e3.lat), io(e3.lon), io(e3.dep), io(e3.mag), io(e3.dat),
    };
    const std::string aftershock_line =
        "   1 2000-01-06T00:00:00       40.060  20.040    8.0    5.1  36529.00000000  ND                  "
        "2000-01-05T00:00:00       40.050  20.050   10.0    5.5  36528.00000000";

    Event p{make_text("2011-01-01T01:05:44.890Z"), -43.562f, 172.425f, 11.5f, 4.4f, 40542.04565845, make_text("")};
    float ring_distance = 1234.5678f;  // stored 1234.5677490234375
    const IoItem selection[] = {
        io(p.tim), io(p.lat), io(p.lon), io(p.dep), io(p.mag), io(p.dat), io(ring_distance),
    };
    const std::string selection_line =
        "2011-01-01T01:05:44.890Z   -43.562   172.425   11.5    4.4  40542.045658451234.568";

    struct LineCase {
        std::string_view tmpl;
        const IoItem* values;
        int32_t count;
        std::string line;
        size_t length;
    };
    const LineCase cases[] = {
        {PAIR_TEMPLATE, pair, 16, pair_line, 189},
        {AFTERSHOCK_TEMPLATE, aftershock, 14, aftershock_line, 167},
        {SELECTION_TEMPLATE, selection, 7, selection_line, 82},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.tmpl);
        RecordTemplate t = parse_template(c.tmpl);
        std::string got = format(t, c.values, c.count);
        EXPECT_EQ(got, c.line);
        EXPECT_EQ(got.size(), c.length);
    }
}

// write_template hands the whole line, trailing blanks included, to the stream.
TEST(Templates, WriteTemplateToFile) {
    reset_streams();
    std::string path = ::testing::TempDir() + "templates_write_" + std::to_string(getpid()) + ".out";
    std::remove(path.c_str());
    RecordTemplate t = parse_template("(i3,\" \",a5)");
    int32_t n = 7;
    Text s = make_text("ab");
    const IoItem values[] = {io(n), io(s)};
    connect_stream(65, path);
    write_template(65, t, values, 2);
    n = -12;
    write_template(65, t, values, 2);
    close_stream(65);
    std::ifstream in(path, std::ios::binary);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), "  7 ab   \n-12 ab   \n");
    std::remove(path.c_str());
}

}  // namespace

namespace {

// An F field as the rules define it, built from the standard library's exact
// fixed conversion: the sign of a negative or negative-zero value, the
// rounded digits (a single 0 before the point below 1), the point also when
// there are no decimals, right-justified in w columns.
template <class T>
std::string expected_fixed(T v, int w, int d) {
    char buf[512];
    auto r = std::to_chars(buf, buf + sizeof buf, v < 0 ? -v : v, std::chars_format::fixed, d);
    std::string s(buf, r.ptr);
    if (d == 0) s += '.';
    if (std::signbit(v)) s = "-" + s;
    if (static_cast<int>(s.size()) > w) return std::string(static_cast<size_t>(w), '*');
    return std::string(static_cast<size_t>(w) - s.size(), ' ') + s;
}

template <class T>
std::string formatted(T v, int w, int d) {
    char text[32];
    std::snprintf(text, sizeof text, "(f%d.%d)", w, d);
    RecordTemplate t = parse_template(text);
    const IoItem item = io(v);
    char line[MAX_LINE_LENGTH];
    int32_t n = format_template(t, &item, 1, line);
    return std::string(line, static_cast<size_t>(n));
}

}  // namespace

TEST(Templates, FixedFieldsMatchTheExactConversionOverWideSamples) {
    // Random bit patterns of every magnitude, and decimal-looking values with
    // ties: every F field must round the stored value exactly.
    rc::Rng rng = rc::make_rng(0x9E3779B97F4A7C15ull);
    auto next = [&rng] { return rng.g(); };
    for (int k = 0; k < 200000; ++k) {
        const int d = static_cast<int>(next() % 11);
        uint64_t bits = next();
        float f;
        double g;
        if (k % 3 == 0) {
            uint32_t b32 = static_cast<uint32_t>(bits);
            std::memcpy(&f, &b32, 4);
            std::memcpy(&g, &bits, 8);
            if (!std::isfinite(f) || !std::isfinite(g)) continue;
        } else {
            // n / 10^k values: many exact ties at d decimals
            const double num = static_cast<double>(static_cast<int64_t>(bits % 2000001) - 1000000);
            g = num / std::pow(10.0, static_cast<double>(next() % 8));
            f = static_cast<float>(g);
        }
        ASSERT_EQ(formatted(f, 40, d), expected_fixed(f, 40, d)) << "float " << f << " d " << d;
        ASSERT_EQ(formatted(g, 40, d), expected_fixed(g, 40, d)) << "double " << g << " d " << d;
    }
}

// ---- Reading a template text at compile time --------------------------------

namespace {

// The value fields and literals that parse_template finds, in the form of
// the compile-time readers: column, width, decimals, literal text.
struct ParsedPlaces {
    std::vector<TemplateField> fields;
    std::vector<TemplateField> literals;  // desc 'L', d unused
    std::vector<std::string> literal_texts;
};

ParsedPlaces parsed_places(std::string_view text) {
    const RecordTemplate t = parse_template(text);
    ParsedPlaces p;
    int32_t column = 0;
    for (int32_t k = 0; k < t.entry_count; ++k) {
        const TemplateEntry& e = t.entries[k];
        if (e.desc == 'L') {
            p.literals.push_back({'L', e.w, 0, column});
            p.literal_texts.emplace_back(t.literals + e.lit_at, static_cast<size_t>(e.w));
        } else {
            p.fields.push_back({e.desc, e.w, e.d, column});
        }
        column += e.w;
    }
    return p;
}

}  // namespace

// template_field, slice_columns, literal_count and template_literal read the
// same fields and literals, at the same columns, as parse_template.
TEST(Templates, CompileTimeReadingMatchesTheParser) {
    const std::vector<std::string> texts = {
        std::string(PAIR_TEMPLATE),
        std::string(AFTERSHOCK_TEMPLATE),
        std::string(SELECTION_TEMPLATE),
        "(i1)",
        "(3I2,\"ab\",a1,F5.0,1f3.2)",
        "(\"x\",2f8.3,\"\",i4,\"),\",a3)",
        "(010i01,\"0123456789abcdef\",f019.018)",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const ParsedPlaces p = parsed_places(text);
        const int32_t n = static_cast<int32_t>(p.fields.size());
        for (int32_t k = 1; k <= n; ++k) {
            const TemplateField want = p.fields[static_cast<size_t>(k - 1)];
            const TemplateField got = template_field(text, k);
            EXPECT_EQ(std::string(1, got.desc) + " " + std::to_string(got.w) + "." + std::to_string(got.d) + " at " +
                          std::to_string(got.column),
                      std::string(1, want.desc) + " " + std::to_string(want.w) + "." + std::to_string(want.d) + " at " +
                          std::to_string(want.column))
                << "value field " << k;
            for (int32_t count = 1; k + count - 1 <= n; ++count) {
                const TemplateField last = p.fields[static_cast<size_t>(k + count - 2)];
                EXPECT_EQ(slice_columns(text, k, count), last.column + last.w - want.column) << k << " " << count;
            }
        }
        ASSERT_EQ(literal_count(text), static_cast<int32_t>(p.literals.size()));
        for (int32_t k = 1; k <= literal_count(text); ++k) {
            const TemplateLiteral got = template_literal(text, k);
            EXPECT_EQ(got.column, p.literals[static_cast<size_t>(k - 1)].column) << "literal " << k;
            EXPECT_EQ(std::string(got.c, static_cast<size_t>(got.w)), p.literal_texts[static_cast<size_t>(k - 1)]);
        }
    }
}

// Asking at run time for an entry a template does not have stops the program.
TEST(TemplatesDeathTest, CompileTimeReadersRefuseMissingEntries) {
    EXPECT_DEATH(template_field(PAIR_TEMPLATE, 17), "has no value field 17");
    EXPECT_DEATH(template_field("(i4)", 0), "has no value field 0");
    EXPECT_DEATH(template_literal(AFTERSHOCK_TEMPLATE, 3), "has no literal");
    EXPECT_DEATH(template_literal("(\"0123456789abcdefg\")", 1), "has no literal");
}

// ---- Formatters made for one field -----------------------------------------
//
// lay_field lays a field out with a formatter the compiler makes for its
// width and decimals; for every value it must give the characters of
// format_template, the general formatter. Every one of the 2^32 floats for
// each field would take the general formatter billions of conversions,
// minutes per field, so each field is held to it instead over: a stride
// through all 2^32 bit patterns, both ends of every binade, every tie that
// a float of the field's range can hold and the floats beside it, the floats
// nearest the other ties, the floats around every change of digit count and
// around the width, and the special values. A 64-bit field likewise over
// samples of each kind.

namespace {

// The F fields of the records (a 32-bit float in F8.3, F7.1, F8.1 and
// F11.6, a 64-bit float in F16.8), with fields that take the formatters'
// other ways: no room for a sign or a leading zero, no decimals, the widest
// field, more decimals than a double holds exactly, a 64-bit float too
// narrow for the split into whole part and decimals.
constexpr std::string_view FLOAT_FIELDS[] = {"(f8.3)", "(f7.1)", "(f8.1)",  "(f11.6)", "(f10.3)",  "(f2.1)",  "(f3.1)",
                                             "(f3.0)", "(f4.2)", "(f19.0)", "(f19.4)", "(f16.13)", "(f12.11)"};
constexpr size_t RECORD_FLOAT_FIELDS = 4;  // the first four: every tie, and a finer stride
constexpr std::string_view DOUBLE_FIELDS[] = {"(f16.8)", "(f10.3)", "(f9.1)",  "(f6.2)", "(f3.1)",
                                              "(f2.1)",  "(f19.0)", "(f19.9)", "(f12.8)"};

template <size_t K>
void lay_float(char* out, float v) {
    lay_field<template_field(FLOAT_FIELDS[K], 1)>(out, v);
}
template <size_t K>
void lay_double(char* out, double v) {
    lay_field<template_field(DOUBLE_FIELDS[K], 1)>(out, v);
}
template <size_t... K>
constexpr std::array<void (*)(char*, float), sizeof...(K)> float_lays(std::index_sequence<K...>) {
    return {lay_float<K>...};
}
template <size_t... K>
constexpr std::array<void (*)(char*, double), sizeof...(K)> double_lays(std::index_sequence<K...>) {
    return {lay_double<K>...};
}
constexpr auto FLOAT_LAYS = float_lays(std::make_index_sequence<std::size(FLOAT_FIELDS)>{});
constexpr auto DOUBLE_LAYS = double_lays(std::make_index_sequence<std::size(DOUBLE_FIELDS)>{});

std::string shown(float v) {
    char s[64];
    std::snprintf(s, sizeof s, "%a (bits %08x)", static_cast<double>(v), std::bit_cast<uint32_t>(v));
    return s;
}
std::string shown(double v) {
    char s[64];
    std::snprintf(s, sizeof s, "%a (bits %016llx)", v, static_cast<unsigned long long>(std::bit_cast<uint64_t>(v)));
    return s;
}
std::string shown(int32_t v) { return std::to_string(v); }

// A made formatter held to format_template one value at a time.
template <class T>
struct Held {
    RecordTemplate t;                   // the field as a one-field template
    void (*lay)(char*, T);              // the formatter made for it
    int64_t values = 0;                 // values compared
    std::vector<std::string> mismatch;  // the first few that differ
};

template <class T>
void hold(Held<T>& h, T v) {
    char want[MAX_LINE_LENGTH], got[MAX_LINE_LENGTH];
    const IoItem item = io(v);
    format_template(h.t, &item, 1, want);
    h.lay(got, v);
    ++h.values;
    const size_t w = static_cast<size_t>(h.t.length);
    if (std::memcmp(want, got, w) != 0 && h.mismatch.size() < 8) {
        h.mismatch.push_back(shown(v) + ": \"" + std::string(got, w) + "\", not \"" + std::string(want, w) + "\"");
    }
}

// v and the `around` floats on either side of it, with either sign.
template <class T>
void hold_around(Held<T>& h, T v, int around) {
    for (T s : {v, -v}) {
        T up = s, down = s;
        hold(h, s);
        for (int k = 0; k < around; ++k) {
            up = std::nextafter(up, std::numeric_limits<T>::infinity());
            down = std::nextafter(down, -std::numeric_limits<T>::infinity());
            hold(h, up);
            hold(h, down);
        }
    }
}

template <class T>
void hold_edge_values(Held<T>& h) {
    using lim = std::numeric_limits<T>;
    const T quiet = lim::quiet_NaN(), signalling = lim::signaling_NaN();
    for (T v : {T(0), lim::infinity(), quiet, signalling, lim::denorm_min(), lim::min(), lim::max()}) {
        hold(h, v);
        hold(h, std::copysign(v, T(-1)));
    }
    using Bits = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
    const Bits top = std::bit_cast<Bits>(lim::infinity());
    for (Bits payload : {Bits{1}, Bits{2}, top >> 1}) hold(h, std::bit_cast<T>(static_cast<Bits>(top | payload)));
}

// Fields as (w, d) read back from their template.
struct Wd {
    int32_t w, d;
};
Wd wd_of(const RecordTemplate& t) { return {t.entries[0].w, t.entries[0].d}; }

double pow10_of(int32_t k) { return std::pow(10.0, k); }

// Every float value that FLOAT_FIELDS[k] is held to.
void hold_float_field(Held<float>& h, size_t k, rc::Rng& rng) {
    const Wd f = wd_of(h.t);
    const bool record = k < RECORD_FLOAT_FIELDS;
    // A stride through every bit pattern, from a random start.
    const uint64_t stride = record ? 1021 : 65521;
    for (uint64_t bits = rng.g() % stride; bits <= UINT32_MAX; bits += stride) {
        hold(h, std::bit_cast<float>(static_cast<uint32_t>(bits)));
    }
    // Both ends and a few inside of every binade, either sign.
    for (uint32_t sign : {0u, 1u}) {
        for (uint32_t e = 0; e <= 255; ++e) {
            for (uint32_t m : {0u, 1u, 2u, 3u, 0x3FFFFFu, 0x400000u, 0x400001u, 0x7FFFFDu, 0x7FFFFEu, 0x7FFFFFu,
                               static_cast<uint32_t>(rng.g() & 0x7FFFFF), static_cast<uint32_t>(rng.g() & 0x7FFFFF)}) {
                hold(h, std::bit_cast<float>((sign << 31) | (e << 23) | m));
            }
        }
    }
    // The ties a float holds exactly: (2j + 1) / 2^(d + 1), for the record
    // fields every one below the width (and below 2^24 / 2^(d + 1), where
    // the floats are whole numbers of halves), for the others a sample.
    const double tie_unit = std::ldexp(1.0, -(f.d + 1));
    const double top = std::min(pow10_of(f.w - 1 - f.d), std::ldexp(1.0, 23 - f.d));
    const uint64_t ties = static_cast<uint64_t>(top / tie_unit / 2);
    const uint64_t tie_step = record ? 1 : std::max<uint64_t>(1, ties / 4000);
    for (uint64_t j = 0; j < ties; j += tie_step) hold_around(h, static_cast<float>((2 * j + 1) * tie_unit), 1);
    // The floats nearest the ties no float holds: (n + 1/2) / 10^d, every n
    // up to 2^16 and a sample of the rest up to the width.
    const double scale = pow10_of(f.d);
    const uint64_t most = static_cast<uint64_t>(pow10_of(f.w - 1));
    for (uint64_t n = 0; n < std::min<uint64_t>(most, 1 << 16); ++n) {
        hold_around(h, static_cast<float>((static_cast<double>(n) + 0.5) / scale), 1);
    }
    for (int s = 0; s < (record ? 200000 : 20000); ++s) {
        const uint64_t n = rng.g() % most;
        hold_around(h, static_cast<float>((static_cast<double>(n) + 0.5) / scale), 1);
    }
    // Around every change of digit count, the width, and the values below
    // which a field rounds to zero: 10^j and 10^j less half a last decimal.
    for (int32_t j = -f.d - 1; j <= f.w; ++j) {
        hold_around(h, static_cast<float>(pow10_of(j)), 8);
        hold_around(h, static_cast<float>(pow10_of(j) - 0.5 / scale), 8);
    }
    hold_edge_values(h);
}

// Every double value that DOUBLE_FIELDS[k] is held to.
void hold_double_field(Held<double>& h, rc::Rng& rng) {
    const Wd f = wd_of(h.t);
    const double scale = pow10_of(f.d);
    const uint64_t most = static_cast<uint64_t>(pow10_of(f.w - 1));
    const double width = pow10_of(f.w - 1 - f.d);
    auto below_width = [&] { return rc::uniform(rng) * width; };
    // Random bit patterns of every magnitude.
    for (int s = 0; s < 300000; ++s) hold(h, std::bit_cast<double>(rng.g()));
    // Both ends and a few inside of every binade, either sign.
    for (uint64_t sign : {uint64_t{0}, uint64_t{1}}) {
        for (uint64_t e = 0; e <= 2047; ++e) {
            const uint64_t full = (uint64_t{1} << 52) - 1;
            for (uint64_t m : {uint64_t{0}, uint64_t{1}, full >> 1, (full >> 1) + 1, full - 1, full, rng.g() & full}) {
                hold(h, std::bit_cast<double>((sign << 63) | (e << 52) | m));
            }
        }
    }
    // Values below the width, uniform and of every magnitude, and the days
    // of catalog events: a day count and a time of day in hundredths of a
    // second.
    for (int s = 0; s < 200000; ++s) {
        hold(h, below_width());
        hold(h, -rc::log_uniform(rng, 1e-12, width));
        const double day = static_cast<double>(rc::between(rng, 0, 60000));
        hold(h, day + static_cast<double>(rc::between(rng, 0, 8639999)) / 8640000.0);
    }
    // Ties a double holds, (2j + 1) / 2^(d + 1), and the doubles nearest the
    // others, (n + 1/2) / 10^d, with their neighbours: n at random, and n
    // whose last 4 or 8 digits are nines, where rounding up carries into the
    // digits before.
    const double tie_unit = std::ldexp(1.0, -(f.d + 1));
    for (int s = 0; s < 100000; ++s) {
        const double j = std::floor(below_width() / tie_unit / 2);
        hold_around(h, (2 * j + 1) * tie_unit, 1);
        const uint64_t n = rng.g() % most;
        hold_around(h, (static_cast<double>(n) + 0.5) / scale, 2);
        for (uint64_t nines : {uint64_t{9999}, uint64_t{99999999}}) {
            const uint64_t m = n - n % (nines + 1) + nines;
            if (m < most) hold_around(h, (static_cast<double>(m) + 0.5) / scale, 2);
        }
    }
    // Around every change of digit count, the width, the values below which
    // a field rounds to zero, and the powers of two where the formatter
    // changes its way.
    for (int32_t j = -f.d - 1; j <= f.w; ++j) {
        hold_around(h, pow10_of(j), 16);
        hold_around(h, pow10_of(j) - 0.5 / scale, 16);
        hold_around(h, pow10_of(j) - 1, 16);
    }
    for (int32_t j = -40; j <= 64; ++j) hold_around(h, std::ldexp(1.0, j), 16);
    hold_edge_values(h);
}

}  // namespace

TEST(Templates, MadeFloatFieldsMatchTheTemplateFormatter) {
    rc::Rng rng = rc::make_rng(0xF10A7F1E1D5ull);
    for (size_t k = 0; k < std::size(FLOAT_FIELDS); ++k) {
        SCOPED_TRACE(FLOAT_FIELDS[k]);
        Held<float> h{parse_template(FLOAT_FIELDS[k]), FLOAT_LAYS[k], 0, {}};
        hold_float_field(h, k, rng);
        EXPECT_EQ(h.mismatch, std::vector<std::string>{}) << h.values << " values compared";
    }
}

TEST(Templates, MadeDoubleFieldsMatchTheTemplateFormatter) {
    rc::Rng rng = rc::make_rng(0xD0B1EF1E1D5ull);
    for (size_t k = 0; k < std::size(DOUBLE_FIELDS); ++k) {
        SCOPED_TRACE(DOUBLE_FIELDS[k]);
        Held<double> h{parse_template(DOUBLE_FIELDS[k]), DOUBLE_LAYS[k], 0, {}};
        hold_double_field(h, rng);
        EXPECT_EQ(h.mismatch, std::vector<std::string>{}) << h.values << " values compared";
    }
}

namespace {

// I fields: the records' I4, and the narrowest and widest.
constexpr std::string_view INT_FIELDS[] = {"(i4)", "(i1)", "(i2)", "(i6)", "(i10)", "(i11)", "(i12)"};

template <size_t K>
void lay_int(char* out, int32_t v) {
    lay_field<template_field(INT_FIELDS[K], 1)>(out, v);
}
template <size_t... K>
constexpr std::array<void (*)(char*, int32_t), sizeof...(K)> int_lays(std::index_sequence<K...>) {
    return {lay_int<K>...};
}
constexpr auto INT_LAYS = int_lays(std::make_index_sequence<std::size(INT_FIELDS)>{});

// A fields with the length of the text they show: the records' A24 of tim
// (24 characters kept), A20 and A30 of nam (30 kept), and texts shorter than
// their field.
struct TextField {
    std::string_view tmpl;
    size_t len;  // characters of the text
};
constexpr TextField TEXT_FIELDS[] = {{"(A24)", 24}, {"(A20)", 30}, {"(A30)", 30},
                                     {"(a5)", 3},   {"(a2)", 1},   {"(a1)", 1}};

template <size_t K>
void lay_text(char* out, const char* s) {
    char text[TEXT_FIELDS[K].len];
    std::memcpy(text, s, sizeof text);
    lay_field<template_field(TEXT_FIELDS[K].tmpl, 1)>(out, text);
}
template <size_t... K>
constexpr std::array<void (*)(char*, const char*), sizeof...(K)> text_lays(std::index_sequence<K...>) {
    return {lay_text<K>...};
}
constexpr auto TEXT_LAYS = text_lays(std::make_index_sequence<std::size(TEXT_FIELDS)>{});

}  // namespace

// Every integer from -20000 to 20000, a stride through all 2^32, the powers
// of ten and their neighbours, and the extremes.
TEST(Templates, MadeIntegerFieldsMatchTheTemplateFormatter) {
    rc::Rng rng = rc::make_rng(0x1A7E6E2ull);
    for (size_t k = 0; k < std::size(INT_FIELDS); ++k) {
        SCOPED_TRACE(INT_FIELDS[k]);
        Held<int32_t> h{parse_template(INT_FIELDS[k]), INT_LAYS[k], 0, {}};
        for (int32_t v = -20000; v <= 20000; ++v) hold(h, v);
        for (uint64_t bits = rng.g() % 65521; bits <= UINT32_MAX; bits += 65521) {
            hold(h, static_cast<int32_t>(static_cast<uint32_t>(bits)));
        }
        for (int64_t p = 1; p <= INT32_MAX; p *= 10) {
            for (int64_t v : {p - 1, p, p + 1}) {
                hold(h, static_cast<int32_t>(v));
                hold(h, static_cast<int32_t>(-v));
            }
        }
        for (int32_t v : {INT32_MIN, INT32_MIN + 1, INT32_MAX - 1, INT32_MAX}) hold(h, v);
        EXPECT_EQ(h.mismatch, std::vector<std::string>{}) << h.values << " values compared";
    }
}

// Texts of any bytes, blanks and NULs among them.
TEST(Templates, MadeTextFieldsMatchTheTemplateFormatter) {
    rc::Rng rng = rc::make_rng(0x7E47ull);
    for (size_t k = 0; k < std::size(TEXT_FIELDS); ++k) {
        SCOPED_TRACE(TEXT_FIELDS[k].tmpl);
        const RecordTemplate t = parse_template(TEXT_FIELDS[k].tmpl);
        for (int s = 0; s < 2000; ++s) {
            std::string text(TEXT_FIELDS[k].len, ' ');
            for (char& c : text) c = s % 2 == 0 ? static_cast<char>(rng.g()) : "ab \0"[rng.g() % 4];
            char want[MAX_LINE_LENGTH], got[MAX_LINE_LENGTH];
            const IoItem item = io(text.data(), static_cast<int32_t>(text.size()));
            format_template(t, &item, 1, want);
            TEXT_LAYS[k](got, text.data());
            ASSERT_EQ(std::string(got, static_cast<size_t>(t.length)),
                      std::string(want, static_cast<size_t>(t.length)));
        }
    }
}

// The formatters held to format_template above are those of every field the
// pair and aftershock records lay out, each with the kind of value it gets.
TEST(Templates, MadeFieldsHeldCoverEveryRecordField) {
    EventCatalog cat;
    add_event(cat, CatalogEvent{make_text("T"), 1.0f, 2.0f, 3.0f, 4.0f, 5.0, make_text("N")});
    const int32_t number = 1;
    const float value = 0.0f;
    IoItem pair[PAIR_VALUES], after[AFTERSHOCK_VALUES];
    pair_values(cat, number, number, 1, 1, value, value, pair);
    aftershock_values(cat, number, 1, 1, after);
    auto held = [](const TemplateField& f, const IoItem& item) {
        auto same = [&](std::string_view tmpl) {
            const TemplateField g = template_field(tmpl, 1);
            return g.desc == f.desc && g.w == f.w && g.d == f.d;
        };
        switch (item.kind) {
        case ItemKind::i32: return std::any_of(std::begin(INT_FIELDS), std::end(INT_FIELDS), same);
        case ItemKind::f32: return std::any_of(std::begin(FLOAT_FIELDS), std::end(FLOAT_FIELDS), same);
        case ItemKind::f64: return std::any_of(std::begin(DOUBLE_FIELDS), std::end(DOUBLE_FIELDS), same);
        case ItemKind::text:
            return std::any_of(std::begin(TEXT_FIELDS), std::end(TEXT_FIELDS), [&](const TextField& t) {
                return same(t.tmpl) && t.len == static_cast<size_t>(item.len);
            });
        }
        return false;
    };
    for (int32_t k = 1; k <= PAIR_VALUES; ++k) EXPECT_TRUE(held(template_field(PAIR_TEMPLATE, k), pair[k - 1])) << k;
    for (int32_t k = 1; k <= AFTERSHOCK_VALUES; ++k) {
        EXPECT_TRUE(held(template_field(AFTERSHOCK_TEMPLATE, k), after[k - 1])) << k;
    }
}
