// event_catalog: reading catalog lines into the event tables.

#include "event_catalog.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "numbers.h"

namespace {

// The fewest bytes a catalog line of `count` values can take: one character
// per value, a blank between values, a line feed.
int64_t shortest_line(int32_t count) { return 2 * static_cast<int64_t>(count); }

// What a byte is to the common line: part of a value, a blank (blank or
// tab) between values, or a byte that gives a free-form read another
// meaning there (a comma or slash ends a value or the statement, an asterisk
// may make a repeat count).
enum : uint8_t { PART = 0, BLANK = 1, OTHER = 2 };

struct ByteKinds {
    uint8_t of[256];
    constexpr ByteKinds() : of{} {
        of[static_cast<uint8_t>(' ')] = BLANK;
        of[static_cast<uint8_t>('\t')] = BLANK;
        of[static_cast<uint8_t>(',')] = OTHER;
        of[static_cast<uint8_t>('/')] = OTHER;
        of[static_cast<uint8_t>('*')] = OTHER;
    }
};
constexpr ByteKinds KINDS;

uint8_t kind(char ch) { return KINDS.of[static_cast<uint8_t>(ch)]; }

// The common line is scanned once, left to right, by a cursor `at` over it.

// The next value of the common line: a run of value bytes after the blanks.
// False when there is none or when a byte of another meaning ends it.
[[gnu::always_inline]] inline bool next_word(std::string_view line, size_t& at, std::string_view& word) {
    const size_t end = line.size();
    while (at < end && kind(line[at]) == BLANK) ++at;
    const size_t start = at;
    // Four bytes a step through the long texts (PART is 0), then byte by byte.
    while (end - at >= 4 && (kind(line[at]) | kind(line[at + 1]) | kind(line[at + 2]) | kind(line[at + 3])) == PART) {
        at += 4;
    }
    while (at < end && kind(line[at]) == PART) ++at;
    if (at < end && kind(line[at]) == OTHER) return false;
    word = line.substr(start, at - start);
    return at > start;
}

// A text value, undelimited: its word (a quotation mark at its start would
// make it a delimited text).
bool next_text(std::string_view line, size_t& at, std::string_view& word) {
    return next_word(line, at, word) && word[0] != '\'' && word[0] != '"';
}

// A real value. A plain decimal ([-]digits[.digits], ended by a blank or the
// line's end) has its digits gathered on the way and is converted at once by
// short_decimal, as parse_real converts it; any other word, and a decimal
// too long for that, is read by parse_real.
template <class T>
[[gnu::always_inline]] inline bool next_real(std::string_view line, size_t& at, T& out) {
    const char* p = line.data() + at;
    const char* const end = line.data() + line.size();
    while (p < end && kind(*p) == BLANK) ++p;
    const char* const start = p;
    const bool neg = p < end && *p == '-';
    if (neg) ++p;
    uint64_t m = 0;
    const char* point = nullptr;  // the point, if any
    const char* first = p;        // the first digit
    for (; p < end; ++p) {
        const uint32_t d = static_cast<uint32_t>(static_cast<uint8_t>(*p)) - '0';
        if (d <= 9) {
            m = m * 10 + d;  // meaningless past 19 digits, where short_decimal refuses
        } else if (*p == '.' && !point) {
            point = p;
        } else {
            break;
        }
    }
    const int32_t digits = static_cast<int32_t>(p - first) - (point ? 1 : 0);
    const int32_t decimals = point ? static_cast<int32_t>(p - point) - 1 : -1;
    if (digits > 0 && (p == end || kind(*p) == BLANK) && short_decimal(m, digits, decimals, neg, out)) {
        at = static_cast<size_t>(p - line.data());
        return true;
    }
    at = static_cast<size_t>(start - line.data());
    std::string_view w;
    return next_word(line, at, w) && parse_real(w, out);
}

// The values of a common line, the texts as the words of the line.
struct CommonLine {
    std::string_view tim, nam;
    float lat, lon, dep, mag;
    double dat;
};

// The common catalog line in one pass: the layout's values, undelimited and
// separated by blanks, on one line, anything after them ignored. False for
// any other line: the general reader then reads it from its start (and
// takes every value of a common line the same way).
bool read_common_line(std::string_view line, CommonLine& c, Layout layout) {
    size_t at = 0;
    return next_text(line, at, c.tim) && next_real(line, at, c.lat) && next_real(line, at, c.lon) &&
           next_real(line, at, c.dep) && next_real(line, at, c.mag) && next_real(line, at, c.dat) &&
           (layout != Layout::labelled || next_text(line, at, c.nam));
}

// A text as a read statement stores it into a character item of `len`
// characters: its first `len` characters, blank-padded.
[[gnu::always_inline]] inline void store_text(char* to, size_t len, std::string_view word) {
    if (word.size() >= len) {  // the whole origin time, most often: a copy of known length
        std::memcpy(to, word.data(), len);
        return;
    }
    const size_t n = std::min(word.size(), len);
    std::memcpy(to, word.data(), n);
    std::memset(to + n, ' ', len - n);
}

// Slot 0 of the tables, which never names an event, once.
void start_tables(EventCatalog& cat) {
    if (!cat.tim.empty()) return;
    ShownTim tim;
    std::memset(tim.c, ' ', sizeof tim.c);
    ShownNam nam;
    std::memset(nam.c, ' ', sizeof nam.c);
    cat.tim.push_back(tim);
    cat.lat.push_back(0);
    cat.lon.push_back(0);
    cat.dep.push_back(0);
    cat.mag.push_back(0);
    cat.dat.push_back(0);
    cat.nam.push_back(nam);
}

// Appends the numbers of one event; its texts are appended by the caller.
inline void add_numbers(EventCatalog& cat, float lat, float lon, float dep, float mag, double dat) {
    cat.lat.push_back(lat);
    cat.lon.push_back(lon);
    cat.dep.push_back(dep);
    cat.mag.push_back(mag);
    cat.dat.push_back(dat);
    ++cat.n;
}

// ---- common lines in bulk, straight from the read buffer ----

// The scan of a block of whole lines: a window of 64 bytes and the word
// stops in it not yet passed. Windows start where the last one ended.
struct Window {
    const char* at;  // first byte of the window
    uint64_t rest;   // word stops of the window not yet passed, bit k for at[k]
};

// The next window holding a stop. The block ends with a line feed, a stop,
// so this ends there at the latest.
[[gnu::noinline]] Window next_window(const char* at) {
    for (;;) {
        at += 64;
        if (const uint64_t stops = word_stops(at)) return {at, stops};
    }
}

// The next stop of the scan, passed.
[[gnu::always_inline]] inline const char* take_stop(Window& w) {
    if (!w.rest) [[unlikely]]
        w = next_window(w.at);
    const char* stop = w.at + static_cast<uint32_t>(std::countr_zero(w.rest));
    w.rest &= w.rest - 1;
    return stop;
}

[[gnu::always_inline]] inline bool blank(char ch) { return ch == ' ' || ch == '\t'; }

// The next word from p, a run of bytes that are no stops: p is moved past
// the blanks before it (each a stop) to its first byte, and `end` is the
// stop after it. False when the blanks end at another stop (no word there).
[[gnu::always_inline]] inline bool scan_word(Window& w, const char*& p, const char*& end) {
    end = take_stop(w);
    while (end == p && blank(*p)) {
        ++p;
        end = take_stop(w);
    }
    return end != p;
}

// A word of a line that is not its last: it must end at a blank.
[[gnu::always_inline]] inline bool scan_inner_word(Window& w, const char*& p, const char*& word, size_t& len) {
    const char* end;
    if (!scan_word(w, p, end) || !blank(*end)) return false;
    word = p;
    len = static_cast<size_t>(end - p);
    p = end + 1;
    return true;
}

// The end of the last value's word: a line feed, a carriage return and a
// line feed, or a blank and anything up to the line feed. Returns the start
// of the next line, or null for any other stop.
[[gnu::always_inline]] inline const char* line_after(Window& w, const char* end) {
    if (*end == '\n') return end + 1;
    if (*end == '\r' && end[1] == '\n') return take_stop(w) + 1;
    if (!blank(*end)) return nullptr;
    const char* stop;
    do stop = take_stop(w);
    while (*stop != '\n');
    return stop + 1;
}

// The words of a line of the block taken as the common line, in layout
// order (tim, lat, lon, dep, mag, dat, nam), in the buffer.
enum : int32_t { TIM = 0, LAT = 1, DAT = 5, NAM = 6 };
struct ScannedLine {
    const char* word[7];  // first byte of each word
    size_t len[7];        // its length in bytes
};

// The words of one line from `line`, each ended as the common line has it;
// returns the start of the next line, or null for a line the scan does not
// take (the values are read afterwards).
[[gnu::always_inline]] inline const char* scan_line(Window& w, const char* line, Layout layout, ScannedLine& c) {
    const char* p = line;
    for (int32_t k = TIM; k < DAT; ++k) {
        if (!scan_inner_word(w, p, c.word[k], c.len[k])) return nullptr;
    }
    const int32_t last = layout == Layout::labelled ? NAM : DAT;
    if (last == NAM && !scan_inner_word(w, p, c.word[DAT], c.len[DAT])) return nullptr;
    const char* end;
    if (!scan_word(w, p, end)) return nullptr;
    c.word[last] = p;
    c.len[last] = static_cast<size_t>(end - p);
    if (last == DAT) {
        c.word[NAM] = line;  // no label: nothing of it shown, but a readable place all the same
        c.len[NAM] = 0;
    }
    return line_after(w, end);
}

// A real value from its word, as next_real converts it: the plain short
// decimal at once, any other word by parse_real.
template <class T>
[[gnu::always_inline]] inline bool word_value(const char* word, size_t len, T& out) {
    return padded_decimal(word, len, out) || parse_real(std::string_view(word, len), out);
}

// The first N characters of the text of `len` characters at p, blank-padded,
// as a read statement stores a text into a longer item and a table keeps
// its first N. At least 32 bytes from p are readable.
template <size_t N>
[[gnu::always_inline]] inline void shown_copy(char (&to)[N], const char* p, size_t len) {
    static_assert(N <= 32);
    if (len >= N) {
        std::memcpy(to, p, N);
        return;
    }
#if QUAKE_SSE2
    // Byte k of the result: p[k] when k < len, else a blank.
    const __m128i lim = _mm_set1_epi8(static_cast<char>(len));
    const __m128i index0 = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i index1 = _mm_setr_epi8(16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
    const __m128i blanks = _mm_set1_epi8(' ');
    const __m128i keep0 = _mm_cmpgt_epi8(lim, index0);
    const __m128i keep1 = _mm_cmpgt_epi8(lim, index1);
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    char both[32];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(both),
                     _mm_or_si128(_mm_and_si128(keep0, v0), _mm_andnot_si128(keep0, blanks)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(both + 16),
                     _mm_or_si128(_mm_and_si128(keep1, v1), _mm_andnot_si128(keep1, blanks)));
    std::memcpy(to, both, N);
#else
    std::memcpy(to, p, len);
    std::memset(to + len, ' ', N - len);
#endif
}

// Lines of a block gathered before they are appended to the tables, each
// table then lengthened once by a copy of them all.
constexpr int32_t STAGED_LINES = 64;

struct StagedLines {
    ShownTim tim[STAGED_LINES];
    float four[STAGED_LINES][4];  // lat, lon (degrees), dep (km), mag of each line, as converted together
    double dat[STAGED_LINES];     // days
    ShownNam nam[STAGED_LINES];
};

template <class T>
void append(std::vector<T>& table, const T* from, int32_t count) {
    table.insert(table.end(), from, from + count);
}

void append_staged(EventCatalog& cat, const StagedLines& st, int32_t count) {
    float column[4][STAGED_LINES];
    for (int32_t k = 0; k < count; ++k) {
        for (int32_t f = 0; f < 4; ++f) column[f][k] = st.four[k][f];
    }
    append(cat.tim, st.tim, count);
    append(cat.lat, column[0], count);
    append(cat.lon, column[1], count);
    append(cat.dep, column[2], count);
    append(cat.mag, column[3], count);
    append(cat.dat, st.dat, count);
    append(cat.nam, st.nam, count);
    cat.n += count;
}

// The values of a scanned line into the staged line k, one at a time.
// False when one is no real value (the line is then the general reader's).
bool stage_scanned(StagedLines& st, int32_t k, const ScannedLine& c) {
    for (int32_t j = 0; j < 4; ++j) {
        if (!word_value(c.word[LAT + j], c.len[LAT + j], st.four[k][j])) return false;
    }
    if (!word_value(c.word[DAT], c.len[DAT], st.dat[k])) return false;
    shown_copy(st.tim[k].c, c.word[TIM], c.len[TIM]);
    shown_copy(st.nam[k].c, c.word[NAM], c.len[NAM]);
    return true;
}

// The usual common line in one go, into the staged line k: one blank after
// each word but the last, the four 32-bit numbers plain decimals of at
// most 8 characters after the sign, read together by four_decimals from
// their tail words, dat a plain decimal for padded_decimal. Returns the
// start of the next line, or null for any other line, which scan_line and
// stage_scanned then take if they can.
template <Layout LAYOUT>
[[gnu::always_inline]] inline const char* stage_usual(Window& w, const char* line, StagedLines& st, int32_t k) {
    const char* p = line;
    const char* e = take_stop(w);
    if (e == p || *e != ' ') return nullptr;
    const char* const tim = p;
    const size_t tim_len = static_cast<size_t>(e - p);
    uint64_t words[4];
    uint32_t neg = 0;
    for (int32_t j = 0; j < 4; ++j) {
        p = e + 1;
        e = take_stop(w);
        if (e == p || *e != ' ') return nullptr;
        const bool minus = *p == '-';
        const size_t n = static_cast<size_t>(e - p) - minus;
        if (n - 1 >= 8) return nullptr;  // no character after the sign, or too many
        words[j] = tail_word(e, n);
        neg |= static_cast<uint32_t>(minus) << j;
    }
    p = e + 1;
    e = take_stop(w);
    if (e == p) return nullptr;
    const char* const dat = p;
    const size_t dat_len = static_cast<size_t>(e - p);
    const char* nam = line;  // no label: nothing of it shown, but a readable place all the same
    size_t nam_len = 0;
    if (LAYOUT == Layout::labelled) {
        if (*e != ' ') return nullptr;
        p = e + 1;
        e = take_stop(w);
        if (e == p) return nullptr;
        nam = p;
        nam_len = static_cast<size_t>(e - p);
    }
    const char* const next = line_after(w, e);
    if (!next || !four_decimals(words, neg, st.four[k]) || !padded_decimal(dat, dat_len, st.dat[k])) return nullptr;
    shown_copy(st.tim[k].c, tim, tim_len);
    shown_copy(st.nam[k].c, nam, nam_len);
    return next;
}

// Appends the common lines at the start of the block [from, to) to the
// tables, at most `most` of them, in groups of STAGED_LINES; a stop signal
// is looked for before each group (a few microseconds of loading), so a
// stop still ends the run between two lines. Returns how many; `at` is
// left at the first line not taken.
template <Layout LAYOUT>
int64_t load_block(EventCatalog& cat, const char* from, const char* to, int64_t most, const char*& at) {
    Window w{from, word_stops(from)};
    StagedLines st;
    const char* line = from;
    int64_t taken = 0;
    while (taken < most && line < to) {
        poll_stop();
        const int32_t group = static_cast<int32_t>(std::min<int64_t>(most - taken, STAGED_LINES));
        int32_t k = 0;
        for (; k < group && line < to; ++k) {
            const Window before = w;
            const char* next = stage_usual<LAYOUT>(w, line, st, k);
            if (!next) [[unlikely]] {
                w = before;
                ScannedLine c;
                next = scan_line(w, line, LAYOUT, c);
                if (!next || !stage_scanned(st, k, c)) break;
            }
            line = next;
        }
        append_staged(cat, st, k);
        taken += k;
        if (k < group) break;
    }
    at = line;
    return taken;
}

// One line by the line road: the common line from the peeked line, any
// other by read_event. True when it was a common line.
bool load_line(EventCatalog& cat, int32_t stream, Layout layout) {
    std::string_view line;
    CommonLine c;
    if (peek_line(stream, line) && read_common_line(line, c, layout)) {
        take_line(stream);
        ShownTim tim;
        store_text(tim.c, TIM_SHOWN, c.tim);
        ShownNam nam;
        store_text(nam.c, NAM_SHOWN, layout == Layout::labelled ? c.nam : std::string_view(""));
        cat.tim.push_back(tim);
        cat.nam.push_back(nam);
        add_numbers(cat, c.lat, c.lon, c.dep, c.mag, c.dat);
        return true;
    }
    // Not a common line (or none left): read_event would only look again.
    CatalogEvent ev{};
    ev.tim = make_text("");
    ev.nam = ev.tim;
    read_event_statement(ev, stream, layout);
    add_event(cat, ev);
    return false;
}

}  // namespace

void read_event(CatalogEvent& ev, int32_t stream, Layout layout) {
    std::string_view line;
    CommonLine c;
    if (peek_line(stream, line) && read_common_line(line, c, layout)) {
        take_line(stream);
        store_text(ev.tim.c, TEXT_LEN, c.tim);
        ev.lat = c.lat;
        ev.lon = c.lon;
        ev.dep = c.dep;
        ev.mag = c.mag;
        ev.dat = c.dat;
        if (layout == Layout::labelled) store_text(ev.nam.c, TEXT_LEN, c.nam);
        return;
    }
    read_event_statement(ev, stream, layout);
}

void read_event_statement(CatalogEvent& ev, int32_t stream, Layout layout) {
    const IoItem items[] = {
        io(ev.tim), io(ev.lat), io(ev.lon), io(ev.dep), io(ev.mag), io(ev.dat), io(ev.nam),
    };
    read_free(stream, items, layout == Layout::labelled ? 7 : 6);
}

void add_event(EventCatalog& cat, const CatalogEvent& ev) {
    start_tables(cat);
    ShownTim tim;
    std::memcpy(tim.c, ev.tim.c, sizeof tim.c);
    ShownNam nam;
    std::memcpy(nam.c, ev.nam.c, sizeof nam.c);
    cat.tim.push_back(tim);
    cat.nam.push_back(nam);
    add_numbers(cat, ev.lat, ev.lon, ev.dep, ev.mag, ev.dat);
}

void advise_large_pages(void* data, size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t LARGE_PAGE = uintptr_t{1} << 21;  // 2 MB
    const uintptr_t from = (reinterpret_cast<uintptr_t>(data) + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(LARGE_PAGE - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);  // advice: no failure to handle
#else
    (void)data;
    (void)bytes;
#endif
}

void reserve_events(EventCatalog& cat, int64_t events) {
    const size_t slots = static_cast<size_t>(events) + 1;  // slot 0 too
    reserve_table(cat.tim, slots);
    reserve_table(cat.lat, slots);
    reserve_table(cat.lon, slots);
    reserve_table(cat.dep, slots);
    reserve_table(cat.mag, slots);
    reserve_table(cat.dat, slots);
    reserve_table(cat.nam, slots);
}

void load_events(EventCatalog& cat, int32_t stream, int32_t n, Layout layout) {
    // The tables are made room for once, for as many lines as the file can
    // hold (its size over the shortest line) when the catalog is a regular
    // file, and never for more than n; a count larger than the file ends with
    // the end-of-file failure at the first missing line, never with a huge
    // allocation made on the word of the count. Otherwise they grow line by line.
    const int64_t bytes = n > 0 ? stream_file_size(stream) : -1;
    if (bytes >= 0) {
        reserve_events(cat, std::min<int64_t>(n, bytes / shortest_line(layout == Layout::labelled ? 7 : 6) + 1));
    }
    // The whole lines in the buffer go straight to the tables, each cut to
    // the characters shown; the line after them, which the block did not
    // take, by the line road, and so on to line n. After a line of another
    // form the line road goes on until it meets a common line again, so that
    // a catalog of other forms costs no failed bulk scan per line.
    if (n <= 0) return;
    start_tables(cat);
    int64_t left = n;
    bool common = true;  // the line road's last line was a common line
    while (left > 0) {
        const char* from;
        const char* to;
        if (common && buffered_lines(stream, from, to)) {
            const char* at;
            const int64_t k = layout == Layout::labelled ? load_block<Layout::labelled>(cat, from, to, left, at)
                                                         : load_block<Layout::plain>(cat, from, to, left, at);
            take_lines(stream, k, at);
            left -= k;
            if (left == 0) break;
        }
        common = load_line(cat, stream, layout);
        --left;
    }
}

uint64_t word_stops_portable(const char* p) {
    constexpr uint64_t LOW7 = 0x7F7F7F7F7F7F7F7F;
    constexpr uint64_t HIGH = 0x8080808080808080;
    uint64_t bits = 0;
    for (int32_t k = 0; k < 8; ++k) {
        const uint64_t x = load_chars8(p + 8 * k);
        // The high bit of each byte below 0x2D (its low seven bits plus 0x53
        // stay below 0x80, and its own high bit is clear), and of each byte
        // equal to the slash (zero after the exclusive or), exactly: no sum
        // carries from one byte into the next.
        const uint64_t below = ~(((x & LOW7) + 0x5353535353535353) | x) & HIGH;
        const uint64_t y = x ^ 0x2F2F2F2F2F2F2F2F;
        const uint64_t slash = ~(((y & LOW7) + LOW7) | y) & HIGH;
        // One bit per byte, gathered into the top byte by one multiplication:
        // byte j's bit lands on bit 56 + j and nowhere else.
        bits |= ((((below | slash) >> 7) * 0x0102040810204080) >> 56) << (8 * k);
    }
    return bits;
}

uint64_t word_stops(const char* p) {
#if QUAKE_SSE2
    const __m128i top = _mm_set1_epi8(0x2C);
    const __m128i slash = _mm_set1_epi8('/');
    uint64_t bits = 0;
    for (int32_t k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        // Unsigned v <= 0x2C: the smaller of v and 0x2C is v.
        const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(v, top), v), _mm_cmpeq_epi8(v, slash));
        bits |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(hit))) << (16 * k);
    }
    return bits;
#else
    return word_stops_portable(p);
#endif
}
