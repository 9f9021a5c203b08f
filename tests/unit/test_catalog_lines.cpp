// Catalog lines read in one pass (the common line) and by the general
// free-form reader must give the same events bit for bit, or the same
// failure: a table of the forms that take either road, then random lines
// built from the pieces a catalog line can hold. The same for whole
// catalogs loaded in bulk from the read buffer (load_events), also with
// lines across the edge of the buffer and from a pipe.

#include <gtest/gtest.h>

#include <unistd.h>

#include <sys/stat.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "event_catalog.h"
#include "harness.h"
#include "random_catalog.h"
#include "support/catalog_load.h"
#include "text_io.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
    std::vector<CatalogEvent> events;  // the events read before any failure
    std::string failure;               // the diagnostic, or "" after a complete read
};

CatalogEvent blank_event() {
    CatalogEvent ev{};
    ev.tim = make_text("");
    ev.nam = ev.tim;
    return ev;
}

// Reads `count` events of `layout` from `file`, through read_event or
// through read_free alone.
Outcome read_all(const fs::path& file, int32_t count, Layout layout, bool general) {
    reset_streams();
    set_fatal_hook(throw_fatal);
    Outcome out;
    try {
        connect_stream(STDIN_STREAM, file.string());
        for (int32_t k = 0; k < count; ++k) {
            CatalogEvent ev = blank_event();
            if (general) {
                read_event_statement(ev, STDIN_STREAM, layout);
            } else {
                read_event(ev, STDIN_STREAM, layout);
            }
            out.events.push_back(ev);
        }
        close_all_streams();
    } catch (const Fatal&) {
        out.failure = std::string(last_diagnostic());
    }
    reset_streams();
    return out;
}

std::string describe(const CatalogEvent& e) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "[%.50s] %08x %08x %08x %08x %016llx [%.50s]", e.tim.c,
                  std::bit_cast<uint32_t>(e.lat), std::bit_cast<uint32_t>(e.lon), std::bit_cast<uint32_t>(e.dep),
                  std::bit_cast<uint32_t>(e.mag), static_cast<unsigned long long>(std::bit_cast<uint64_t>(e.dat)),
                  e.nam.c);
    return buf;
}

std::string describe(const Outcome& o) {
    std::string s;
    for (const CatalogEvent& e : o.events) s += describe(e) + "\n";
    return s + "failure: " + o.failure;
}

struct Scratch {
    fs::path dir;
    Scratch() {
        char tmpl[] = "/tmp/catalog_lines_XXXXXX";
        dir = mkdtemp(tmpl);
    }
    ~Scratch() { fs::remove_all(dir); }
};

// Both roads over `text`, compared.
void same_both_ways(const Scratch& s, const std::string& text, int32_t count, Layout layout) {
    const fs::path file = s.dir / "catalog";
    std::ofstream(file, std::ios::binary) << text;
    const Outcome fast = read_all(file, count, layout, false);
    const Outcome general = read_all(file, count, layout, true);
    EXPECT_EQ(describe(fast), describe(general)) << "lines:\n" << text;
}

const char* const LINES[] = {
    "2011-03-11T05:46:24.12Z 38.297 142.373 29.0 9.1 40611.24055694 usp000hvnu\n",  // the common line
    "A 1 2 3 4 5 x\nB -1 -2.5 .5 5. 7e1 y\n",                                       // short and odd numbers
    "A +1 1e3 1d3 1.5+3 1.5-3 x\n",                                                 // forms the general reader rewrites
    "A NaN inf -Infinity nan 5 x\n",                                                // not numbers, infinities
    "A\t1\t2\t3\t4\t5\tx\n",                                                        // tabs
    "A 1 2 3 4 5 x\r\nB 1 2 3 4 5 y\r\n",                                           // carriage returns
    "A 1 2 3 4 5 x\r\r\nB 1 2 3 4 5 y\rz\n",                                        // ...not before a line feed
    "  A 1 2 3 4 5 x trailing 'values, / *\n",                                      // leading blanks, anything after
    "'quoted time' 1 2 3 4 5 x\n",                                                  // a delimited text
    "A 1 2 3 4 5 \"Off Sanriku\"\n",                                                // a delimited label
    "A 1 2 3 4 5 O'Higgins\n",                                                      // a quote inside a word
    "A,1,2,3,4,5,x\n",                                                              // commas
    "A 1 2 3 4 5,,\n",                                                              // null values
    "A 1 2 3 4 5 /\n",                                                              // a slash ends the statement
    "A 1 2 3 4 5/x\n",                                                              // a slash right after a value
    "A 2*1.5 3 4 x\n",                                                              // a repeat count
    "A 1 2 3 4 5 3*\n",                                                             // a repeat of nulls
    "A 1 2 3\n4 5 x\n",                                                             // a statement over two lines
    "\n\nA 1 2 3 4 5 x\n",                                                          // blank lines first
    "A 1 2 3 4 5\n",                                                                // the label missing: end of file
    "A 1 2 3 4 five x\n",                                                           // a bad value
    "A 1 2 3 4 5 x",                                                                // no line feed at the end
    "a-time-text-longer-than-fifty-characters-for-the-time-field 1 2 3 4 5 "
    "a-label-longer-than-fifty-characters-for-the-label-field\n",  // texts cut to 50
    "A 1 2 3 4 123456789012345678901234567890 x\n",                // more digits than a short decimal
    "A 1 2 3 4 40611.240556940000000001 x\n",
};

TEST(CatalogLines, TableOfForms) {
    Scratch s;
    for (const char* text : LINES) {
        same_both_ways(s, text, 2, Layout::labelled);
        same_both_ways(s, text, 1, Layout::labelled);
        same_both_ways(s, text, 2, Layout::plain);
    }
}

// A random piece of a catalog line.
std::string piece(rc::Rng& r) {
    switch (rc::between(r, 0, 12)) {
    case 0: return std::to_string(rc::between(r, -200, 200));
    case 1: {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*f", static_cast<int>(rc::between(r, 0, 9)), rc::uniform(r, -400.0, 50000.0));
        return buf;
    }
    case 2: return rc::pick(r, {"NaN", "-inf", "1e5", "1.5d2", "2.5+1", "+3", ".5", "5.", "-.25", "1e-50", "3.4e39"});
    case 3: return rc::pick(r, {",", ", ", " ,", ",,", "/", "*", "2*", "3*4.5", "''", "\"\""});
    case 4: return rc::pick(r, {"'a b'", "\"c, d\"", "'e/f'", "O'Neil", "x\"y", "'unclosed"});
    case 5: return rc::pick(r, {"\t", "  ", "\r", "\n"});
    case 6:
        return std::string(static_cast<size_t>(rc::between(r, 1, 60)), static_cast<char>('a' + rc::between(r, 0, 25)));
    case 7: return rc::time_text(rc::uniform(r, 20000.0, 45000.0), static_cast<int32_t>(rc::between(r, 1, 999)));
    default: {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.8f", rc::uniform(r, 20000.0, 45000.0));
        return buf;
    }
    }
}

// A number in one of the forms a catalog writes, now and then another piece.
std::string number(rc::Rng& r) {
    if (rc::chance(r, 0.05)) return piece(r);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", static_cast<int>(rc::between(r, 0, 9)), rc::uniform(r, -400.0, 50000.0));
    return buf;
}

// Lines most of which are common ones, the rest any mixture of pieces.
std::string random_lines(rc::Rng& r, int32_t lines) {
    std::string text;
    for (int32_t k = 0; k < lines; ++k) {
        const bool common = rc::chance(r, 0.5);
        const int32_t values = static_cast<int32_t>(rc::between(r, common ? 6 : 1, common ? 9 : 10));
        for (int32_t v = 0; v < values; ++v) {
            if (v > 0) text += rc::chance(r, 0.9) ? " " : rc::pick(r, {"\t", "  ", " \t "});
            if (!common) {
                text += piece(r);
            } else if (v == 0 || v == 6) {
                text += rc::time_text(rc::uniform(r, 20000.0, 45000.0), v);
            } else {
                text += number(r);
            }
        }
        if (rc::chance(r, 0.05)) text += "\r";
        if (k + 1 < lines || rc::chance(r, 0.9)) text += "\n";
    }
    return text;
}

// Calls check(text, count, layout) for `rounds` random texts of up to
// `most` lines, a count up to one past their lines and a layout, until a
// check fails.
template <class Check>
void over_random_lines(uint64_t seed, int32_t rounds, int32_t most, Check check) {
    rc::Rng r = rc::make_rng(seed);
    for (int32_t k = 0; k < rounds && !::testing::Test::HasFailure(); ++k) {
        const int32_t lines = static_cast<int32_t>(rc::between(r, 1, most));
        const std::string text = random_lines(r, lines);
        const Layout layout = rc::chance(r, 0.8) ? Layout::labelled : Layout::plain;
        check(text, static_cast<int32_t>(rc::between(r, 1, lines + 1)), layout);
    }
}

TEST(CatalogLines, RandomLinesReadTheSameEitherWay) {
    Scratch s;
    over_random_lines(2026, 1200, 4, [&](const std::string& text, int32_t count, Layout layout) {
        same_both_ways(s, text, count, layout);
    });
}

// ---- whole catalogs loaded in bulk ----

// The tables of a catalog as text: each event's shown texts and the bits of
// its numbers, then the diagnostic of a failure.
std::string describe(const EventCatalog& cat, const std::string& failure) {
    std::string out = "events: " + std::to_string(cat.n) + "\n";
    for (int32_t i = 1; i <= cat.n && i < static_cast<int32_t>(cat.tim.size()); ++i) {
        char buf[256];
        std::snprintf(buf, sizeof buf, "[%.24s] %08x %08x %08x %08x %016llx [%.30s]\n", cat.tim[i].c,
                      std::bit_cast<uint32_t>(cat.lat[i]), std::bit_cast<uint32_t>(cat.lon[i]),
                      std::bit_cast<uint32_t>(cat.dep[i]), std::bit_cast<uint32_t>(cat.mag[i]),
                      static_cast<unsigned long long>(std::bit_cast<uint64_t>(cat.dat[i])), cat.nam[i].c);
        out += buf;
    }
    return out + "failure: " + failure;
}

// Loads `count` events of `layout` from `file` (a regular file or a named
// pipe): by load_events, or by the general reader alone, one statement per
// event into a fresh event, as a line the bulk scan does not take is read.
std::string load_all(const fs::path& file, int32_t count, Layout layout, bool general) {
    const LoadedCatalog loaded = load_catalog(file.string(), count, layout, general);
    return describe(loaded.cat, loaded.failure);
}

// Both roads over a whole catalog, compared.
void same_loaded(const Scratch& s, const std::string& text, int32_t count, Layout layout) {
    const fs::path file = s.dir / "catalog";
    std::ofstream(file, std::ios::binary) << text;
    const std::string bulk = load_all(file, count, layout, false);
    const std::string general = load_all(file, count, layout, true);
    EXPECT_EQ(bulk, general) << "lines:\n" << text.substr(0, 2000);
}

TEST(CatalogLines, LoadedAsTheGeneralReaderReadsThem) {
    Scratch s;
    for (const char* text : LINES) {
        for (const Layout layout : {Layout::labelled, Layout::plain}) {
            for (int32_t count : {1, 2, 3}) same_loaded(s, text, count, layout);
        }
    }
    // Forms in the middle of common lines, so that a bulk scan meets them
    // after lines it took; a count past the end of the catalog.
    const std::string common = LINES[0];
    for (const char* text : LINES) {
        const std::string catalog = common + common + text + common;
        for (const Layout layout : {Layout::labelled, Layout::plain}) {
            for (int32_t count : {3, 4, 5, 9}) same_loaded(s, catalog, count, layout);
        }
    }
    over_random_lines(2027, 1500, 12, [&](const std::string& text, int32_t count, Layout layout) {
        same_loaded(s, text, count, layout);
    });
}

// A catalog of common lines long enough to fill the read buffer more than
// once, with one chosen line (`line`) lying across the buffer's end at every
// offset, so that the bulk scan meets the end of its block, the line road
// takes the line that runs over it, and the scan starts again after it.
TEST(CatalogLines, LinesAcrossTheEndOfTheReadBuffer) {
    Scratch s;
    rc::Rng r = rc::make_rng(2028);
    const std::string fillers[] = {
        "1970-01-01T01:44:42.985Z -6.568 105.485 7.4 3.4 25567.07271973 ev1\n",
        "2011-03-11T05:46:24.120Z 38.297 142.373 29.0 9.1 40611.24055694 usp000hvnu\n",
        "1904-04-04T10:02:34.560Z 41.802 23.108 15 6.84 1554.41845556 iscgem610326271\r\n",
    };
    const std::string chosen[] = {
        "2004-12-26T00:58:53.450Z 3.295 95.982 30.0 9.1 38345.04089641 official20041226005853450_30\n",
        "A 1 2 3 4 5 x\n",
        "A 1 2 3 4 5 x\r\n",
        "A,1,2,3,4,5,x\n",
        "A 1 2 3\n4 5 x\n",
    };
    for (const std::string& line : chosen) {
        for (size_t offset = 0; offset <= line.size(); ++offset) {
            std::string text;
            int32_t lines = 0;
            while (text.size() + 200 < READ_CHUNK - offset) {
                text += fillers[rc::between(r, 0, 2)];
                ++lines;
            }
            // A common line of its own length up to the chosen offset from
            // the buffer's end (120 to 200 bytes).
            text += "T 1 2 3 4 5 " + std::string(READ_CHUNK - offset - text.size() - 13, 'z') + "\n";
            text += line;
            lines += 2;
            for (int32_t k = 0; k < 40; ++k) text += fillers[k % 3];
            lines += 40;
            same_loaded(s, text, lines, Layout::labelled);
            same_loaded(s, text, lines + 1, Layout::labelled);  // one past the end: the end-of-file failure
            if (HasFailure()) return;
        }
    }
}

// A last line without a line feed after a full buffer, read with a whole
// line before it: the bytes of the buffer after it are those of the first
// read, which would make it another line if they were taken for part of it
// (the lines of both reads are 16 bytes long, so "yz" and a line feed
// follow the "x").
TEST(CatalogLines, LastLineAfterAFullBuffer) {
    Scratch s;
    const std::string first = "A 1 2 3 4 5 xyz\n";
    std::string text = first;
    int32_t lines = 1;
    while (text.size() + 200 < READ_CHUNK) {
        text += first;
        ++lines;
    }
    text += "T 1 2 3 4 5 " + std::string(READ_CHUNK - text.size() - 13, 'z') + "\n";
    ++lines;
    text += "B 1 2 3 4 5 xyz\n";
    ++lines;
    for (const char* last : {"A 1 2 3 4 5 x", "A 1 2 3 4 5 x\r", "A 1 2 3 4 5 x ", "A 1 2 3 4"}) {
        same_loaded(s, text + last, lines + 1, Layout::labelled);
        same_loaded(s, text + last, lines + 1, Layout::plain);
    }
}

// A catalog read from a named pipe, written in pieces of every size: the
// reads hand over lines cut anywhere. Common lines, now and then another
// form that reads as well.
TEST(CatalogLines, LoadedFromAPipe) {
    Scratch s;
    rc::Rng r = rc::make_rng(2029);
    std::string text;
    const int32_t lines = 3000;
    for (int32_t k = 0; k < lines; ++k) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "%s %.3f %.3f %.1f %.1f %.8f ev%d\n",
                      rc::time_text(rc::uniform(r, 20000.0, 45000.0), k).c_str(), rc::uniform(r, -90.0, 90.0),
                      rc::uniform(r, -180.0, 180.0), rc::uniform(r, 0.0, 700.0), rc::uniform(r, 0.0, 9.5),
                      rc::uniform(r, 20000.0, 45000.0), k);
        text += k % 97 == 5 ? "A,1,2,3,4,5,x\n" : k % 89 == 7 ? "A 1 2 3\n4 5 x\n" : buf;
    }
    fs::create_directory(s.dir / "file");
    fs::create_directory(s.dir / "pipe");
    const fs::path file = s.dir / "file" / "catalog";
    const fs::path pipe = s.dir / "pipe" / "catalog";
    std::ofstream(file, std::ios::binary) << text;
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    for (const int32_t count : {lines, lines + 1}) {
        std::string general = load_all(file, count, Layout::labelled, true);
        const size_t at = general.find("/file/");
        if (at != std::string::npos) general.replace(at, 6, "/pipe/");
        std::thread writer([&] {
            std::ofstream out(pipe, std::ios::binary);
            rc::Rng w = rc::make_rng(2030);
            for (size_t from = 0; from < text.size();) {
                const size_t piece = std::min(static_cast<size_t>(rc::between(w, 1, 300)), text.size() - from);
                out.write(text.data() + from, static_cast<std::streamsize>(piece));
                out.flush();
                from += piece;
            }
        });
        const std::string bulk = load_all(pipe, count, Layout::labelled, false);
        writer.join();
        EXPECT_EQ(bulk, general);
    }
}

// The stops of a window of 64 bytes, by the machine's fastest form and by
// the portable one: every byte value at every place, among random bytes.
TEST(CatalogLines, WordStopsEitherWay) {
    rc::Rng r = rc::make_rng(2031);
    char window[64];
    for (int32_t at = 0; at < 64; ++at) {
        for (int32_t byte = 0; byte < 256; ++byte) {
            for (char& c : window) c = static_cast<char>(r.g());
            window[at] = static_cast<char>(byte);
            uint64_t want = 0;
            for (int32_t k = 0; k < 64; ++k) {
                const uint8_t b = static_cast<uint8_t>(window[k]);
                if (b <= 0x2C || b == '/') want |= uint64_t{1} << k;
            }
            ASSERT_EQ(word_stops(window), want) << "byte " << byte << " at " << at;
            ASSERT_EQ(word_stops_portable(window), want) << "byte " << byte << " at " << at;
        }
    }
}

}  // namespace
