// Laying out one pair record, the line twinquake writes twice per E1 found:
// through the whole PAIR_TEMPLATE (as the reference search does) and from
// the per-event pieces (as twinquake does), for the same values; one
// aftershock record whose aftershock is new each time, as in a run; and one
// F field of a record by format_template and by the formatter made for it.
#include <benchmark/benchmark.h>

#include <vector>

#include "event_catalog.h"
#include "records.h"
#include "templates.h"

namespace {

// Two events of the worked example of a complete run.
EventCatalog two_events() {
    EventCatalog cat;
    CatalogEvent ev{make_text("2000-01-05T00:00:00"), 40.05f, 20.05f, 10.0f, 5.5f, 36528.0, make_text("NC")};
    add_event(cat, ev);
    ev = {make_text("2000-01-02T12:00:00"), 40.10f, 20.10f, 12.0f, 4.5f, 36525.5, make_text("NB")};
    add_event(cat, ev);
    return cat;
}

void pair_line_template(benchmark::State& state) {
    static const RecordTemplate t = parse_template(PAIR_TEMPLATE);
    const EventCatalog cat = two_events();
    const int32_t group = 1, count = 1;
    const float distance = 7.2f, dt = 2.5f;
    char line[MAX_LINE_LENGTH];
    for (auto _ : state) {
        IoItem values[PAIR_VALUES];
        pair_values(cat, group, count, 1, 2, distance, dt, values);
        benchmark::DoNotOptimize(format_template(t, values, PAIR_VALUES, line));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(pair_line_template);

void pair_line_pieces(benchmark::State& state) {
    const EventCatalog cat = two_events();
    RecordCache rc;
    prepare_records(rc, static_cast<size_t>(cat.n) + 1, ~0u);
    char line[PAIR_LINE_LEN];
    for (auto _ : state) {
        pair_line(cat, rc, 1, 1, 1, 2, 7.2f, 2.5f, line);
        benchmark::DoNotOptimize(line);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(pair_line_pieces);

void aftershock_line_fresh(benchmark::State& state) {
    // A larger event and 1000 aftershocks of it, each laid out in place.
    EventCatalog cat;
    for (int32_t k = 0; k <= 1000; ++k) {
        const float f = static_cast<float>(k);
        CatalogEvent ev{make_text("2011-03-11T05:46:24.120Z"),
                        38.297f + f * 0.001f,
                        142.373f - f * 0.002f,
                        29.0f + f * 0.1f,
                        7.1f - f * 0.001f,
                        40612.24055694 + k * 0.01,
                        make_text("official")};
        add_event(cat, ev);
    }
    RecordCache rc;
    prepare_records(rc, static_cast<size_t>(cat.n) + 1, ~0u);
    char line[AFTERSHOCK_LINE_LEN];
    int32_t i = 2;
    for (auto _ : state) {
        aftershock_line(cat, rc, i, i, 1, line);
        benchmark::DoNotOptimize(line);
        benchmark::ClobberMemory();
        i = i == cat.n ? 2 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(aftershock_line_fresh);

// Latitudes of catalog events, 32-bit.
std::vector<float> latitudes() {
    std::vector<float> v;
    for (int32_t k = 0; k < 4096; ++k) v.push_back(static_cast<float>((k * 7919) % 180000 - 90000) / 1000.0f);
    return v;
}

void f8_3_template(benchmark::State& state) {
    static const RecordTemplate t = parse_template("(f8.3)");
    const std::vector<float> v = latitudes();
    char line[MAX_LINE_LENGTH];
    size_t k = 0;
    for (auto _ : state) {
        const IoItem item = io(v[k++ % v.size()]);
        benchmark::DoNotOptimize(format_template(t, &item, 1, line));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(f8_3_template);

void f8_3_made(benchmark::State& state) {
    const std::vector<float> v = latitudes();
    char line[8];
    size_t k = 0;
    for (auto _ : state) {
        lay_field<template_field("(f8.3)", 1)>(line, v[k++ % v.size()]);
        benchmark::DoNotOptimize(line);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(f8_3_made);

}  // namespace

BENCHMARK_MAIN();
