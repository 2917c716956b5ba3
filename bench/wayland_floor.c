/* The least a Wayland client can do for the lorry's job: connect, open a
 * 640x480 xdg_toplevel, wait for its first configure, fill one wl_shm
 * buffer (opaque black, the pad byte 0xFF as the lorry writes it, since
 * weston passes the pad byte on) with the lorry's bounding box in yellow
 * (x 150..380, y 199..430, as FLOOR_BOX=1 of xcb_floor), commit it and
 * flush. With -w it then keeps the window until a byte (or end of input)
 * on standard input, as xcb_floor -w does; without, it exits at once.
 *
 *   WAYLAND_DISPLAY=NAME ./wayland_floor -w
 */
#define _GNU_SOURCE
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include "xdg-shell-client-protocol.h"

enum { kWidth = 640, kHeight = 480 };

static struct wl_compositor* compositor;
static struct wl_shm* shm;
static struct xdg_wm_base* wm_base;
static int configured;

static void Fail(const char* what) {
    fprintf(stderr, "wayland_floor: %s\n", what);
    exit(2);
}

static void Global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
    (void)data;
    (void)version;
    if (strcmp(interface, "wl_compositor") == 0)
        compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 4);
    else if (strcmp(interface, "wl_shm") == 0)
        shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
    else if (strcmp(interface, "xdg_wm_base") == 0)
        wm_base = wl_registry_bind(registry, name, &xdg_wm_base_interface, 1);
}

static void GlobalRemove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener kRegistryListener = {Global, GlobalRemove};

static void Configure(void* data, struct xdg_surface* surface, uint32_t serial) {
    (void)data;
    xdg_surface_ack_configure(surface, serial);
    configured = 1;
}

static const struct xdg_surface_listener kSurfaceListener = {Configure};

static struct wl_buffer* DrawnBuffer(void) {
    const int stride = kWidth * 4;
    const size_t bytes = (size_t)stride * kHeight;
    int fd = memfd_create("wayland_floor", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, (off_t)bytes) != 0) Fail("memfd");
    uint32_t* pixels = mmap(NULL, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) Fail("mmap");
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            pixels[y * kWidth + x] = x >= 150 && x <= 380 && y >= 199 && y <= 430 ? 0xfffcfc54u : 0xff000000u;
    struct wl_shm_pool* pool = wl_shm_create_pool(shm, fd, (int32_t)bytes);
    struct wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, kWidth, kHeight, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    return buffer;
}

int main(int argc, char** argv) {
    int wait_for_input = argc > 1 && strcmp(argv[1], "-w") == 0;
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) Fail("cannot connect");
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, NULL);
    if (wl_display_roundtrip(display) < 0 || !compositor || !shm || !wm_base) Fail("globals missing");

    struct wl_surface* surface = wl_compositor_create_surface(compositor);
    struct xdg_surface* xdg = xdg_wm_base_get_xdg_surface(wm_base, surface);
    xdg_surface_add_listener(xdg, &kSurfaceListener, NULL);
    struct xdg_toplevel* toplevel = xdg_surface_get_toplevel(xdg);
    xdg_toplevel_set_title(toplevel, "Graph window application");
    wl_surface_commit(surface);
    while (!configured)
        if (wl_display_dispatch(display) < 0) Fail("connection lost");

    wl_surface_attach(surface, DrawnBuffer(), 0, 0);
    wl_surface_damage_buffer(surface, 0, 0, kWidth, kHeight);
    wl_surface_commit(surface);
    if (wl_display_flush(display) < 0) Fail("flush");
    if (wait_for_input) {
        char byte;
        if (read(STDIN_FILENO, &byte, 1) < 0) Fail("read");
    }
    return 0;
}
