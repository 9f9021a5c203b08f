// event_index: building the per-event values, the time tree, the magnitude
// trees and the grid.

#include "event_index.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <numbers>

namespace index_detail {

// Both take finite degrees; what they floor is never negative, so the
// conversion to an integer floors it.
int32_t row_of(double lat) {
    const double r = lat + 90.0;
    if (!(r >= 0.0)) return 0;
    if (r >= ROWS) return ROWS - 1;
    return static_cast<int32_t>(r);
}

int32_t col_of(double lon) {
    // Below a whole turn fmod gives lon itself: spared, the bulk of every catalog.
    double l = std::fabs(lon) < 360.0 ? lon : std::fmod(lon, 360.0);
    l += l < 0.0 ? 360.0 : 0.0;
    const int32_t c = static_cast<int32_t>(l);
    return c >= COLS ? c - COLS : c;
}

}  // namespace index_detail

namespace {

constexpr float NO_MAG = -std::numeric_limits<float>::infinity();

// The trees number their nodes up to twice their leaves in 32 bits: a
// catalog of more than 2^30 events (hundreds of gigabytes of tables) has no
// room, and ends the run as an allocation that fails does.
int32_t nodes_fit(int64_t n) {
    if (n > (int64_t{1} << 30)) {
        if (std::new_handler h = std::get_new_handler()) h();
        throw std::bad_alloc();
    }
    return static_cast<int32_t>(std::max<int64_t>(n, 1));
}

int32_t power_of_two_at_least(int64_t n) {
    const int32_t fit = nodes_fit(n);
    int32_t size = 1;
    while (size < fit) size *= 2;
    return size;
}

// A tree over `positions` positions, every node -inf (node 0 stays so);
// the values come in by raise, then finish_max_tree makes the inner nodes.
void start_max_tree(MaxTree& t, int32_t positions) {
    t.size = nodes_fit((static_cast<int64_t>(positions) + MAG_BLOCK - 1) / MAG_BLOCK);
    t.positions = positions;
    t.max.assign(2 * static_cast<size_t>(t.size), NO_MAG);
}

// Position p holds magnitude v (NaN leaves the block as it is).
inline void raise(MaxTree& t, int32_t p, float v) {
    float& leaf = t.max[static_cast<size_t>(t.size) + static_cast<size_t>(p / MAG_BLOCK)];
    leaf = std::max(leaf, v);
}

void finish_max_tree(MaxTree& t) {
    for (int32_t k = t.size - 1; k >= 1; --k) t.max[k] = std::max(t.max[2 * k], t.max[2 * k + 1]);
}

void build_time_tree(EventIndex& x, const EventCatalog& cat) {
    const int32_t blocks = (x.n + TIME_BLOCK - 1) / TIME_BLOCK;
    x.time_size = power_of_two_at_least(blocks);
    const size_t nodes = 2 * static_cast<size_t>(x.time_size);
    x.time_min.assign(nodes, std::numeric_limits<double>::infinity());
    x.time_max.assign(nodes, -std::numeric_limits<double>::infinity());
    x.time_nan.assign(nodes, 0);
    for (int32_t i = 1; i <= x.n; ++i) {
        const size_t k = static_cast<size_t>(x.time_size) + static_cast<size_t>((i - 1) / TIME_BLOCK);
        const double d = cat.dat[i];
        if (std::isnan(d)) {
            x.time_nan[k] = 1;
        } else {
            x.time_min[k] = std::min(x.time_min[k], d);
            x.time_max[k] = std::max(x.time_max[k], d);
        }
    }
    for (size_t k = static_cast<size_t>(x.time_size) - 1; k >= 1; --k) {
        x.time_min[k] = std::min(x.time_min[2 * k], x.time_min[2 * k + 1]);
        x.time_max[k] = std::max(x.time_max[2 * k], x.time_max[2 * k + 1]);
        x.time_nan[k] = x.time_nan[2 * k] | x.time_nan[2 * k + 1];
    }
}

// The least magnitude whose rupture radius exceeds BIG_RADIUS_KM. The radius
// grows with the magnitude (every step of rupture_radius is a correctly
// rounded increasing operation), so a radius exceeds BIG_RADIUS_KM exactly
// when the magnitude is at least this one, and a NaN magnitude (a NaN
// radius) is on neither side; found by stepping float by float from the
// neighbourhood of the real-number answer, about 6.13.
float least_big_magnitude() {
    float m = 6.13f;
    while (!(rupture_radius(m) > BIG_RADIUS_KM)) m = std::nextafter(m, std::numeric_limits<float>::infinity());
    for (;;) {
        const float below = std::nextafter(m, -std::numeric_limits<float>::infinity());
        if (!(rupture_radius(below) > BIG_RADIUS_KM)) return m;
        m = below;
    }
}

}  // namespace

void prepare_event(const EventIndex& x, int32_t i, Prepared& slot) {
    const EventCatalog& cat = *x.cat;
    slot.geo = geo_point(cat.lat[i], cat.lon[i], cat.dep[i]);
    slot.radius = NO_RADIUS;
    slot.event = i;
}

int32_t event_slots(const EventCatalog& cat, double span_days, int32_t max_slots) {
    if (!std::isfinite(span_days)) return max_slots;
    int64_t most = 0;  // events within span_days of one another
    // Events j..i lie within span_days of event i: j moves up as i does.
    for (int32_t i = 1, j = 1; i <= cat.n; ++i) {
        const double d = cat.dat[i];
        if (std::isnan(d) || (i > 1 && d < cat.dat[i - 1])) return max_slots;
        while (d - cat.dat[j] > span_days) ++j;  // stops at j == i at the latest
        most = std::max<int64_t>(most, i - j + 1);
    }
    int64_t slots = PREP_SLOTS_MIN;
    while (slots < 2 * most && slots < max_slots) slots *= 2;
    return static_cast<int32_t>(std::min<int64_t>(slots, max_slots));
}

void build_index(EventIndex& x, const EventCatalog& cat, int32_t prep_slots) {
    using namespace index_detail;
    const int32_t n = cat.n;
    x.n = n;
    x.cat = &cat;
    // A slot for each event up to prep_slots, beyond that shared.
    const bool own = static_cast<int64_t>(n) + 1 <= prep_slots;
    x.prep_mask = own ? ~0u : static_cast<uint32_t>(prep_slots - 1);
    const size_t slots = own ? static_cast<size_t>(n) + 1 : static_cast<size_t>(prep_slots);
    reserve_table(x.prep, slots);
    x.prep.assign(slots, Prepared{});
    const float big_mag = least_big_magnitude();
    x.big_mag = big_mag;
    // One pass over the events: the events of large radius, the runs in
    // time order, the cell of each event and the cells occupied, the blocks
    // of the magnitude tree.
    x.big.clear();
    x.run_first.clear();
    x.occupied_before.assign(CELLS + 1, 0);
    std::vector<int32_t>& cell_of = x.cell_of;
    reserve_table(cell_of, static_cast<size_t>(n) + 1);
    cell_of.assign(static_cast<size_t>(n) + 1, WILD_CELL);
    start_max_tree(x.mag, n);
    for (int32_t i = 1; i <= n; ++i) {
        raise(x.mag, i - 1, cat.mag[i]);
        if (cat.mag[i] >= big_mag) x.big.push_back(i);
        const double d = cat.dat[i];
        if (i == 1 || std::isnan(d) || !(d >= cat.dat[i - 1])) x.run_first.push_back(i);
        const float lat = cat.lat[i], lon = cat.lon[i];
        if (std::fabs(lat) <= 90.0f && std::fabs(lon) <= 360.0f) cell_of[i] = row_of(lat) * COLS + col_of(lon);
        x.occupied_before[static_cast<size_t>(cell_of[i]) + 1] = 1;
    }
    finish_max_tree(x.mag);
    build_time_tree(x, cat);

    // The grid: the records of the occupied cells, each cell's events in
    // index order, and the blocks of their tree of magnitudes (events of
    // small radius only).
    for (int32_t k = 1; k <= CELLS; ++k) x.occupied_before[k] += x.occupied_before[k - 1];  // marks to counts
    const int32_t cells = x.occupied_before[CELLS];
    x.wild = cell_record(x, WILD_CELL);
    x.cell.assign(static_cast<size_t>(cells) + 1, CellInfo{});
    for (int32_t i = 1; i <= n; ++i) {
        cell_of[i] = cell_record(x, cell_of[i]);
        ++x.cell[cell_of[i] + 1].first;
    }
    for (int32_t c = 0; c < cells; ++c) x.cell[c + 1].first += x.cell[c].first;
    reserve_table(x.cell_events, static_cast<size_t>(n));
    x.cell_events.assign(static_cast<size_t>(n), 0);
    start_max_tree(x.cell_small_mag, n);
    std::vector<int32_t> fill(cells);
    for (int32_t c = 0; c < cells; ++c) fill[c] = x.cell[c].first;
    for (int32_t i = 1; i <= n; ++i) {
        const int32_t p = fill[cell_of[i]]++;
        x.cell_events[p] = i;
        if (cat.mag[i] < big_mag) raise(x.cell_small_mag, p, cat.mag[i]);
    }
    finish_max_tree(x.cell_small_mag);

    x.big_ev.clear();
    for (const int32_t i : x.big) {
        const float reach = static_cast<float>(reach_deg(rupture_radius(cat.mag[i])));
        x.big_ev.push_back({cat.mag[i], placed_lat(x, cat, i), std::nextafter(reach, INFINITY)});
    }
    for (int32_t& upto : x.counts.upto) upto = 1;
}

namespace index_detail {

// The longitude half-width of the cells within reach of a point at
// latitude lat (degrees, clear of the poles by the reach), taken from the
// table of the limit: each band of LON_BAND_DEG of |lat| holds the
// half-width at its poleward edge, the widest within the band, made the
// first time it is asked for. Infinite when the reach takes every column.
double lon_reach(const EventIndex& x, double limit_km, double reach, double lat) {
    constexpr double DEG_PER_RAD = 180.0 / std::numbers::pi;
    constexpr double RAD_PER_DEG = std::numbers::pi / 180.0;
    LonReach* t = nullptr;
    for (LonReach& r : x.lon_reach) {
        if (r.limit_km == limit_km) t = &r;
    }
    if (!t) {
        if (x.lon_reach.size() >= MAX_LON_TABLES) x.lon_reach.clear();
        x.lon_reach.push_back({limit_km, std::sin(reach), std::vector<double>(LON_BANDS, -1.0)});
        t = &x.lon_reach.back();
    }
    const int32_t band = std::min(static_cast<int32_t>(std::fabs(lat) / LON_BAND_DEG), LON_BANDS - 1);
    double& dlon = t->dlon[band];
    if (dlon < 0.0) {
        // Points within an angle `reach` of the centre differ from it in
        // longitude by at most asin(sin(reach) / cos(lat)), which grows
        // with |lat|.
        const double edge = std::min((band + 1) * LON_BAND_DEG, 90.0);
        const double s = t->sin_reach / std::cos(edge * RAD_PER_DEG);
        dlon = s < 1.0 ? std::asin(s) * DEG_PER_RAD + LON_SLACK_DEG : INFINITY;
    }
    return dlon;
}

}  // namespace index_detail

const NearCells& near_cells(const EventIndex& x, const EventCatalog& cat, NearCells& nc, int32_t c, double limit_km) {
    using namespace index_detail;
    nc.center = c;
    nc.limit_km = limit_km;
    nc.whole = false;
    nc.runs.clear();
    if (std::isnan(limit_km)) return nc;  // no distance is within a NaN limit: no cell
    if (x.cell_of[c] == x.wild || !(limit_km < GRID_MAX_KM)) {
        nc.whole = true;
        return nc;
    }
    constexpr double DEG_PER_RAD = 180.0 / std::numbers::pi;
    const double reach = (std::max(limit_km, 0.0) + PRUNE_MARGIN_KM) / EARTH_RADIUS_KM;  // radians
    const double reach_deg = reach * DEG_PER_RAD;
    const double lat = cat.lat[c];  // degrees
    const double lon = cat.lon[c];
    const int32_t row_lo = row_of(lat - reach_deg);
    const int32_t row_hi = row_of(lat + reach_deg);
    int32_t col_lo = 0, col_count = COLS;
    // Fewer columns only while the reach stays a degree clear of both poles:
    // the bound holds only for a disc that leaves the pole out, and it grows
    // without limit as cos(lat) goes to 0, so a disc that comes within a
    // degree of a pole takes every column of its rows (few events lie there).
    if (lat + reach_deg < POLE_CLEARANCE_DEG && lat - reach_deg > -POLE_CLEARANCE_DEG) {
        const double dlon = lon_reach(x, limit_km, reach, lat);
        if (dlon < WHOLE_CIRCLE_DLON_DEG) {
            col_lo = col_of(lon - dlon);
            const int32_t col_hi = col_of(lon + dlon);
            const int32_t span = col_hi - col_lo;  // negative across the wrap at 360 degrees
            col_count = (span < 0 ? span + COLS : span) + 1;
        }
    }
    // Where c stands in each cell: counted, or searched when c lies behind
    // where the main pass has come.
    const bool counted = count_up_to(x, AT_EVENT, c);
    const CellInfo* cell = x.cell.data();
    // The occupied cells of cells from..to-1, by their records.
    auto add = [&](int32_t from, int32_t to) {
        for (int32_t k = cell_record(x, from), stop = cell_record(x, to); k < stop; ++k) {
            const int32_t begin = cell[k].first, end = cell[k + 1].first;
            const int32_t at =
                counted ? begin + cell[k].count[AT_EVENT] : lower_bound_in(x.cell_events.data(), begin, end, c);
            nc.runs.push_back({k, begin, end, at});
        }
    };
    // The columns col_lo.. in at most two stretches, the second after the
    // wrap at 360 degrees.
    const int32_t east = std::min(col_count, COLS - col_lo), wrapped = col_count - east;
    for (int32_t r = row_lo; r <= row_hi; ++r) {
        add(r * COLS + col_lo, r * COLS + col_lo + east);
        if (wrapped > 0) add(r * COLS, r * COLS + wrapped);
    }
    add(WILD_CELL, WILD_CELL + 1);
    return nc;
}

float range_max_mag(const EventIndex& x, int32_t lo, int32_t hi) {
    float best = NO_MAG;
    if (lo > hi) return best;
    // The whole blocks of positions lo-1..hi-1 through the tree, the
    // positions before and after them one by one.
    const int32_t first = lo - 1, last = hi - 1;
    const WholeBlocks b = whole_blocks(first, last);
    const float* mag = x.cat->mag.data() + 1;  // position p is event p + 1
    auto one_by_one = [&](int32_t from, int32_t to) {
        for (int32_t p = from; p <= to; ++p) best = std::max(best, mag[p]);  // a NaN leaves best as it is
    };
    if (b.lo > b.hi) {
        one_by_one(first, last);
        return best;
    }
    one_by_one(first, block_first(b.lo) - 1);
    one_by_one(block_first(b.hi + 1), last);
    // Up the tree from the leaves [l, r): an odd l and an odd r each take
    // one node of their level. Node 0, which no tree uses, holds -inf, so an
    // even end takes it instead: no branch on the data for the processor to
    // guess wrong.
    const float* t = x.mag.max.data();
    int32_t l = b.lo + x.mag.size, r = b.hi + x.mag.size + 1;
    while (l < r) {
        const int32_t odd_l = l & 1, odd_r = r & 1;
        best = std::max(best, std::max(t[l * odd_l], t[(r - 1) * odd_r]));
        l = (l + odd_l) >> 1;
        r = (r - odd_r) >> 1;
    }
    return best;
}
