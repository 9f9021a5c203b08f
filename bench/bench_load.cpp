// Loading a catalog: load_events over a file of common lines in the labelled
// layout, timed per line. The lines are made up here, shaped as gen_catalog
// writes them (a 24-character origin time, three decimals of latitude and
// longitude, one of depth and magnitude, eight of the event time, a short
// label); QUAKE_BENCH_CATALOG names a catalog file to load instead (its
// lines counted first), merged_all.cat say.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "event_catalog.h"
#include "text_io.h"

namespace {

constexpr int32_t CATALOG_STREAM = 20;  // a stream no program of the toolkit reads

struct Catalog {
    std::string file;  // its path
    int32_t lines;     // its lines
    bool scratch;      // made up here: removed at the end
    ~Catalog() {
        if (scratch) unlink(file.c_str());
    }
};

// `count` made-up lines in a scratch file, the same on every run.
Catalog made_up(int32_t count) {
    char name[] = "/tmp/bench_load_XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    std::ofstream out(name, std::ios::binary);
    uint64_t x = 88172645463325252ull;  // xorshift state
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    };
    double dat = 25567.0;  // 1 January 1970, in days from 1 January 1900
    for (int32_t k = 1; k <= count; ++k) {
        dat += static_cast<double>(next() % 3000) * 1e-5;
        const double lat = static_cast<double>(next() % 180000) / 1000.0 - 90.0;
        const double lon = static_cast<double>(next() % 360000) / 1000.0 - 180.0;
        const double dep = static_cast<double>(next() % 7000) / 10.0;
        const double mag = 2.5 + static_cast<double>(next() % 60) / 10.0;
        char line[160];
        std::snprintf(line, sizeof line, "1970-01-01T%02d:%02d:%02d.%03dZ %.3f %.3f %.1f %.1f %.8f ev%d\n",
                      static_cast<int>(next() % 24), static_cast<int>(next() % 60), static_cast<int>(next() % 60),
                      static_cast<int>(next() % 1000), lat, lon, dep, mag, dat, k);
        out << line;
    }
    return {name, count, true};
}

// The catalog named by QUAKE_BENCH_CATALOG, its lines counted.
Catalog named(const char* path) {
    std::ifstream in(path, std::ios::binary);
    int32_t lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return {path, lines, false};
}

void load_catalog(benchmark::State& state) {
    const char* path = std::getenv("QUAKE_BENCH_CATALOG");
    static const Catalog c = path ? named(path) : made_up(200000);
    for (auto _ : state) {
        connect_stream(CATALOG_STREAM, c.file);
        EventCatalog cat;
        load_events(cat, CATALOG_STREAM, c.lines, Layout::labelled);
        close_stream(CATALOG_STREAM);
        benchmark::DoNotOptimize(cat.n);
    }
    state.SetItemsProcessed(state.iterations() * c.lines);
}
BENCHMARK(load_catalog)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
