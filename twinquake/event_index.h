// event_index: what the pair search computes once per catalog so that it
// never walks a time window event by event, whatever the catalog's order.
//
// Owns the per-event values the distance formula and the aftershock test need
// (prepared points, rupture radii); a tree over `dat` that finds where each
// walk of the step-by-step rules ends (the first event, in index order, that
// fails its time condition), in time order or not; the largest magnitude over
// a range of indices; and a grid of latitude-longitude cells listing the
// events of each cell in index order, with the largest magnitude over any run
// of a cell's events, so that a search can ask for the events that are large
// enough first and stop as early as the walk does.
// Does not decide anything: every pair the grid hands out is still decided by
// the exact 32-bit formula, and the grid leaves out only pairs whose computed
// distance provably exceeds the limit asked for.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "event_catalog.h"
#include "geometry.h"

// Largest amount, in km, by which the 32-bit distance formula can fall short
// of the true great-circle distance between the points it is given: the
// rounding of x near 1 moves acos(x) by at most about 9 km (1e-6 of x), and
// all else is far smaller. Pruning keeps every pair closer than this margin
// beyond the limit.
constexpr double PRUNE_MARGIN_KM = 20.0;

// Limits beyond which a query just takes the whole index range.
constexpr double GRID_MAX_KM = 3000.0;

// Events whose rupture radius exceeds this (magnitudes above about 6.15) are
// few; they are kept in their own list, so that the grid is asked only for
// the smaller radii of the many small events.
constexpr float BIG_RADIUS_KM = 50.0f;

// Events per block of the time tree: a walk's end is found by the tree down
// to its block, then within the block one by one.
constexpr int32_t TIME_BLOCK = 32;

// What the distance formula and the aftershock test take of one event.
struct Prepared {
    GeoPoint geo;   // prepared hypocentre
    float radius;   // rupture radius, km, 32-bit; NO_RADIUS until asked for
    int32_t event;  // the event these are of; 0 for none
};
// The radius of a slot not asked for yet: a rupture radius is at least
// 20 km, or NaN, never negative. Most events a search prepares are only
// ever measured from, never asked whether their own radius reaches.
constexpr float NO_RADIUS = -1.0f;

// Slots of the tables of per-event values a search keeps (prepared points,
// the aftershock tests made, the pieces of records): every event has its own
// up to this many events, beyond it events share slots (index modulo the
// slots). A search looks at events near each other in time, so a table of a
// few megabytes serves any catalog, however long, and its memory stays the
// same; event_slots takes fewer when the catalog shows that they do.
constexpr int32_t PREP_SLOTS_MAX = 1 << 18;
// The fewest slots event_slots takes.
constexpr int32_t PREP_SLOTS_MIN = 1 << 12;

// An event of large rupture radius as the aftershock tests screen it.
struct BigEvent {
    float mag;        // magnitude
    float lat;        // latitude, degrees; NaN when the grid does not place the event
    float reach_deg;  // its radius and the pruning margin, as degrees of latitude (rounded up)
};

// Degrees of latitude per km of distance along a meridian.
constexpr double DEG_PER_KM = 180.0 / (std::numbers::pi * static_cast<double>(EARTH_RADIUS_KM));

// The longitude half-widths, degrees, of the cells within reach of a limit,
// by bands of latitude (event_index.cpp: lon_reach).
struct LonReach {
    double limit_km;           // the limit, km
    double sin_reach;          // sine of its reach, the pruning margin included
    std::vector<double> dlon;  // per band: half-width, negative until made
};

// Positions of a block, the leaf of a magnitude tree.
constexpr int32_t MAG_BLOCK = 16;

// A bottom-up tree of the largest magnitudes of positions 0..positions-1,
// taken in blocks of MAG_BLOCK: leaf b (node size + b) holds the largest of
// positions b * MAG_BLOCK to b * MAG_BLOCK + MAG_BLOCK - 1, node k (1 <= k <
// size) the larger of nodes 2k and 2k + 1. NaN counts as -inf, and so does
// node 0, which no node has as a child. Any number of leaves will do: the
// nodes that cover a range of whole blocks (the range taken apart from its
// two ends upward) each sit over whole levels of leaves of that range, and
// every search starts from such nodes; the positions of the blocks at the
// ends of a range are looked at one by one.
struct MaxTree {
    int32_t size = 1;        // leaves (blocks)
    int32_t positions = 0;   // positions covered
    std::vector<float> max;  // 2 * size nodes
};

// The first and last position of block b of tree t.
inline int32_t block_first(int32_t b) { return b * MAG_BLOCK; }
inline int32_t block_last(const MaxTree& t, int32_t b) { return std::min(b * MAG_BLOCK + MAG_BLOCK, t.positions) - 1; }

// The whole blocks lo..hi within positions first..last (none when lo > hi):
// a search takes them through the tree, and the positions before
// block_first(lo) and from block_first(hi + 1) one by one.
struct WholeBlocks {
    int32_t lo, hi;
};
inline WholeBlocks whole_blocks(int32_t first, int32_t last) {
    return {(first + MAG_BLOCK - 1) / MAG_BLOCK, (last + 1) / MAG_BLOCK - 1};
}

// Grid of 1-degree cells, 180 rows of latitude by 360 columns of longitude,
// and one more cell, WILD_CELL, for the events the grid cannot place (NaN,
// |lat| > 90, |lon| > 360): every query visits it.
constexpr int32_t ROWS = 180;               // latitude rows of 1 degree, from -90
constexpr int32_t COLS = 360;               // longitude columns of 1 degree, from 0
constexpr int32_t WILD_CELL = ROWS * COLS;  // the events the grid cannot place
constexpr int32_t CELLS = WILD_CELL + 1;    // cells, the wild one included
// Only the cells that hold events have a record, numbered in the order of
// the cells: the occupied cells of one stretch of a row are the records
// numbered from the occupied cells before its start to those before its
// end. A catalog occupies a few thousand cells of 64,801; the numbers fit
// in 16 bits.
static_assert(CELLS < 65536);

// The bounds of the searches that the main pass moves forward only: where
// the current event stands, where the aftershock look-back starts, where the
// look-ahead ends and where the E1 scan starts.
enum Bound : int32_t { AT_EVENT, AT_LOOKBACK, AT_LOOKAHEAD, AT_WINDOW, BOUNDS, NO_BOUND = -1 };

// A cell of the grid: where its events start in cell_events, and how many
// of them have an index below each bound (CellCounts), so that where a
// bound stands in the cell's list is a look-up. All of it on one line of
// memory: a search reads it together.
struct CellInfo {
    int32_t first;          // the cell's events are cell_events[first .. the next cell's first)
    int32_t count[BOUNDS];  // per bound: its events below the bound
};

// Where each bound stands: its events counted in every cell up to this
// index. A bound asked for behind where it stands is searched instead.
struct CellCounts {
    int32_t upto[BOUNDS];  // per bound: the events below this index are counted
};

// Built once per run from the loaded catalog (build_index); after that only
// what the searches make as they go (prepared points, the counts of the main
// pass, longitude tables) changes.
struct EventIndex {
    int32_t n = 0;  // events, indices 1 to n
    // The prepared hypocentre and rupture radius of the events a search
    // looks at, made the first time it asks for them (see prepared): a
    // search looks at the few events near its candidates only, so most are
    // never made.
    const EventCatalog* cat = nullptr;   // the catalog indexed
    mutable std::vector<Prepared> prep;  // slot i & prep_mask holds event i when its event is i
    uint32_t prep_mask = 0;              // all ones when every event has a slot of its own
    // Runs in time order: the maximal index ranges in which dat never
    // decreases and is never NaN (a NaN event is a run of its own). Within a
    // run a walk's end is found by bisection; a sorted catalog is one run.
    std::vector<int32_t> run_first;  // first index of each run, ascending (run_first[0] == 1)
    // dat by blocks of TIME_BLOCK events (event i in block (i - 1) / TIME_BLOCK):
    // trees of the least and largest dat of each block leaving NaN out, and
    // whether a block holds a NaN. A walk's time condition holds on an
    // interval of dat values, so a block whose least and largest value meet
    // it and that holds no NaN holds no event that ends the walk.
    int32_t time_size = 1;          // leaves, a power of two
    std::vector<double> time_min;   // 2 * time_size nodes; +inf where there is no value
    std::vector<double> time_max;   // 2 * time_size nodes; -inf where there is no value
    std::vector<uint8_t> time_nan;  // 2 * time_size nodes: 1 when a NaN lies below
    MaxTree mag;                    // magnitudes by index: event i at position i - 1
    // The grid.
    std::vector<uint16_t> occupied_before;  // CELLS + 1 entries: the occupied cells before cell k
    mutable std::vector<CellInfo> cell;  // per occupied cell, and one empty after the end; counts change
    std::vector<int32_t> cell_events;    // event indices, ascending within a cell
    std::vector<int32_t> cell_of;        // the record of each event's cell (1-based)
    int32_t wild = 0;                    // the record of WILD_CELL (no event's when it holds none)
    MaxTree cell_small_mag;              // magnitudes by position in cell_events, of the events with a
                                         // radius of at most BIG_RADIUS_KM only (-inf for the others)
    float big_mag = 0;                   // the least magnitude of a radius above BIG_RADIUS_KM
    std::vector<int32_t> big;            // events with a radius above BIG_RADIUS_KM, ascending
    std::vector<BigEvent> big_ev;        // what the aftershock tests look at first of each, in the same order
    mutable CellCounts counts;           // where the main pass's bounds stand in every cell
    // Longitude half-widths of the cells within reach, per limit asked for.
    mutable std::vector<LonReach> lon_reach;
};

// The grid cells a search around one event may need for one distance limit,
// and where that event's index stands in each cell's list: made once per
// event and limit (near_cells), then used by every search around the event.
struct NearCells {
    int32_t center = 0;   // the event; 0 before the first
    double limit_km = 0;  // the limit asked for, km
    bool whole = false;   // the grid cannot narrow the search: whole index ranges
    struct Run {
        int32_t cell;   // a cell within reach that holds events
        int32_t begin;  // its events are cell_events[begin .. end)
        int32_t end;
        int32_t at;  // position of its first event with index >= center
    };
    std::vector<Run> runs;  // WILD_CELL's last; cell is the record number
};

// The record number of the first occupied cell at or after cell k (0 <= k <= CELLS):
// the occupied cells before k.
inline int32_t cell_record(const EventIndex& x, int32_t k) { return x.occupied_before[static_cast<size_t>(k)]; }

// The slots the tables of per-event values need (a power of two from
// PREP_SLOTS_MIN to max_slots, itself a power of two) when a search around
// any event looks at events within span_days of one another: in a catalog in
// time order those are one stretch of indices, so twice the most events
// within span_days of one another leave each of them a slot of its own, and
// a slot serves another event only once the search has passed it.
// max_slots when the catalog is not in time order (a NaN time included) or
// the span is not a finite number of days.
int32_t event_slots(const EventCatalog& cat, double span_days, int32_t max_slots);

// `prep_slots` (a power of two) caps the slots of the prepared events.
void build_index(EventIndex& x, const EventCatalog& cat, int32_t prep_slots = PREP_SLOTS_MAX);

// The latitude of event i when the grid places it, NaN otherwise: the
// latitude test of a pair holds only between placed events.
inline float placed_lat(const EventIndex& x, const EventCatalog& cat, int32_t i) {
    return x.cell_of[i] != x.wild ? cat.lat[i] : std::numeric_limits<float>::quiet_NaN();
}

// True when the latitudes alone put the placed latitudes lat_a and lat_b
// (degrees, NaN for an event the grid does not place) farther apart than
// reach_deg: the distance formula then comes out beyond the limit that
// reach_deg holds with the pruning margin.
inline bool beyond_by_latitude(float lat_a, float lat_b, double reach_deg) {
    return std::fabs(static_cast<double>(lat_a) - static_cast<double>(lat_b)) > reach_deg;
}

// The reach of a limit in km as degrees of latitude, the pruning margin included.
inline double reach_deg(double limit_km) { return (limit_km + PRUNE_MARGIN_KM) * DEG_PER_KM; }

// Makes the prepared hypocentre of event i in its slot.
void prepare_event(const EventIndex& x, int32_t i, Prepared& slot);

// The slot of event i, its hypocentre made when it held another event.
inline Prepared& prepared_slot(const EventIndex& x, int32_t i) {
    Prepared& slot = x.prep[static_cast<uint32_t>(i) & x.prep_mask];
    if (slot.event != i) prepare_event(x, i, slot);
    return slot;
}

// The prepared hypocentre and the rupture radius of event i, the same
// values whenever they are made. Copies: the slot may serve another event
// next.
inline GeoPoint prepared_point(const EventIndex& x, int32_t i) { return prepared_slot(x, i).geo; }
inline float prepared_radius(const EventIndex& x, int32_t i) {
    Prepared& slot = prepared_slot(x, i);
    if (slot.radius == NO_RADIUS) slot.radius = rupture_radius(x.cat->mag[i]);
    return slot.radius;
}

// Largest magnitude over indices lo..hi (-inf when the range is empty).
float range_max_mag(const EventIndex& x, int32_t lo, int32_t hi);

// The magnitude at position p of tree x.mag (by_cell false) or
// x.cell_small_mag (by_cell true), and the event there.
inline int32_t position_event(const EventIndex& x, bool by_cell, int32_t p) {
    return by_cell ? x.cell_events[p] : p + 1;
}
inline float position_mag(const EventIndex& x, bool by_cell, int32_t p) {
    const float m = x.cat->mag[position_event(x, by_cell, p)];
    return by_cell && !(m < x.big_mag) ? -std::numeric_limits<float>::infinity() : m;
}

// The walk back from event i - 1: the lowest index lo such that every event
// of lo..i-1 keeps keep(dat), the walk ending at lo - 1 (i when it ends at
// once). keep must hold on an interval of dat values and fail on NaN; the
// runs in time order and the tree let the walk pass whole stretches. `hint`,
// when given, holds where a walk of the same kind ended last: the search
// starts there, and it is set to where this one ends.
template <class Keep>
int32_t walk_back_end(const EventIndex& x, const EventCatalog& cat, int32_t i, Keep keep, int32_t* hint);
// The walk ahead from event i + 1: the highest index hi such that every event
// of i+1..hi keeps keep(dat) (i when it ends at once).
template <class Keep>
int32_t walk_ahead_end(const EventIndex& x, const EventCatalog& cat, int32_t i, Keep keep, int32_t* hint);

// The cells that may hold an event within `limit_km` of event c by the
// 32-bit formula, WILD_CELL included; cells farther away by more than the
// pruning margin are left out. When c is not placed or the limit is beyond
// GRID_MAX_KM, `whole` is set instead. Made in `nc`; the search keeps the
// last ones and asks again only for another event or limit.
const NearCells& near_cells(const EventIndex& x, const EventCatalog& cat, NearCells& nc, int32_t c, double limit_km);

// Hands cells(first, last) the positions first..last (in cell_events) of the
// events of lo..hi in each cell of `nc`, a range wholly before or wholly
// after its event. When nc.whole, calls whole(lo, hi) instead: the whole
// index range. Either returns false to stop; returns false when stopped.
// `far`, unless NO_BOUND, is the bound counted for the far end of such
// ranges (lo of a range before, hi + 1 of one after), moved there when it
// lies ahead.
template <class Cells, class Whole>
bool near_ranges(const EventIndex& x, const NearCells& nc, int32_t lo, int32_t hi, Bound far, Cells cells, Whole whole);

// Hands visit(j) every event j in lo..hi (in no particular order) that may lie
// within the limit of `nc` of its event; visit returns false to stop. Returns
// false when stopped.
template <class Visit>
bool near_events(const EventIndex& x, const NearCells& nc, int32_t lo, int32_t hi, Bound far, Visit visit);

// Hands leaf(p) every position p in first..last of tree x.mag (by_cell
// false) or x.cell_small_mag (by_cell true) whose magnitude is at least
// `floor`, in ascending order of p; leaf returns false to stop. Returns false
// when stopped.
template <class Leaf>
bool positions_at_least(const EventIndex& x, bool by_cell, int32_t first, int32_t last, float floor, Leaf leaf);

#include "event_index_impl.h"
