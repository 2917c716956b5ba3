// A stand-in compositor for what weston 10 cannot be made to do from
// outside: offer xdg-decoration, ask a toplevel to close, send a protocol
// error, change an output's scale while a window shows. It serves one
// client and one window, and writes on standard output one line for each
// thing the test looks for:
//   title T | app_id A | min_size W H | max_size W H | input_region empty
//   decoration_mode M | frame WxH scale S damage X,Y,W,H | surface_destroyed
//   client_gone | violation WHAT (the client broke a protocol rule)
// Buffers are held until replaced, as weston's pixman renderer holds them,
// and frame callbacks are answered 16 ms after the commit.
//
//   stub_compositor SOCKET_NAME [close|error|scale2]
// creates SOCKET_NAME in $XDG_RUNTIME_DIR, prints "ready", and once the
// window's first frame is in, does what the second argument says.
#include <wayland-server-protocol.h>
#include <wayland-server.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "xdg-decoration-unstable-v1-server-protocol.h"
#include "xdg-shell-server-protocol.h"

namespace {

// Close to one refresh at the 60 Hz that the output announces when it is bound.
constexpr int kFrameMilliseconds = 16;

// All state of the one client and its window. The request handlers are lambdas without captures,
// called through C function pointers, so they share it through the global below. Requests fill in
// the pending fields, and Commit() acts on them.
struct Stub {
    wl_display* display = nullptr;
    std::string action;
    wl_resource* output = nullptr;
    wl_resource* surface = nullptr;
    wl_resource* xdg_surface = nullptr;
    wl_resource* toplevel = nullptr;
    wl_resource* pending_buffer = nullptr;
    wl_resource* held_buffer = nullptr;  // on screen, not yet released
    // Linked into the held buffer's destroy signal, so that a buffer the client destroys is not
    // sent a release later.
    wl_listener held_buffer_gone;
    wl_resource* frame_callback = nullptr;
    wl_event_source* frame_timer = nullptr;
    // Not reset by a commit: a buffer scale holds until the client sets another.
    int pending_scale = 1;
    int32_t damage[4] = {0, 0, 0, 0};  // union of damage_buffer since the last commit
    // While false, the numbers in damage are left over from an earlier commit, and DamageBuffer()
    // overwrites them.
    bool damaged = false;
    // Never set back, so the window gets a single configure, in answer to its first commit.
    bool configure_sent = false;
    bool acked = false;
    int frames = 0;
    bool entered = false;
};

Stub stub;

// The flush is needed because stdout is usually a file here and fully buffered; a test polling the
// log would otherwise not see the line.
void Log(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Destroying the resource also runs the destructor it was given, if any, which clears the matching
// pointer in stub.
void DestroyResource(wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }

// --- wl_region: empty as long as nothing is added --------------------------

bool region_empty = true;

// One flag serves all regions and never returns to true: after any add, later regions count as not
// empty too. Subtracting leaves it as it is.
const struct wl_region_interface kRegion = {
    .destroy = DestroyResource,
    .add = [](wl_client*, wl_resource*, int32_t, int32_t, int32_t, int32_t) { region_empty = false; },
    .subtract = [](wl_client*, wl_resource*, int32_t, int32_t, int32_t, int32_t) {},
};

// --- the window's first frame and what follows it --------------------------

void SendConfigure() {
    // No states and a size of 0 x 0 leave the size to the client. The xdg_surface event must come
    // last, since it completes the configure sequence and carries the serial to acknowledge.
    wl_array states;
    wl_array_init(&states);
    xdg_toplevel_send_configure(stub.toplevel, 0, 0, &states);
    wl_array_release(&states);
    xdg_surface_send_configure(stub.xdg_surface, wl_display_next_serial(stub.display));
    stub.configure_sent = true;
}

// With no action, or one not listed here, the window simply stays up.
void AfterFirstFrame() {
    if (stub.action == "close") {
        xdg_toplevel_send_close(stub.toplevel);
    } else if (stub.action == "error") {
        // A protocol error is fatal to the connection: libwayland drops the client, and
        // ClientGone() then logs the line the test waits for.
        wl_resource_post_error(stub.xdg_surface, XDG_SURFACE_ERROR_NOT_CONSTRUCTED, "a test's protocol error");
    } else if (stub.action == "scale2") {
        wl_output_send_scale(stub.output, 2);
        // The client may apply the new scale only at done, which closes a group of output changes.
        wl_output_send_done(stub.output);
    }
}

// done is the only event a callback ever sends, so the resource goes with it. Clearing the pointer
// lets the next frame request pass without a violation.
int SendFrameDone(void*) {
    if (stub.frame_callback) {
        wl_callback_send_done(stub.frame_callback, 0);
        wl_resource_destroy(stub.frame_callback);
        stub.frame_callback = nullptr;
    }
    return 0;
}

void LogFrame(wl_resource* buffer) {
    wl_shm_buffer* shm = wl_shm_buffer_get(buffer);
    // Only a wl_shm buffer can be asked for its size and format, so there is no frame line for any
    // other kind.
    if (!shm) return Log("violation not a wl_shm buffer");
    if (wl_shm_buffer_get_format(shm) != WL_SHM_FORMAT_XRGB8888) Log("violation format not XRGB8888");
    char line[160];
    // The size is in buffer pixels: a 640x480 window at scale 2 gives "frame 1280x960 scale 2".
    // Even with seven numbers of 11 characters the line stays near 100, well within the array.
    std::snprintf(line, sizeof line, "frame %dx%d scale %d damage %d,%d,%d,%d", wl_shm_buffer_get_width(shm),
                  wl_shm_buffer_get_height(shm), stub.pending_scale, stub.damage[0], stub.damage[1],
                  stub.damage[2], stub.damage[3]);
    Log(line);
}

void CommitBuffer() {
    wl_resource* buffer = stub.pending_buffer;
    stub.pending_buffer = nullptr;
    // The checks come before any state changes; the next one in particular needs held_buffer to be
    // still the previous buffer.
    if (!stub.acked) Log("violation buffer before the first configure was acked");
    if (buffer == stub.held_buffer) Log("violation attached a buffer the compositor holds");
    if (!stub.damaged) Log("violation new buffer without damage");
    LogFrame(buffer);
    if (stub.held_buffer) {
        // The old buffer is released only now that another replaces it, so a client must draw its
        // next frame into a different one.
        wl_buffer_send_release(stub.held_buffer);
        // A listener can be in one list at a time, so it has to leave the old buffer's signal
        // before it joins the new one's.
        wl_list_remove(&stub.held_buffer_gone.link);
    }
    stub.held_buffer = buffer;
    wl_resource_add_destroy_listener(buffer, &stub.held_buffer_gone);
    // Tells the client once which output the surface is on, from which it can learn the scale to
    // draw at.
    if (!stub.entered) {
        wl_surface_send_enter(stub.surface, stub.output);
        stub.entered = true;
    }
    // Comes last so that the frame line is in the log before the client can react to the action.
    // Buffers are counted, not commits.
    if (++stub.frames == 1) AfterFirstFrame();
}

void Commit(wl_client*, wl_resource*) {
    // The first commit of a toplevel only asks for a configure; anything already attached stays
    // pending for the next commit.
    if (!stub.configure_sent && stub.toplevel) return SendConfigure();
    if (stub.pending_buffer) CommitBuffer();
    stub.damaged = false;
    // Arming the timer again moves its deadline, so the 16 ms count from the latest commit made
    // while a callback waits.
    if (stub.frame_callback) wl_event_source_timer_update(stub.frame_timer, kFrameMilliseconds);
}

void DamageBuffer(wl_client*, wl_resource*, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!stub.damaged) {
        stub.damage[0] = x, stub.damage[1] = y, stub.damage[2] = width, stub.damage[3] = height;
    } else {
        // The far edges are worked out first, while the old corner is intact. For 10,10,20,20
        // joined with 5,15,10,30 they are 30 and 45, the corner becomes 5,10 and the result is
        // 5,10,25,35.
        int32_t right = std::max(stub.damage[0] + stub.damage[2], x + width);
        int32_t bottom = std::max(stub.damage[1] + stub.damage[3], y + height);
        stub.damage[0] = std::min(stub.damage[0], x);
        stub.damage[1] = std::min(stub.damage[1], y);
        stub.damage[2] = right - stub.damage[0];
        stub.damage[3] = bottom - stub.damage[1];
    }
    stub.damaged = true;
}

// Frame callbacks and attached buffers belong to the next commit.
const struct wl_surface_interface kSurface = {
    .destroy = [](wl_client*, wl_resource* resource) {
        // Logged for the request, not in the resource's destructor, so a client that merely
        // disconnects does not leave this line.
        Log("surface_destroyed");
        wl_resource_destroy(resource);
    },
    .attach = [](wl_client*, wl_resource*, wl_resource* buffer, int32_t, int32_t) { stub.pending_buffer = buffer; },
    .damage = [](wl_client*, wl_resource*, int32_t, int32_t, int32_t, int32_t) {},
    .frame = [](wl_client* client, wl_resource*, uint32_t id) {
        if (stub.frame_callback) Log("violation a second frame in flight");
        stub.frame_callback = wl_resource_create(client, &wl_callback_interface, 1, id);
    },
    .set_opaque_region = [](wl_client*, wl_resource*, wl_resource*) {},
    .set_input_region = [](wl_client*, wl_resource*, wl_resource* region) {
        // A null region means the whole surface takes input, the opposite of an empty one, so it
        // is not logged.
        if (region && region_empty) Log("input_region empty");
    },
    .commit = Commit,
    .set_buffer_transform = [](wl_client*, wl_resource*, int32_t) {},
    .set_buffer_scale = [](wl_client*, wl_resource*, int32_t scale) { stub.pending_scale = scale; },
    .damage_buffer = DamageBuffer,
    .offset = nullptr,
};

const struct wl_compositor_interface kCompositor = {
    .create_surface = [](wl_client* client, wl_resource*, uint32_t id) {
        // Version 4 brought damage_buffer. offset arrived in version 5, so libwayland refuses it
        // here before the null handler could be called.
        stub.surface = wl_resource_create(client, &wl_surface_interface, 4, id);
        wl_resource_set_implementation(stub.surface, &kSurface, nullptr, [](wl_resource*) { stub.surface = nullptr; });
    },
    .create_region = [](wl_client* client, wl_resource*, uint32_t id) {
        wl_resource* region = wl_resource_create(client, &wl_region_interface, 1, id);
        wl_resource_set_implementation(region, &kRegion, nullptr, nullptr);
    },
};

// --- xdg-shell and xdg-decoration ------------------------------------------

void LogSize(const char* what, int32_t width, int32_t height) {
    Log(std::string(what) + " " + std::to_string(width) + " " + std::to_string(height));
}

// libwayland aborts the stub when a request meets a null handler, so a window that starts to use
// one of these needs a handler here first.
const struct xdg_toplevel_interface kToplevel = {
    .destroy = DestroyResource,
    .set_parent = nullptr,
    .set_title = [](wl_client*, wl_resource*, const char* title) { Log(std::string("title ") + title); },
    .set_app_id = [](wl_client*, wl_resource*, const char* app_id) { Log(std::string("app_id ") + app_id); },
    .show_window_menu = nullptr,
    .move = nullptr,
    .resize = nullptr,
    .set_max_size = [](wl_client*, wl_resource*, int32_t width, int32_t height) { LogSize("max_size", width, height); },
    .set_min_size = [](wl_client*, wl_resource*, int32_t width, int32_t height) { LogSize("min_size", width, height); },
    .set_maximized = nullptr,
    .unset_maximized = nullptr,
    .set_fullscreen = nullptr,
    .unset_fullscreen = nullptr,
    .set_minimized = nullptr,
};

// The serial in ack_configure is not compared, as only one configure is sent. Creating the
// toplevel is what makes the next commit count as the window's first.
const struct xdg_surface_interface kXdgSurface = {
    .destroy = DestroyResource,
    .get_toplevel = [](wl_client* client, wl_resource*, uint32_t id) {
        stub.toplevel = wl_resource_create(client, &xdg_toplevel_interface, 1, id);
        wl_resource_set_implementation(stub.toplevel, &kToplevel, nullptr, [](wl_resource*) { stub.toplevel = nullptr; });
    },
    .get_popup = nullptr,
    .set_window_geometry = [](wl_client*, wl_resource*, int32_t, int32_t, int32_t, int32_t) {},
    .ack_configure = [](wl_client*, wl_resource*, uint32_t) { stub.acked = true; },
};

const struct xdg_wm_base_interface kWmBase = {
    .destroy = DestroyResource,
    .create_positioner = nullptr,
    .get_xdg_surface = [](wl_client* client, wl_resource*, uint32_t id, wl_resource*) {
        stub.xdg_surface = wl_resource_create(client, &xdg_surface_interface, 1, id);
        wl_resource_set_implementation(stub.xdg_surface, &kXdgSurface, nullptr,
                                       [](wl_resource*) { stub.xdg_surface = nullptr; });
    },
    .pong = [](wl_client*, wl_resource*, uint32_t) {},
};

const struct zxdg_toplevel_decoration_v1_interface kDecoration = {
    .destroy = DestroyResource,
    .set_mode = [](wl_client*, wl_resource* resource, uint32_t mode) {
        // Whatever mode the client asks for is granted: a request for 2 is logged as
        // "decoration_mode 2" and answered with 2.
        Log("decoration_mode " + std::to_string(mode));
        zxdg_toplevel_decoration_v1_send_configure(resource, mode);
    },
    .unset_mode = [](wl_client*, wl_resource*) {},
};

const struct zxdg_decoration_manager_v1_interface kDecorationManager = {
    .destroy = DestroyResource,
    .get_toplevel_decoration = [](wl_client* client, wl_resource*, uint32_t id, wl_resource*) {
        // configure_sent stands in for the first commit, because Commit() sets it there.
        if (stub.configure_sent) Log("violation decoration asked for after the first commit");
        wl_resource* decoration = wl_resource_create(client, &zxdg_toplevel_decoration_v1_interface, 1, id);
        wl_resource_set_implementation(decoration, &kDecoration, nullptr, nullptr);
    },
};

// release exists from version 3 on, the version this global is offered at.
const struct wl_output_interface kOutput = {.release = DestroyResource};

// --- globals ---------------------------------------------------------------

void AddGlobal(const wl_interface* interface, int version, const void* implementation,
               wl_resource** keep = nullptr) {
    // wl_global_create takes a plain function pointer, so what the bind handler needs travels
    // through its data pointer.
    struct Binding {
        const wl_interface* interface;
        const void* implementation;
        wl_resource** keep;
    };
    // On the heap because clients bind long after AddGlobal() has returned.
    auto* binding = new Binding{interface, implementation, keep};
    wl_global_create(stub.display, interface, version, binding,
                     [](wl_client* client, void* data, uint32_t bound_version, uint32_t id) {
                         auto* b = static_cast<Binding*>(data);
                         wl_resource* resource = wl_resource_create(client, b->interface, int(bound_version), id);
                         wl_resource_set_implementation(resource, b->implementation, nullptr, nullptr);
                         // AfterFirstFrame() and CommitBuffer() send their output events to the
                         // resource kept here, so the client must have bound the output by its
                         // first frame.
                         if (b->keep) *b->keep = resource;
                         if (b->interface == &wl_output_interface) {
                             // A client expects an output's full description right after binding
                             // it, ended by done. The refresh rate is in mHz.
                             wl_output_send_geometry(resource, 0, 0, 300, 200, 0, "stub", "stub", 0);
                             wl_output_send_mode(resource, WL_OUTPUT_MODE_CURRENT, 640, 480, 60000);
                             wl_output_send_scale(resource, 1);
                             wl_output_send_done(resource);
                         }
                     });
}

// The one client's resources go with it.
void ClientGone(wl_listener*, void*) {
    Log("client_gone");
    // The frame timer may still be armed; with the callback cleared, SendFrameDone() finds nothing
    // to answer.
    stub.pending_buffer = stub.held_buffer = stub.frame_callback = nullptr;
}

// Both are linked into libwayland's lists, so they must outlive main's setup. A single client_gone
// is enough for one client only.
wl_listener client_created;
wl_listener client_gone;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    stub.action = argc > 2 ? argv[2] : "";
    stub.display = wl_display_create();
    // Fails when XDG_RUNTIME_DIR is unset or the name is taken.
    if (wl_display_add_socket(stub.display, argv[1]) != 0) return 1;
    wl_display_init_shm(stub.display);
    AddGlobal(&wl_compositor_interface, 4, &kCompositor);
    AddGlobal(&wl_output_interface, 3, &kOutput, &stub.output);
    AddGlobal(&xdg_wm_base_interface, 1, &kWmBase);
    AddGlobal(&zxdg_decoration_manager_v1_interface, 1, &kDecorationManager);
    // A new timer is disarmed until Commit() sets its delay.
    stub.frame_timer = wl_event_loop_add_timer(wl_display_get_event_loop(stub.display), SendFrameDone, nullptr);
    stub.held_buffer_gone.notify = [](wl_listener*, void*) { stub.held_buffer = nullptr; };
    client_gone.notify = ClientGone;
    client_created.notify = [](wl_listener*, void* data) {
        wl_client_add_destroy_listener(static_cast<wl_client*>(data), &client_gone);
    };
    wl_display_add_client_created_listener(stub.display, &client_created);
    // Printed only when the socket and all globals exist, since the test starts its client on
    // seeing it.
    Log("ready");
    // Nothing here ends the loop, so the stub runs until a signal stops it.
    wl_display_run(stub.display);
    return 0;
}
