// search: screening of E2 candidates, the E1 search and the E1-pair report.

#include "search.h"

#include <algorithm>
#include <cmath>

#include "geometry.h"
#include "text_io.h"

namespace {

constexpr int32_t UNKNOWN = -1;  // aftershock test not made yet

float distance(const EventIndex& x, int32_t a, int32_t b) {
    const GeoPoint pa = prepared_point(x, a);
    return hypo_distance(pa, prepared_point(x, b));
}

// The cells within `limit_km` of event c: the two searches made last are
// kept, so that the aftershock test, the look-ahead and the E1 search of one
// candidate share them when their limits agree.
const NearCells& near(const EventCatalog& cat, Search& s, int32_t c, double limit_km) {
    for (int k = 0; k < 2; ++k) {
        const NearCells& nc = s.near[k];
        if (nc.center == c && nc.limit_km == limit_km) {
            s.near_last = k;
            return nc;
        }
    }
    s.near_last = 1 - s.near_last;
    return near_cells(s.index, cat, s.near[s.near_last], c, limit_km);
}

// The position in x.big of its first event with an index of j or more,
// searched from `hint` (where the last search of its kind ended), which it
// then holds.
size_t first_big_from(const EventIndex& x, int32_t j, int32_t& hint) {
    const int32_t count = static_cast<int32_t>(x.big.size());
    if (count == 0 || x.big[count - 1] < j) return static_cast<size_t>(hint = count);
    hint = index_detail::first_holding_near(0, count - 1, hint, [&](int32_t k) { return x.big[k] >= j; });
    return static_cast<size_t>(hint);
}

// The walk back of the aftershock tests: events within LOOKBACK_DAYS before
// t, 64-bit, lo..i-1.
int32_t lookback_start(const EventCatalog& cat, const EventIndex& x, int32_t i, int32_t& hint) {
    const double lookback = LOOKBACK_DAYS;
    const double t = cat.dat[i];
    return walk_back_end(
        x, cat, i, [&](double d) { return t - d <= lookback; }, &hint);
}

// The latest event below node k (the last position of its rightmost block:
// within a cell, and in the index tree, positions ascend with the index).
int32_t last_event_below(const EventIndex& x, const MaxTree& t, bool by_cell, int32_t k) {
    while (k < t.size) k = 2 * k + 1;
    return position_event(x, by_cell, block_last(t, k - t.size));
}

// Runs of a cell's events shorter than this are looked at one by one: a
// heap of tree nodes costs more than it saves there.
constexpr int32_t SHORT_RUN = 48;

// Steps of the E1 look-back taken one by one before the search by magnitude.
constexpr int32_t FIRST_STEPS = 8;

// Larger magnitudes first: the nodes of the magnitude trees that cover the
// events of lo..i-1 that might reach event i with a radius of at most
// BIG_RADIUS_KM (every event of the range when the grid cannot narrow it),
// taken largest first. take(j) looks at a leaf's event and says whether to
// go on; floor(tree, by_cell, node) says whether a node can still hold an
// event worth looking at (larger than event i, or than the best found so
// far, or as large and later), asked again when the node comes up, since the
// best may have grown meanwhile. The search ends when no node passes: every
// event it did not look at cannot change the answer. The events of short
// runs of a cell, of the blocks at the ends of a run, and of every block that
// comes up are handed to take(j) one by one, whatever their magnitude, but
// for the blocks whose largest magnitude `enough` says cannot matter.
template <class Floor, class Enough, class Take>
void largest_first(const EventCatalog& cat, Search& s, int32_t i, int32_t lo, Floor floor, Enough enough, Take take) {
    const EventIndex& x = s.index;
    std::vector<Search::Open>& open = s.open;
    open.clear();
    auto less = [](const Search::Open& a, const Search::Open& b) { return a.max < b.max; };
    auto push = [&](const MaxTree& t, bool by_cell, int32_t k) {
        if (!floor(t, by_cell, k)) return;
        open.push_back({t.max[k], k, by_cell});
        std::push_heap(open.begin(), open.end(), less);
    };
    auto one_by_one = [&](bool by_cell, int32_t first, int32_t last) {
        const MaxTree& t = by_cell ? x.cell_small_mag : x.mag;
        for (int32_t b = first / MAG_BLOCK, b_last = last / MAG_BLOCK; b <= b_last; ++b) {
            if (!enough(t.max[t.size + b])) continue;
            const int32_t to = std::min(last, block_first(b) + MAG_BLOCK - 1);
            for (int32_t p = std::max(first, block_first(b)); p <= to; ++p) {
                if (!take(position_event(x, by_cell, p))) return false;
            }
        }
        return true;
    };
    // Positions first..last: the whole blocks by the nodes that cover them,
    // the positions before and after them one by one.
    auto cover = [&](bool by_cell, int32_t first, int32_t last) {
        const MaxTree& t = by_cell ? x.cell_small_mag : x.mag;
        const WholeBlocks b = whole_blocks(first, last);
        if (b.lo > b.hi) return one_by_one(by_cell, first, last);
        if (!one_by_one(by_cell, first, block_first(b.lo) - 1)) return false;
        if (!one_by_one(by_cell, block_first(b.hi + 1), last)) return false;
        int32_t l = b.lo + t.size, r = b.hi + t.size + 1;  // leaves [l, r)
        while (l < r) {
            if (l & 1) push(t, by_cell, l++);
            if (r & 1) push(t, by_cell, --r);
            l >>= 1;
            r >>= 1;
        }
        return true;
    };
    const bool go_on = near_ranges(
        x, near(cat, s, i, BIG_RADIUS_KM), lo, i - 1, AT_LOOKBACK,
        [&](int32_t first, int32_t last) {
            if (last - first >= SHORT_RUN) return cover(true, first, last);
            return one_by_one(true, first, last);
        },
        [&](int32_t from, int32_t to) { return cover(false, from - 1, to - 1); });
    if (!go_on) return;
    while (!open.empty()) {
        std::pop_heap(open.begin(), open.end(), less);
        const Search::Open o = open.back();
        open.pop_back();
        const MaxTree& t = o.by_cell ? x.cell_small_mag : x.mag;
        if (!floor(t, o.by_cell, o.node)) continue;  // the floor rose since it was pushed
        if (o.node >= t.size) {
            const int32_t b = o.node - t.size;
            for (int32_t p = block_first(b), last = block_last(t, b); p <= last; ++p) {
                if (!take(position_event(x, o.by_cell, p))) return;
            }
            continue;
        }
        push(t, o.by_cell, 2 * o.node);
        push(t, o.by_cell, 2 * o.node + 1);
    }
}

// The aftershock test of event i: among the earlier events within 30 days
// whose own rupture radius reaches i, the one of largest magnitude when that
// exceeds mag(i), the latest of equals; i itself when there is none. Which
// order the events are looked at in does not change it: the few of large
// radius one by one, the many of small radius largest first from the grid
// cells they may reach from, stopping at the first that is larger than every
// event left (or as large and later).
int32_t find_parent(const EventCatalog& cat, Search& s, int32_t i) {
    const EventIndex& x = s.index;
    const int32_t lo = lookback_start(cat, x, i, s.hint.lookback);
    const float mag = cat.mag[i];
    const float lat = placed_lat(x, cat, i);
    int32_t best = i;
    // Whether j can still be the answer by its magnitude: larger than i, and
    // than the best so far or as large and later.
    auto may_win = [&](int32_t j, float mj) {
        if (!(mj > mag)) return false;
        return best == i || mj > cat.mag[best] || (mj == cat.mag[best] && j > best);
    };
    auto reaches = [&](int32_t j) {
        const float radius = prepared_radius(x, j);
        return radius >= distance(x, i, j);
    };
    const size_t k0 = first_big_from(x, lo, s.hint.big);
    for (size_t k = k0; k < x.big.size() && x.big[k] < i; ++k) {
        const BigEvent& b = x.big_ev[k];
        const int32_t j = x.big[k];
        if (may_win(j, b.mag) && !beyond_by_latitude(lat, b.lat, b.reach_deg) && reaches(j)) best = j;
    }
    // The events of small radius reach at most BIG_RADIUS_KM.
    const double small_reach = reach_deg(BIG_RADIUS_KM);
    largest_first(
        cat, s, i, lo,
        [&](const MaxTree& t, bool by_cell, int32_t k) {
            if (best == i) return t.max[k] > mag;
            if (t.max[k] > cat.mag[best]) return true;
            // As large as the best: only a later event can still win.
            return t.max[k] == cat.mag[best] && last_event_below(x, t, by_cell, k) > best;
        },
        [&](float most) { return best == i ? most > mag : most >= cat.mag[best]; },
        [&](int32_t j) {
            if (may_win(j, cat.mag[j]) && !beyond_by_latitude(lat, placed_lat(x, cat, j), small_reach) && reaches(j)) {
                best = j;
            }
            return true;
        });
    return best;
}

// The E1 look-back of event m: is any earlier event within 30 days larger
// than m and within its own radius of m? The same events as the aftershock
// test, but the search stops at the first such event.
bool find_shock(const EventCatalog& cat, Search& s, int32_t m) {
    const EventIndex& x = s.index;
    const int32_t lo = lookback_start(cat, x, m, s.hint.shock);
    const float mag = cat.mag[m];
    if (!(range_max_mag(x, lo, m - 1) > mag)) return false;
    const float lat = placed_lat(x, cat, m);
    auto reaches = [&](int32_t j) {
        const float radius = prepared_radius(x, j);
        return radius >= distance(x, m, j);
    };
    // Screened by the reach of the events of small radius, BIG_RADIUS_KM:
    // those of large radius are all looked at from their own list.
    const double small_reach = reach_deg(BIG_RADIUS_KM);
    auto shock = [&](int32_t j) {
        return cat.mag[j] > mag && !beyond_by_latitude(lat, placed_lat(x, cat, j), small_reach) && reaches(j);
    };
    // The walk's own first steps: in a dense cluster a larger event that
    // reaches is most often among the last few.
    for (int32_t j = m - 1; j >= std::max(lo, m - FIRST_STEPS); --j) {
        if (shock(j)) return true;
    }
    const size_t k0 = first_big_from(x, lo, s.hint.shock_big);
    for (size_t k = k0; k < x.big.size() && x.big[k] < m; ++k) {
        const BigEvent& b = x.big_ev[k];
        if (b.mag > mag && !beyond_by_latitude(lat, b.lat, b.reach_deg) && reaches(x.big[k])) return true;
    }
    bool found = false;
    largest_first(
        cat, s, m, lo, [&](const MaxTree& t, bool, int32_t k) { return t.max[k] > mag; },
        [&](float most) { return most > mag; },
        [&](int32_t j) {
            found = shock(j);
            return !found;
        });
    return found;
}

// The tests made of event i, none when its slot held another event.
Search::Tests& tests_of(Search& s, int32_t i) {
    Search::Tests& t = s.tests[static_cast<uint32_t>(i) & s.index.prep_mask];
    if (t.event != i) t = {i, UNKNOWN, 0};
    return t;
}

// Each test once per event while it keeps its slot; made again, with the
// same answer, when the slot served another event meanwhile.
int32_t aftershock_parent(const EventCatalog& cat, Search& s, int32_t i) {
    Search::Tests& t = tests_of(s, i);
    if (t.parent == UNKNOWN) t.parent = find_parent(cat, s, i);
    return t.parent;
}

bool is_aftershock(const EventCatalog& cat, Search& s, int32_t m) {
    Search::Tests& t = tests_of(s, m);
    if (t.parent != UNKNOWN) return t.parent != m;
    if (t.shock == 0) t.shock = find_shock(cat, s, m) ? 1 : 2;
    return t.shock == 1;
}

// Is i followed within the time window and the distance range by an event at
// least as large? Only the events at least as large are looked at.
bool has_rival(const EventCatalog& cat, const RunParameters& p, Search& s, int32_t i) {
    const EventIndex& x = s.index;
    const double window = p.time_window;
    const double t = cat.dat[i];
    const float mag = cat.mag[i];
    const int32_t hi = walk_ahead_end(
        x, cat, i, [&](double d) { return d - t <= window; }, &s.hint.lookahead);
    const float lat = placed_lat(x, cat, i);
    const double range_reach = reach_deg(p.dist_range);
    auto not_rival = [&](int32_t j) {
        if (!(cat.mag[j] >= mag)) return true;
        if (beyond_by_latitude(lat, placed_lat(x, cat, j), range_reach)) return true;
        return !(p.dist_range >= distance(x, i, j));
    };
    // The events of large radius are left out of the cells' tree: when a
    // long run of a cell went to the tree, they are looked at one by one.
    bool by_tree = false;
    const bool none = near_ranges(
        x, near(cat, s, i, p.dist_range), i + 1, hi, AT_LOOKAHEAD,
        [&](int32_t first, int32_t last) {
            if (last - first < SHORT_RUN) {
                for (int32_t at = first; at <= last; ++at) {
                    if (!not_rival(x.cell_events[at])) return false;
                }
                return true;
            }
            by_tree = true;
            return positions_at_least(x, true, first, last, mag,
                                      [&](int32_t at) { return not_rival(x.cell_events[at]); });
        },
        [&](int32_t from, int32_t to) {
            return positions_at_least(x, false, from - 1, to - 1, mag, [&](int32_t at) { return not_rival(at + 1); });
        });
    if (!none) return true;
    if (!by_tree) return false;
    const size_t k0 = first_big_from(x, i + 1, s.hint.ahead_big);
    for (size_t k = k0; k < x.big.size() && x.big[k] <= hi; ++k) {
        if (x.big_ev[k].mag >= mag && !not_rival(x.big[k])) return true;
    }
    return false;
}

}  // namespace

void prepare_search(Search& s, const EventCatalog& cat, const RunParameters& p, int32_t max_slots) {
    // A search around event i looks at the events from the E1 scan's start,
    // less their own look-back, to the look-ahead's end.
    const double window = std::max(static_cast<double>(p.time_window), 0.0);  // NaN stays NaN
    const int32_t slots = event_slots(cat, 2.0 * window + LOOKBACK_DAYS, max_slots);
    build_index(s.index, cat, slots);
    s.tests.assign(s.index.prep.size(), Search::Tests{0, UNKNOWN, 0});
    s.found.clear();
    s.near[0] = s.near[1] = NearCells{};
    s.hint = Search::Hints{};
    prepare_records(s.records, s.index.prep.size(), s.index.prep_mask);
}

bool screen_e2(const EventCatalog& cat, const RunParameters& p, Search& s, RunState& st, int32_t i) {
    const float mag = cat.mag[i];
    if (!(mag >= p.e2_min_mag)) return false;
    const bool complete =
        (mag < MAG_SPLIT && cat.dat[i] >= START_BELOW_SPLIT) || (mag >= MAG_SPLIT && cat.dat[i] >= START_FROM_SPLIT);
    if (!complete) return false;

    const int32_t best = aftershock_parent(cat, s, i);
    if (best != i) {
        ++st.aftershock_count;
        char line[AFTERSHOCK_LINE_LEN];
        aftershock_line(cat, s.records, printed_count(st.aftershock_count), i, best, line);
        write_line(AFTERSHOCK_STREAM, std::string_view(line, AFTERSHOCK_LINE_LEN));
        return false;
    }
    return !has_rival(cat, p, s, i);
}

void collect_e1(const EventCatalog& cat, const RunParameters& p, Search& s, RunState& st, int32_t i) {
    const EventIndex& x = s.index;
    std::vector<Search::Found>& found = s.found;
    found.clear();
    const double t = cat.dat[i];
    const float mag = cat.mag[i];
    const float lat = placed_lat(x, cat, i);
    const double range_reach = reach_deg(p.dist_range);
    auto candidate = [&](int32_t m) {
        if (!(cat.mag[m] <= mag && cat.mag[m] >= p.e1_min_mag)) return;
        if (beyond_by_latitude(lat, placed_lat(x, cat, m), range_reach)) return;
        const float d = distance(x, i, m);
        if (p.dist_range >= d) found.push_back({m, d});
    };
    // The scan back ends at the first event too close in time or beyond the
    // window; the grid then hands out the candidates of the events passed.
    const float window = p.time_window;
    const int32_t lo = walk_back_end(
        x, cat, i,
        [&](double d) {
            const float dt = static_cast<float>(t - d);
            return dt <= window && dt >= MIN_SEPARATION_DAYS;
        },
        &s.hint.window);
    near_events(x, near(cat, s, i, p.dist_range), lo, i - 1, AT_WINDOW, [&](int32_t m) {
        candidate(m);
        return true;
    });
    std::sort(found.begin(), found.end(), [](const Search::Found& a, const Search::Found& b) { return a.m > b.m; });

    int32_t e1_count = 0;
    for (const Search::Found& f : found) {
        if (is_aftershock(cat, s, f.m)) continue;
        const float dt = static_cast<float>(t - cat.dat[f.m]);
        ++e1_count;
        if (e1_count == 1) open_group(st);
        char line[PAIR_LINE_LEN];
        pair_line(cat, s.records, printed_count(st.group_count), e1_count, i, f.m, f.d, dt, line);
        write_line(PAIR_STREAM, std::string_view(line, PAIR_LINE_LEN));
        write_line(STDOUT_STREAM, std::string_view(line, PAIR_LINE_LEN));
        st.ie1.slot.push_back(f.m);
    }
}

void report_e1_pairs(const EventCatalog& cat, const RunParameters& p, Search& s, RunState& st) {
    const EventIndex& x = s.index;
    const int64_t groups = st.group_count;
    for (int64_t g = 1; g <= groups; ++g) {
        const int32_t count = ie1_count(st.ie1, g);
        for (int32_t a = 1; a <= count; ++a) {
            poll_stop();  // a group of many E1 writes few lines: a stop signal is looked for here too
            int32_t jj = 0;
            for (int32_t b = a + 1; b <= count; ++b) {
                // Within a group a lower slot holds a later event.
                const int32_t ea = ie1(st.ie1, g, a);
                const int32_t eb = ie1(st.ie1, g, b);
                if (!(cat.mag[ea] >= cat.mag[eb])) continue;
                ++st.group_count;
                ++jj;
                const float dt = static_cast<float>(cat.dat[ea] - cat.dat[eb]);
                const float d = distance(x, ea, eb);
                if (p.dist_range >= d) {
                    char line[PAIR_LINE_LEN];
                    pair_line(cat, s.records, printed_count(st.group_count), jj, ea, eb, d, dt, line);
                    write_line(E1_PAIR_STREAM, std::string_view(line, PAIR_LINE_LEN));
                }
            }
        }
    }
}
