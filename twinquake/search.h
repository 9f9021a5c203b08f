// search: the three steps of twinquake's pair search over a loaded catalog:
// screening each event as an E2 (with the aftershock report), collecting the
// E1 of each E2 (the pair report and its echo), and the E1-pair report.
//
// The steps give the records the step-by-step rules give, and get there
// without walking time windows event by event: they ask the event index for
// the events that can matter. What they keep between them is prepared once
// per run, after loading (prepare_search).
// Does not own reading the parameters or the catalog, nor connecting or
// closing files (twinquake's main), nor the layout of records (records).
#pragma once

#include <cstdint>
#include <vector>

#include "event_catalog.h"
#include "event_index.h"
#include "records.h"
#include "run_state.h"

// What the steps keep between them over one run.
struct Search {
    EventIndex index;  // prepared points, radii, time and magnitude trees, grid
    // The aftershock tests made of one event: an E1 candidate is asked about
    // again by later E2. Slot i & index.prep_mask, as the prepared points.
    struct Tests {
        int32_t event;   // the event they are of; 0 for none
        int32_t parent;  // aftershock test: its parent, itself, or -1 not made yet
        uint8_t shock;   // E1 look-back: 0 not made yet, 1 an aftershock, 2 not
    };
    std::vector<Tests> tests;
    struct Found {
        int32_t m;  // catalog index of an E1 candidate
        float d;    // its distance from the E2, km
    };
    std::vector<Found> found;  // E1 candidates of the current E2
    struct Open {
        float max;     // the largest magnitude below the node
        int32_t node;  // node of the magnitude tree
        bool by_cell;  // a node of index.cell_small_mag, else of index.mag
    };
    std::vector<Open> open;  // nodes still to look at in an aftershock test, largest first
    struct Hints {
        int32_t lookback = 1;   // where the last aftershock look-back of a candidate started
        int32_t shock = 1;      // where the last E1 look-back started
        int32_t lookahead = 1;  // where the last look-ahead ended
        int32_t window = 1;     // where the last E1 scan ended
        int32_t big = 0;        // where the events of large radius of the last look-back started (in x.big)
        int32_t shock_big = 0;  // the same of the last E1 look-back
        int32_t ahead_big = 0;  // the same after the last look-ahead's candidate
    };
    Hints hint;             // where the walks of each kind ended last: the next starts there
    NearCells near[2];      // the cells of the last two searches (search.cpp: near)
    int32_t near_last = 0;  // which of them was asked for last
    RecordCache records;    // per-event pieces of the records
};

// Prepares the search over the loaded catalog with the run's parameters;
// once per run, before the main pass. `max_slots` caps the slots of the
// per-event tables (tests use few, so that events share them).
void prepare_search(Search& s, const EventCatalog& cat, const RunParameters& p, int32_t max_slots = PREP_SLOTS_MAX);

// Decides whether event i is an E2; writes an aftershock record when it is an
// aftershock of an earlier, larger event.
bool screen_e2(const EventCatalog& cat, const RunParameters& p, Search& s, RunState& st, int32_t i);
// Writes the pair records of E2 i (pair file and standard output) and stores its E1.
void collect_e1(const EventCatalog& cat, const RunParameters& p, Search& s, RunState& st, int32_t i);
// Writes the E1-pair records of every group.
void report_e1_pairs(const EventCatalog& cat, const RunParameters& p, Search& s, RunState& st);
