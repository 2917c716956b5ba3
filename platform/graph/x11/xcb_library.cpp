/*
 * Looks up libxcb's functions by name at run time, filling the one table the backend calls
 * through.
 */
#include "xcb_library.h"

#include "client_library.h"

namespace graph {
namespace {

bool Load(XcbFunctions& table) {
    ClientLibrary library("libxcb.so.1");
#define GRAPH_XCB_TAKE(name) library.Take("xcb_" #name, table.name);
    GRAPH_XCB_FUNCTIONS(GRAPH_XCB_TAKE)
#undef GRAPH_XCB_TAKE
    return library.complete();
}

}  // namespace

XcbFunctions xcb_functions;

bool LoadXcb() {
    // The static's initialiser runs once, even if threads race here; a failure is not retried.
    static const bool loaded = Load(xcb_functions);
    return loaded;
}

}  // namespace graph
