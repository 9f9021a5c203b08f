// The pieces of the event index that the searches stand on, each against the
// plain way of getting the same answer: the searches of sorted lists, the
// walks over time (sorted runs, runs broken by disorder and NaN, with and
// without a hint), the largest magnitude over a range, and the positions of
// a tree at or above a floor. The differential tests catch a fault in any
// of them too, but only as a report that differs; these name the piece.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "event_catalog.h"
#include "event_index.h"
#include "random_catalog.h"
#include "text_io.h"

namespace {

using namespace index_detail;

constexpr double NAN_DAT = std::numeric_limits<double>::quiet_NaN();

// A sorted list of `count` values from 0 to top, repeats likely.
std::vector<int32_t> sorted_values(rc::Rng& r, int32_t count, int32_t top) {
    std::vector<int32_t> v(static_cast<size_t>(count));
    for (int32_t& x : v) x = static_cast<int32_t>(rc::between(r, 0, top));
    std::sort(v.begin(), v.end());
    return v;
}

TEST(EventIndex, SearchesOfSortedListsMatchTheStandardOnes) {
    rc::Rng r = rc::make_rng(7);
    for (int32_t round = 0; round < 400; ++round) {
        const int32_t count = static_cast<int32_t>(rc::between(r, 0, 70));
        const std::vector<int32_t> v = sorted_values(r, count, static_cast<int32_t>(rc::between(r, 0, 40)));
        const int32_t* p = v.data();
        for (int32_t begin = 0; begin <= count; begin += std::max<int32_t>(1, count / 5)) {
            for (int32_t end = begin; end <= count; ++end) {
                for (int32_t value = -1; value <= 42; ++value) {
                    const int32_t want = static_cast<int32_t>(std::lower_bound(p + begin, p + end, value) - p);
                    ASSERT_EQ(lower_bound_in(p, begin, end, value), want) << begin << ".." << end << " " << value;
                    ASSERT_EQ(lower_bound_back(p, begin, end, value), want) << begin << ".." << end << " " << value;
                    ASSERT_EQ(lower_bound_ahead(p, begin, end, value), want) << begin << ".." << end << " " << value;
                }
            }
        }
    }
}

TEST(EventIndex, FirstHoldingFromAnyHint) {
    // holds(k) is false below `at` and true from it on, at in lo..hi.
    for (int32_t lo = 0; lo < 4; ++lo) {
        for (int32_t hi = lo; hi < lo + 40; ++hi) {
            for (int32_t at = lo; at <= hi; ++at) {
                auto holds = [&](int32_t k) { return k >= at; };
                ASSERT_EQ(first_holding(lo, hi, holds), at);
                for (int32_t hint = lo - 3; hint <= hi + 3; ++hint) {
                    ASSERT_EQ(first_holding_near(lo, hi, hint, holds), at) << lo << ".." << hi << " hint " << hint;
                }
            }
        }
    }
}

// A catalog of `count` events whose dat ascend with breaks: sorted runs,
// steps back, equal times and NaN, and magnitudes with NaN.
EventCatalog broken_catalog(rc::Rng& r, int32_t count) {
    EventCatalog cat;
    double t = 100.0;
    for (int32_t i = 1; i <= count; ++i) {
        CatalogEvent ev{};
        ev.tim = make_text("t");
        ev.nam = ev.tim;
        ev.lat = static_cast<float>(rc::uniform(r, 30.0, 32.0));
        ev.lon = static_cast<float>(rc::uniform(r, 140.0, 142.0));
        ev.mag = rc::chance(r, 0.03) ? std::numeric_limits<float>::quiet_NaN()
                                     : static_cast<float>(rc::uniform(r, 2.0, 7.0));
        const double u = rc::uniform(r);
        if (u < 0.05) {
            t -= rc::uniform(r, 0.0, 40.0);  // out of order
        } else if (u > 0.15) {
            t += rc::exponential(r, 2.0);  // u in 0.05..0.15: the same time again
        }
        ev.dat = rc::chance(r, 0.02) ? NAN_DAT : t;
        add_event(cat, ev);
    }
    return cat;
}

// Calls check(r, cat, x) for `rounds` broken catalogs of up to `most`
// events and their index.
template <class Check>
void over_broken_catalogs(uint64_t seed, int32_t rounds, int32_t most, Check check) {
    rc::Rng r = rc::make_rng(seed);
    for (int32_t round = 0; round < rounds; ++round) {
        const EventCatalog cat = broken_catalog(r, static_cast<int32_t>(rc::between(r, 1, most)));
        EventIndex x;
        build_index(x, cat);
        check(r, cat, x);
    }
}

TEST(EventIndex, WalksEndWhereTheStepByStepWalkEnds) {
    over_broken_catalogs(11, 30, 600, [](rc::Rng& r, const EventCatalog& cat, const EventIndex& x) {
        int32_t back_hint = 1, ahead_hint = 1;
        for (int32_t i = 1; i <= cat.n; ++i) {
            const double t = cat.dat[i];
            const double span = rc::uniform(r, 0.0, 60.0);
            auto back = [&](double d) { return t - d <= span; };
            auto ahead = [&](double d) { return d - t <= span; };
            int32_t want_lo = i;
            while (want_lo > 1 && back(cat.dat[want_lo - 1])) --want_lo;
            int32_t want_hi = i;
            while (want_hi < cat.n && ahead(cat.dat[want_hi + 1])) ++want_hi;
            ASSERT_EQ(walk_back_end(x, cat, i, back, nullptr), want_lo) << "event " << i;
            ASSERT_EQ(walk_back_end(x, cat, i, back, &back_hint), want_lo) << "event " << i << ", with a hint";
            ASSERT_EQ(walk_ahead_end(x, cat, i, ahead, nullptr), want_hi) << "event " << i;
            ASSERT_EQ(walk_ahead_end(x, cat, i, ahead, &ahead_hint), want_hi) << "event " << i << ", with a hint";
        }
    });
}

TEST(EventIndex, LargestMagnitudeAndPositionsAtLeastAFloorMatchAScan) {
    over_broken_catalogs(13, 20, 500, [](rc::Rng& r, const EventCatalog& cat, const EventIndex& x) {
        for (int32_t q = 0; q < 300; ++q) {
            const int32_t lo = static_cast<int32_t>(rc::between(r, 1, cat.n));
            const int32_t hi = static_cast<int32_t>(rc::between(r, lo - 1, cat.n));
            float want = -std::numeric_limits<float>::infinity();
            for (int32_t j = lo; j <= hi; ++j) {
                if (cat.mag[j] > want) want = cat.mag[j];
            }
            ASSERT_EQ(range_max_mag(x, lo, hi), want) << lo << ".." << hi;

            const float floor = static_cast<float>(rc::uniform(r, 2.0, 7.5));
            for (const bool by_cell : {false, true}) {
                const int32_t first = lo - 1, last = hi - 1;  // positions of either tree
                std::vector<int32_t> scan, got;
                for (int32_t p = first; p <= last; ++p) {
                    if (position_mag(x, by_cell, p) >= floor) scan.push_back(p);
                }
                positions_at_least(x, by_cell, first, last, floor, [&](int32_t p) {
                    got.push_back(p);
                    return true;
                });
                ASSERT_EQ(got, scan) << (by_cell ? "cells " : "indices ") << first << ".." << last << " from " << floor;
            }
        }
    });
}

// The slots of the per-event tables: twice the most events within the span
// of one another, as a power of two from the floor to the cap; the cap for
// a catalog out of time order or a span that is not a number of days.
TEST(EventIndex, SlotsHoldEveryEventOfASpanTwice) {
    constexpr double INF = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        int32_t events;
        double per_day;     // events per day, dat ascending from day 1000
        int32_t flaw_at;    // this event's dat: a step back (or NaN); 0 for none
        double flaw_dat;
        double span_days;
        int32_t max_slots;
        int32_t want;
    };
    const Case cases[] = {
        {"no events", 0, 1.0, 0, 0.0, 30.0, PREP_SLOTS_MAX, PREP_SLOTS_MIN},
        {"sparse: the floor", 10000, 1.0, 0, 0.0, 30.0, PREP_SLOTS_MAX, PREP_SLOTS_MIN},
        {"10,001 within the span", 20000, 10.0, 0, 0.0, 1000.0, PREP_SLOTS_MAX, 1 << 15},
        {"the cap", 20000, 10.0, 0, 0.0, 1000.0, 1 << 13, 1 << 13},
        {"all within the span", 5000, 100.0, 0, 0.0, 1000.0, PREP_SLOTS_MAX, 1 << 14},
        {"one step back", 20000, 10.0, 7000, 1000.5, 30.0, PREP_SLOTS_MAX, PREP_SLOTS_MAX},
        {"equal times are in order", 20000, 10.0, 7000, 1000.0 + 6998 / 10.0, 30.0, PREP_SLOTS_MAX, PREP_SLOTS_MIN},
        {"a NaN time", 20000, 10.0, 1, NAN_DAT, 30.0, PREP_SLOTS_MAX, PREP_SLOTS_MAX},
        {"a NaN span", 100, 1.0, 0, 0.0, NAN_DAT, PREP_SLOTS_MAX, PREP_SLOTS_MAX},
        {"an infinite span", 100, 1.0, 0, 0.0, INF, 1 << 13, 1 << 13},
        {"infinite times", 3000, 1.0, 3000, INF, 30.0, PREP_SLOTS_MAX, PREP_SLOTS_MIN},
    };
    for (const Case& c : cases) {
        EventCatalog cat;
        for (int32_t i = 1; i <= c.events; ++i) {
            CatalogEvent ev{};
            ev.dat = i == c.flaw_at ? c.flaw_dat : 1000.0 + (i - 1) / c.per_day;
            add_event(cat, ev);
        }
        EXPECT_EQ(event_slots(cat, c.span_days, c.max_slots), c.want) << c.what;
    }
}

}  // namespace
