// event_index_impl: the walks over the time tree, the grid walk and the
// magnitude trees, kept in a header so the visitor of each search step is
// inlined into them.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>

namespace index_detail {

// A query narrows the columns only when its reach ends this far from the
// equator, a degree short of either pole (see near_ranges).
constexpr double POLE_CLEARANCE_DEG = 89.0;
// Added to the longitude half-width of a query, degrees (about 0.1 m): covers
// the double rounding of sin, cos and asin (some 1e-14 degree) and a point
// exactly on the bound, which col_of's floor could put one column off. Far
// below the pruning margin, so it costs nothing.
constexpr double LON_SLACK_DEG = 1e-6;
// From this longitude half-width on, a query takes every column: the range
// floor(lon - dlon) .. floor(lon + dlon) spans up to 2 dlon + 1 columns, which
// from dlon = 179.5 on would wrap round onto itself and miscount; 179 keeps
// half a degree clear of that.
constexpr double WHOLE_CIRCLE_DLON_DEG = 179.0;

// Bands of |latitude| of the longitude half-width tables, degrees, and how
// many; tables kept at once (one per limit asked for: a run asks for two).
constexpr double LON_BAND_DEG = 0.1;
constexpr int32_t LON_BANDS = 900;
constexpr size_t MAX_LON_TABLES = 4;

int32_t row_of(double lat);
int32_t col_of(double lon);

// Counts the events of each cell up to index `to` (not included), when `to`
// lies at or ahead of where the count stands; true when it then stands there.
inline bool count_up_to(const EventIndex& x, Bound b, int32_t to) {
    int32_t j = x.counts.upto[b];
    if (to < j) return false;
    for (; j < to; ++j) ++x.cell[x.cell_of[j]].count[b];
    x.counts.upto[b] = j;
    return true;
}

// Whether the events below node k of the time tree may end a walk whose
// condition is keep: one of them is NaN, or the least or the largest value
// fails (the condition holds on an interval, so if both ends hold, all do).
// Exact: the least and largest values are those of real events.
template <class Keep>
bool may_end(const EventIndex& x, int32_t k, Keep& keep) {
    if (x.time_nan[k]) return true;
    if (!(x.time_min[k] <= x.time_max[k])) return false;  // no event below (padding)
    return !keep(x.time_min[k]) || !keep(x.time_max[k]);
}

// The highest block at most `block` that may end the walk, -1 if none.
template <class Keep>
int32_t last_ending_block(const EventIndex& x, int32_t block, Keep& keep) {
    const int32_t size = x.time_size;
    int32_t k = size + block;
    for (;;) {
        if (may_end(x, k, keep)) {
            while (k < size) k = may_end(x, 2 * k + 1, keep) ? 2 * k + 1 : 2 * k;
            return k - size;
        }
        while (k % 2 == 0) k /= 2;  // a left child: its left neighbour is that of its parent
        if (k == 1) return -1;
        --k;  // the left sibling
    }
}

// The lowest block at least `block` that may end the walk, -1 if none.
template <class Keep>
int32_t first_ending_block(const EventIndex& x, int32_t block, Keep& keep) {
    const int32_t size = x.time_size;
    if (block >= size) return -1;
    int32_t k = size + block;
    for (;;) {
        if (may_end(x, k, keep)) {
            while (k < size) k = may_end(x, 2 * k, keep) ? 2 * k : 2 * k + 1;
            return k - size;
        }
        while (k % 2 == 1) {  // a right child: its right neighbour is that of its parent
            if (k == 1) return -1;
            k /= 2;
        }
        ++k;  // the right sibling
    }
}

// The lowest index of lo..hi at which the monotone `holds` (false, then
// true) is true, given that it is true at hi. The halving has no branch that
// depends on the data, so the processor never guesses it wrong.
template <class Holds>
int32_t first_holding(int32_t lo, int32_t hi, Holds holds) {
    int32_t base = lo, n = hi - lo + 1;  // the answer lies in base..base+n-1
    while (n > 1) {
        const int32_t half = n / 2;
        base = holds(base + half - 1) ? base : base + half;
        n -= half;
    }
    return base;
}

// The same, searched outward from `hint` (a guess, clamped to lo..hi) in
// doubling steps: the cost grows with the log of the guess's distance from
// the answer, so a guess from the last search of a moving bound costs a
// few steps.
template <class Holds>
int32_t first_holding_near(int32_t lo, int32_t hi, int32_t hint, Holds holds) {
    const int32_t h = std::clamp(hint, lo, hi);
    if (holds(h)) {
        int32_t top = h;  // holds there: the answer lies in lo..top
        for (int32_t step = 1;; step *= 2) {
            const int32_t probe = top - step;
            if (probe < lo) return first_holding(lo, top, holds);
            if (!holds(probe)) return first_holding(probe + 1, top, holds);
            top = probe;
        }
    }
    int32_t bottom = h;  // does not hold there: the answer lies in bottom+1..hi
    for (int32_t step = 1;; step *= 2) {
        const int32_t probe = bottom + step;
        if (probe >= hi) return first_holding(bottom + 1, hi, holds);
        if (holds(probe)) return first_holding(bottom + 1, probe, holds);
        bottom = probe;
    }
}

// The first position p of v[begin..end) (ascending) with v[p] >= value; end if none.
inline int32_t lower_bound_in(const int32_t* v, int32_t begin, int32_t end, int32_t value) {
    if (begin == end || v[end - 1] < value) return end;
    return first_holding(begin, end - 1, [&](int32_t p) { return v[p] >= value; });
}

// Runs bisected one after another before a walk goes over to the time
// tree: a catalog of many short runs is walked through the tree.
constexpr int32_t BISECTED_RUNS = 3;

// The number of the run that holds index j, and its first index.
inline int32_t run_number(const EventIndex& x, int32_t j) {
    return static_cast<int32_t>(std::upper_bound(x.run_first.begin(), x.run_first.end(), j) - x.run_first.begin()) - 1;
}
inline int32_t run_containing(const EventIndex& x, int32_t j) { return x.run_first[run_number(x, j)]; }

// The walk back from index j on, through the time tree: the rest of j's
// block one by one, then whole blocks that cannot end it passed at once.
template <class Keep>
int32_t tree_walk_back(const EventIndex& x, const EventCatalog& cat, int32_t j, Keep& keep) {
    int32_t block = (j - 1) / TIME_BLOCK;
    for (const int32_t first = block * TIME_BLOCK + 1; j >= first; --j) {
        if (!keep(cat.dat[j])) return j + 1;
    }
    while (block > 0) {
        block = last_ending_block(x, block - 1, keep);
        if (block < 0) return 1;
        for (j = std::min((block + 1) * TIME_BLOCK, x.n); j >= block * TIME_BLOCK + 1; --j) {
            if (!keep(cat.dat[j])) return j + 1;
        }
    }
    return 1;
}

// The walk ahead from index j on, likewise.
template <class Keep>
int32_t tree_walk_ahead(const EventIndex& x, const EventCatalog& cat, int32_t j, Keep& keep) {
    int32_t block = (j - 1) / TIME_BLOCK;
    for (const int32_t last = std::min((block + 1) * TIME_BLOCK, x.n); j <= last; ++j) {
        if (!keep(cat.dat[j])) return j - 1;
    }
    const int32_t blocks = (x.n + TIME_BLOCK - 1) / TIME_BLOCK;
    while (block + 1 < blocks) {
        block = first_ending_block(x, block + 1, keep);
        if (block < 0 || block >= blocks) return x.n;
        const int32_t last = std::min((block + 1) * TIME_BLOCK, x.n);
        for (j = block * TIME_BLOCK + 1; j <= last; ++j) {
            if (!keep(cat.dat[j])) return j - 1;
        }
    }
    return x.n;
}

// The first position p of v[begin..end) (ascending) with v[p] >= value,
// found by steps that double back from `end`: the cost grows with the log of
// end - p, not of the whole range.
inline int32_t lower_bound_back(const int32_t* v, int32_t begin, int32_t end, int32_t value) {
    int32_t hi = end;  // v[hi..end) >= value
    int32_t lo = begin;
    for (int32_t step = 1;; step *= 2) {
        const int32_t probe = hi - step;
        if (probe < begin) break;
        if (v[probe] < value) {
            lo = probe + 1;
            break;
        }
        hi = probe;
    }
    return lower_bound_in(v, lo, hi, value);
}

// The same, by steps that double ahead from `begin`.
inline int32_t lower_bound_ahead(const int32_t* v, int32_t begin, int32_t end, int32_t value) {
    int32_t lo = begin;  // v[begin..lo) < value
    int32_t hi = end;
    for (int32_t step = 1;; step *= 2) {
        const int32_t probe = lo + step - 1;
        if (probe >= end) break;
        if (v[probe] >= value) {
            hi = probe;
            break;
        }
        lo = probe + 1;
    }
    return lower_bound_in(v, lo, hi, value);
}

// Visits the events at positions first..last of cell_events.
template <class Visit>
bool visit_positions(const EventIndex& x, int32_t first, int32_t last, Visit& visit) {
    for (int32_t at = first; at <= last; ++at) {
        if (!visit(x.cell_events[at])) return false;
    }
    return true;
}

// The positions below node k of tree t whose magnitude is at least floor,
// in ascending order.
template <class Leaf>
bool positions_below(const EventIndex& x, const MaxTree& t, bool by_cell, int32_t k, float floor, Leaf& leaf) {
    if (!(t.max[k] >= floor)) return true;
    if (k < t.size) {
        return positions_below(x, t, by_cell, 2 * k, floor, leaf) &&
               positions_below(x, t, by_cell, 2 * k + 1, floor, leaf);
    }
    for (int32_t p = block_first(k - t.size), last = block_last(t, k - t.size); p <= last; ++p) {
        if (position_mag(x, by_cell, p) >= floor && !leaf(p)) return false;
    }
    return true;
}

}  // namespace index_detail

template <class Keep>
int32_t walk_back_end(const EventIndex& x, const EventCatalog& cat, int32_t i, Keep keep, int32_t* hint) {
    using namespace index_detail;
    int32_t j = i - 1;
    if (j < 1 || !keep(cat.dat[j])) return i;
    // Every event of j..i-1 keeps. Within j's run dat ascends and keep holds
    // on an interval that holds dat[j], so the events that keep are the top
    // of the run: bisection finds where they start, from the hint outward.
    for (int32_t runs = 0; runs < BISECTED_RUNS; ++runs) {
        const int32_t first = run_containing(x, j);
        auto keeps = [&](int32_t k) { return keep(cat.dat[k]); };
        const int32_t lo = hint ? first_holding_near(first, j, *hint, keeps) : first_holding(first, j, keeps);
        if (hint) *hint = lo;
        if (lo > first || first == 1) return lo;
        j = first - 1;
        if (!keep(cat.dat[j])) return first;
    }
    return tree_walk_back(x, cat, j, keep);
}

template <class Keep>
int32_t walk_ahead_end(const EventIndex& x, const EventCatalog& cat, int32_t i, Keep keep, int32_t* hint) {
    using namespace index_detail;
    int32_t j = i + 1;
    if (j > x.n || !keep(cat.dat[j])) return i;
    for (int32_t runs = 0; runs < BISECTED_RUNS; ++runs) {
        const int32_t r = run_number(x, j);
        const int32_t last = r + 1 < static_cast<int32_t>(x.run_first.size()) ? x.run_first[r + 1] - 1 : x.n;
        // The highest keeping index: one below the first that does not keep
        // (keep holds at j), or last.
        auto ends = [&](int32_t k) { return !keep(cat.dat[k]); };
        const int32_t lo = !ends(last) ? last
                           : hint      ? first_holding_near(j, last, *hint + 1, ends) - 1
                                       : first_holding(j, last, ends) - 1;
        if (hint) *hint = lo;
        if (lo < last || last == x.n) return lo;
        j = last + 1;
        if (!keep(cat.dat[j])) return last;
    }
    return tree_walk_ahead(x, cat, j, keep);
}

template <class Cells, class Whole>
bool near_ranges(const EventIndex& x, const NearCells& nc, int32_t lo, int32_t hi, Bound far, Cells cells,
                 Whole whole) {
    using namespace index_detail;
    if (lo > hi) return true;
    if (nc.whole) return whole(lo, hi);
    const int32_t* base = x.cell_events.data();
    const int32_t c = nc.center;
    if (hi < c) {
        const bool counted = far != NO_BOUND && count_up_to(x, far, lo);
        for (const NearCells::Run& r : nc.runs) {
            const int32_t stop = hi == c - 1 ? r.at : lower_bound_back(base, r.begin, r.at, hi + 1);
            const int32_t first =
                counted ? r.begin + x.cell[r.cell].count[far] : lower_bound_back(base, r.begin, stop, lo);
            if (first < stop && !cells(first, stop - 1)) return false;
        }
    } else {
        const bool counted = far != NO_BOUND && count_up_to(x, far, hi + 1);
        for (const NearCells::Run& r : nc.runs) {
            const int32_t first =
                lo == c + 1 ? r.at + (r.at < r.end && base[r.at] == c) : lower_bound_ahead(base, r.at, r.end, lo);
            const int32_t stop =
                counted ? r.begin + x.cell[r.cell].count[far] : lower_bound_ahead(base, first, r.end, hi + 1);
            if (first < stop && !cells(first, stop - 1)) return false;
        }
    }
    return true;
}

template <class Visit>
bool near_events(const EventIndex& x, const NearCells& nc, int32_t lo, int32_t hi, Bound far, Visit visit) {
    return near_ranges(
        x, nc, lo, hi, far,
        [&](int32_t first, int32_t last) { return index_detail::visit_positions(x, first, last, visit); },
        [&](int32_t from, int32_t to) {
            for (int32_t j = from; j <= to; ++j) {
                if (!visit(j)) return false;
            }
            return true;
        });
}

template <class Leaf>
bool positions_at_least(const EventIndex& x, bool by_cell, int32_t first, int32_t last, float floor, Leaf leaf) {
    using namespace index_detail;
    const MaxTree& t = by_cell ? x.cell_small_mag : x.mag;
    auto one_by_one = [&](int32_t from, int32_t to) {
        for (int32_t p = from; p <= to; ++p) {
            if (position_mag(x, by_cell, p) >= floor && !leaf(p)) return false;
        }
        return true;
    };
    // The whole blocks, the positions before and after them one by one.
    const WholeBlocks b = whole_blocks(first, last);
    if (b.lo > b.hi) return one_by_one(first, last);
    if (!one_by_one(first, block_first(b.lo) - 1)) return false;
    // The nodes that cover the blocks: those of the left end in ascending
    // order, those of the right end in descending order.
    int32_t left[32], right[32];
    int32_t nl = 0, nr = 0;
    for (int32_t l = b.lo + t.size, r = b.hi + t.size + 1; l < r; l >>= 1, r >>= 1) {
        if (l & 1) left[nl++] = l++;
        if (r & 1) right[nr++] = --r;
    }
    for (int32_t k = 0; k < nl; ++k) {
        if (!positions_below(x, t, by_cell, left[k], floor, leaf)) return false;
    }
    for (int32_t k = nr - 1; k >= 0; --k) {
        if (!positions_below(x, t, by_cell, right[k], floor, leaf)) return false;
    }
    return one_by_one(block_first(b.hi + 1), last);
}
