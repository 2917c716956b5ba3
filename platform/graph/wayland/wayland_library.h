// libwayland-client.so.0, opened when Wayland is chosen instead of linked:
// the program starts on a machine without it, and an X11 window costs no
// Wayland library at all.
//
// The backend includes this header instead of <wayland-client.h>. Each
// function it calls is a pointer in one table, filled once by
// LoadWaylandClient(); the macros give the pointers the library's own
// names, so that the code reads as ordinary wayland-client code, and the
// protocol headers included after them (the core one here, xdg-shell's
// after it) call through the table from their inline functions too. The
// interface tables those refer to (wl_surface_interface, ...) are
// generated into the build with the scanner's private code, since the
// library's own cannot be linked.
#pragma once

#include <wayland-client-core.h>

namespace graph {

// Every libwayland-client function the backend and the protocol headers
// call, without its wl_ prefix.
#define GRAPH_WAYLAND_FUNCTIONS(F) \
    F(display_connect) \
    F(display_disconnect) \
    F(display_get_fd) \
    F(display_roundtrip) \
    F(display_dispatch_pending) \
    F(display_flush) \
    F(display_prepare_read) \
    F(display_read_events) \
    F(display_cancel_read) \
    F(log_set_handler_client) \
    F(proxy_marshal_flags) \
    F(proxy_add_listener) \
    F(proxy_destroy) \
    F(proxy_get_version) \
    F(proxy_get_user_data) \
    F(proxy_set_user_data)

struct WaylandFunctions {
#define GRAPH_WAYLAND_POINTER(name) decltype(&::wl_##name) name;
    GRAPH_WAYLAND_FUNCTIONS(GRAPH_WAYLAND_POINTER)
#undef GRAPH_WAYLAND_POINTER
};

extern WaylandFunctions wayland_functions;

// Opens libwayland-client.so.0 and fills wayland_functions, the first
// time; false, then and ever after, when the library or one of the
// functions is missing.
bool LoadWaylandClient();

}  // namespace graph

#define wl_display_connect ::graph::wayland_functions.display_connect
#define wl_display_disconnect ::graph::wayland_functions.display_disconnect
#define wl_display_get_fd ::graph::wayland_functions.display_get_fd
#define wl_display_roundtrip ::graph::wayland_functions.display_roundtrip
#define wl_display_dispatch_pending ::graph::wayland_functions.display_dispatch_pending
#define wl_display_flush ::graph::wayland_functions.display_flush
#define wl_display_prepare_read ::graph::wayland_functions.display_prepare_read
#define wl_display_read_events ::graph::wayland_functions.display_read_events
#define wl_display_cancel_read ::graph::wayland_functions.display_cancel_read
#define wl_log_set_handler_client ::graph::wayland_functions.log_set_handler_client
#define wl_proxy_marshal_flags ::graph::wayland_functions.proxy_marshal_flags
#define wl_proxy_add_listener ::graph::wayland_functions.proxy_add_listener
#define wl_proxy_destroy ::graph::wayland_functions.proxy_destroy
#define wl_proxy_get_version ::graph::wayland_functions.proxy_get_version
#define wl_proxy_get_user_data ::graph::wayland_functions.proxy_get_user_data
#define wl_proxy_set_user_data ::graph::wayland_functions.proxy_set_user_data

#include <wayland-client-protocol.h>
