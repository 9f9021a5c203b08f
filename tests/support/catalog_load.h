// catalog_load: a whole catalog loaded in a test or a fuzz harness, by
// load_events or by the general reader alone (one statement per event into a
// fresh event, as a line the bulk scan does not take is read), with the
// diagnostic of a failure: what the checks of the one-pass loading compare.
#pragma once

#include <cstdint>
#include <string>

#include "event_catalog.h"
#include "support/fatal.h"
#include "text_io.h"

struct LoadedCatalog {
    EventCatalog cat;     // the events read before any failure
    std::string failure;  // the diagnostic, or "" after a complete read
};

// Loads `count` events of `layout` from `file` (a regular file or a named pipe).
inline LoadedCatalog load_catalog(const std::string& file, int32_t count, Layout layout, bool general) {
    reset_streams();
    set_fatal_hook(throw_fatal);
    LoadedCatalog out;
    try {
        connect_stream(STDIN_STREAM, file);
        if (general) {
            for (int32_t k = 0; k < count; ++k) {
                CatalogEvent ev{};
                ev.tim = make_text("");
                ev.nam = ev.tim;
                read_event_statement(ev, STDIN_STREAM, layout);
                add_event(out.cat, ev);
            }
        } else {
            load_events(out.cat, STDIN_STREAM, count, layout);
        }
        close_all_streams();
    } catch (const Fatal&) {
        out.failure = std::string(last_diagnostic());
    }
    reset_streams();
    return out;
}
