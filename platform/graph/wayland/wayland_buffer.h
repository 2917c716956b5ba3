// A wl_shm buffer holding the window's pixels at one scale, in memory of
// its own that the compositor maps too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "surface.h"
#include "wayland_library.h"

namespace graph {

class ShmBuffer {
public:
    // An XRGB8888 buffer of width x height surface pixels, each a
    // scale x scale block, its memory zeroed; nullptr when the memory
    // cannot be had.
    static std::unique_ptr<ShmBuffer> Create(wl_shm* shm, int width, int height, int scale);
    // Unmaps the memory and forgets the wl_buffer without a request:
    // Destroy() first where the compositor should hear of it.
    ~ShmBuffer();
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;

    // Tells the compositor the buffer is gone.
    void Destroy();

    wl_buffer* proxy() const { return buffer_; }
    std::uint32_t* pixels() const { return pixels_; }
    std::size_t stride() const { return stride_; }  // in pixels
    int scale() const { return scale_; }

    // Attached and not yet released: the compositor may read it at any time.
    bool busy = false;
    // Surface pixels that have changed since this buffer was last painted.
    Rect stale;

private:
    ShmBuffer(wl_buffer* buffer, void* memory, std::size_t bytes, std::size_t stride, int scale);

    static const wl_buffer_listener kListener;

    wl_buffer* buffer_;
    std::uint32_t* pixels_;
    std::size_t bytes_;
    std::size_t stride_;
    int scale_;
};

}  // namespace graph
