// records: the values of each record, and laying records out field by field
// from their templates' texts, with the event blocks kept per event.

#include "records.h"

#include <cstring>
#include <string_view>
#include <utility>

#include "templates.h"

namespace {

// Where each value of pair_values stands (1-based value fields of PAIR_TEMPLATE).
constexpr int32_t PAIR_GROUP = 1;
constexpr int32_t PAIR_COUNT = 2;
constexpr int32_t PAIR_EVENT_A = 3;  // tim, lon, lat, dep, mag of event a
constexpr int32_t PAIR_EVENT_B = 8;  // the same of event b
constexpr int32_t PAIR_EVENT_VALUES = 5;
constexpr int32_t PAIR_DISTANCE = 13;
constexpr int32_t PAIR_DT = 14;
constexpr int32_t PAIR_DAY = 15;   // dat(a)
constexpr int32_t PAIR_NAME = 16;  // nam(a)

// And of aftershock_values (AFTERSHOCK_TEMPLATE).
constexpr int32_t AFTER_NUMBER = 1;
constexpr int32_t AFTER_EVENT_I = 2;  // tim, lat, lon, dep, mag, dat of event i
constexpr int32_t AFTER_NAME = 8;     // nam(i)
constexpr int32_t AFTER_EVENT_BEST = 9;
constexpr int32_t AFTER_EVENT_VALUES = 6;

constexpr TemplateField pair_field(int32_t value) { return template_field(PAIR_TEMPLATE, value); }
constexpr TemplateField after_field(int32_t value) { return template_field(AFTERSHOCK_TEMPLATE, value); }

// Field `value` of a template as it stands in a piece of the line that
// begins at the column of field `first`.
constexpr TemplateField in_piece(std::string_view text, int32_t value, int32_t first) {
    const TemplateField f = template_field(text, value);
    return at_column(f, f.column - template_field(text, first).column);
}

// Whether `count` value fields from `first` follow one another with no
// literal between them, so that a piece laid out field by field has every
// column filled.
constexpr bool packed(std::string_view text, int32_t first, int32_t count) {
    int32_t widths = 0;
    for (int32_t k = 0; k < count; ++k) widths += template_field(text, first + k).w;
    return widths == slice_columns(text, first, count);
}

// Whether the blocks of `count` fields from `a` and from `b` are alike (the
// same fields at the same columns of the block), so one piece serves both.
constexpr bool same_block(std::string_view text, int32_t a, int32_t b, int32_t count) {
    for (int32_t k = 0; k < count; ++k) {
        const TemplateField x = in_piece(text, a + k, a), y = in_piece(text, b + k, b);
        if (x.desc != y.desc || x.w != y.w || x.d != y.d || x.column != y.column) return false;
    }
    return true;
}

// Columns of the pieces, and where the pieces go in their lines.
constexpr int32_t PAIR_EVENT_LEN = slice_columns(PAIR_TEMPLATE, PAIR_EVENT_A, PAIR_EVENT_VALUES);
constexpr int32_t PAIR_DAY_LEN = slice_columns(PAIR_TEMPLATE, PAIR_DAY, 1);
constexpr int32_t PAIR_PIECE_LEN = PAIR_EVENT_LEN + PAIR_DAY_LEN;  // event block, then dat
constexpr int32_t AFTER_EVENT_LEN = slice_columns(AFTERSHOCK_TEMPLATE, AFTER_EVENT_I, AFTER_EVENT_VALUES);
constexpr int32_t PAIR_A_AT = pair_field(PAIR_EVENT_A).column;
constexpr int32_t PAIR_B_AT = pair_field(PAIR_EVENT_B).column;
constexpr int32_t PAIR_DAY_AT = pair_field(PAIR_DAY).column;
constexpr int32_t AFTER_I_AT = after_field(AFTER_EVENT_I).column;
constexpr int32_t AFTER_BEST_AT = after_field(AFTER_EVENT_BEST).column;
static_assert(slice_columns(PAIR_TEMPLATE, 1, PAIR_VALUES) == PAIR_LINE_LEN);
static_assert(slice_columns(AFTERSHOCK_TEMPLATE, 1, AFTERSHOCK_VALUES) == AFTERSHOCK_LINE_LEN);
static_assert(packed(PAIR_TEMPLATE, PAIR_EVENT_A, PAIR_EVENT_VALUES) &&
              packed(AFTERSHOCK_TEMPLATE, AFTER_EVENT_I, AFTER_EVENT_VALUES));
static_assert(same_block(PAIR_TEMPLATE, PAIR_EVENT_A, PAIR_EVENT_B, PAIR_EVENT_VALUES),
              "the two event blocks of PAIR_TEMPLATE differ");
static_assert(same_block(AFTERSHOCK_TEMPLATE, AFTER_EVENT_I, AFTER_EVENT_BEST, AFTER_EVENT_VALUES),
              "the two event blocks of AFTERSHOCK_TEMPLATE differ");

// Every literal of a template at its columns of `line`.
template <const std::string_view& TEXT, size_t... K>
void lay_literals(char* line, std::index_sequence<K...>) {
    (lay_literal<template_literal(TEXT, static_cast<int32_t>(K) + 1)>(line), ...);
}
template <const std::string_view& TEXT>
void lay_literals(char* line) {
    lay_literals<TEXT>(line, std::make_index_sequence<literal_count(TEXT)>{});
}

constexpr TemplateField pair_piece_field(int32_t value) { return in_piece(PAIR_TEMPLATE, value, PAIR_EVENT_A); }
constexpr TemplateField after_piece_field(int32_t value) { return in_piece(AFTERSHOCK_TEMPLATE, value, AFTER_EVENT_I); }

// The first column of a pair piece's day while the day is not laid out: a
// record shows dat only for its event a, and many events are only ever its
// event b. No F field has this character.
constexpr char DAY_NOT_LAID = '\0';

// Event e's pair piece: its block as event a shows it (tim, lon, lat, dep,
// mag), then room for dat(e).
void lay_pair_piece(const EventCatalog& cat, int32_t e, char* piece) {
    lay_field<pair_piece_field(PAIR_EVENT_A)>(piece, cat.tim[e].c);
    lay_field<pair_piece_field(PAIR_EVENT_A + 1)>(piece, cat.lon[e]);
    lay_field<pair_piece_field(PAIR_EVENT_A + 2)>(piece, cat.lat[e]);
    lay_field<pair_piece_field(PAIR_EVENT_A + 3)>(piece, cat.dep[e]);
    lay_field<pair_piece_field(PAIR_EVENT_A + 4)>(piece, cat.mag[e]);
    piece[PAIR_EVENT_LEN] = DAY_NOT_LAID;
}

// The day of event e's pair piece, laid out the first time e is event a.
void lay_pair_day(const EventCatalog& cat, int32_t e, char* piece) {
    if (piece[PAIR_EVENT_LEN] == DAY_NOT_LAID) {
        lay_field<at_column(pair_field(PAIR_DAY), PAIR_EVENT_LEN)>(piece, cat.dat[e]);
    }
}

// Event e's aftershock piece: tim, lat, lon, dep, mag, dat. Nearly every
// aftershock record lays one out in place, so it is laid out inline.
[[gnu::always_inline]] inline void lay_aftershock_piece(const EventCatalog& cat, int32_t e, char* piece) {
    lay_field<after_piece_field(AFTER_EVENT_I)>(piece, cat.tim[e].c);
    lay_field<after_piece_field(AFTER_EVENT_I + 1)>(piece, cat.lat[e]);
    lay_field<after_piece_field(AFTER_EVENT_I + 2)>(piece, cat.lon[e]);
    lay_field<after_piece_field(AFTER_EVENT_I + 3)>(piece, cat.dep[e]);
    lay_field<after_piece_field(AFTER_EVENT_I + 4)>(piece, cat.mag[e]);
    lay_field<after_piece_field(AFTER_EVENT_I + 5)>(piece, cat.dat[e]);
}

// Piece number k (from 0) of LEN characters.
template <int32_t LEN>
char* cached_piece(PieceCache& pc, int32_t k) {
    const uint32_t n = static_cast<uint32_t>(k);
    return pc.blocks[n / PIECES_PER_BLOCK].get() + piece_offset(static_cast<int32_t>(n % PIECES_PER_BLOCK), LEN);
}

// Event e's piece of LEN characters, laid out by LAY now: the first time it
// is asked for.
template <int32_t LEN, void (*LAY)(const EventCatalog&, int32_t, char*)>
[[gnu::noinline]] char* new_piece(PieceCache& pc, const EventCatalog& cat, int32_t e) {
    const int32_t k = pc.count;
    if (static_cast<uint32_t>(k) % PIECES_PER_BLOCK == 0) {
        pc.blocks.emplace_back(new char[static_cast<size_t>(piece_offset(PIECES_PER_BLOCK, LEN))]);
    }
    pc.at[static_cast<uint32_t>(e) & pc.mask] = {e, k};
    pc.count = k + 1;
    char* piece = cached_piece<LEN>(pc, k);
    LAY(cat, e, piece);
    return piece;
}

// Event e's piece of LEN characters, laid out by LAY the first time it is
// asked for.
template <int32_t LEN, void (*LAY)(const EventCatalog&, int32_t, char*)>
char* piece_of(PieceCache& pc, const EventCatalog& cat, int32_t e) {
    const PieceCache::Slot& slot = pc.at[static_cast<uint32_t>(e) & pc.mask];
    return slot.event == e ? cached_piece<LEN>(pc, slot.piece) : new_piece<LEN, LAY>(pc, cat, e);
}

}  // namespace

void prepare_records(RecordCache& rc, size_t slots, uint32_t mask) {
    for (PieceCache* pc : {&rc.pair, &rc.aftershock}) {
        pc->at.assign(slots, PieceCache::Slot{0, 0});
        pc->mask = mask;
        pc->blocks.clear();
        pc->count = 0;
    }
}

void pair_line(const EventCatalog& cat, RecordCache& rc, int32_t group, int32_t count, int32_t a, int32_t b, float d,
               float dt, char* line) {
    lay_literals<PAIR_TEMPLATE>(line);
    lay_field<pair_field(PAIR_GROUP)>(line, group);
    lay_field<pair_field(PAIR_COUNT)>(line, count);
    char* pa = piece_of<PAIR_PIECE_LEN, lay_pair_piece>(rc.pair, cat, a);
    lay_pair_day(cat, a, pa);
    std::memcpy(line + PAIR_A_AT, pa, PAIR_EVENT_LEN);
    std::memcpy(line + PAIR_DAY_AT, pa + PAIR_EVENT_LEN, PAIR_DAY_LEN);
    std::memcpy(line + PAIR_B_AT, piece_of<PAIR_PIECE_LEN, lay_pair_piece>(rc.pair, cat, b), PAIR_EVENT_LEN);
    lay_field<pair_field(PAIR_DISTANCE)>(line, d);
    lay_field<pair_field(PAIR_DT)>(line, dt);
    lay_field<pair_field(PAIR_NAME)>(line, cat.nam[a].c);
}

void aftershock_line(const EventCatalog& cat, RecordCache& rc, int32_t number, int32_t i, int32_t best, char* line) {
    lay_literals<AFTERSHOCK_TEMPLATE>(line);
    lay_field<after_field(AFTER_NUMBER)>(line, number);
    // The search screens each event once, so an event is the aftershock of
    // one record at most: its block is laid out in place, and kept only
    // where it shows the larger event of a record.
    const PieceCache::Slot& slot = rc.aftershock.at[static_cast<uint32_t>(i) & rc.aftershock.mask];
    if (slot.event == i) {
        std::memcpy(line + AFTER_I_AT, cached_piece<AFTER_EVENT_LEN>(rc.aftershock, slot.piece), AFTER_EVENT_LEN);
    } else {
        lay_aftershock_piece(cat, i, line + AFTER_I_AT);
    }
    lay_field<after_field(AFTER_NAME)>(line, cat.nam[i].c);
    std::memcpy(line + AFTER_BEST_AT, piece_of<AFTER_EVENT_LEN, lay_aftershock_piece>(rc.aftershock, cat, best),
                AFTER_EVENT_LEN);
}
