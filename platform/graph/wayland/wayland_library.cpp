/*
 * Fills the shared table of Wayland client pointers at run time, by name.
 */
#include "wayland_library.h"

#include "client_library.h"

namespace graph {
namespace {

bool Load(WaylandFunctions& table) {
    ClientLibrary library("libwayland-client.so.0");
#define GRAPH_WAYLAND_TAKE(name) library.Take("wl_" #name, table.name);
    GRAPH_WAYLAND_FUNCTIONS(GRAPH_WAYLAND_TAKE)
#undef GRAPH_WAYLAND_TAKE
    return library.complete();
}

}  // namespace

WaylandFunctions wayland_functions;

bool LoadWaylandClient() {
    // The static runs Load once, even under concurrent first calls, and keeps a failure.
    static const bool loaded = Load(wayland_functions);
    return loaded;
}

}  // namespace graph
