/*
 * Puts pixels in an anonymous memory file that is mapped here and shared with the compositor, so
 * painting through pixels() needs no copy into the buffer. Create obtains the memory before it
 * makes any Wayland object, and the release event later clears busy. Destroy sends the request;
 * the destructor frees only the local side.
 */
#include "wayland_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

namespace graph {

const wl_buffer_listener ShmBuffer::kListener = {
    .release = [](void* data, wl_buffer*) { static_cast<ShmBuffer*>(data)->busy = false; },
};

std::unique_ptr<ShmBuffer> ShmBuffer::Create(wl_shm* shm, int width, int height, int scale) {
    const int columns = width * scale;
    const int rows = height * scale;
    // For 640x480 at scale 2 a row is 1280 pixels or 5120 bytes, and 960 rows take 4915200 bytes.
    const int row_bytes = columns * static_cast<int>(sizeof(std::uint32_t));
    const auto bytes = static_cast<std::size_t>(row_bytes) * static_cast<std::size_t>(rows);
    int fd = memfd_create("graph-window", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    void* memory = MAP_FAILED;
    if (ftruncate(fd, static_cast<off_t>(bytes)) == 0)
        memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    // The buffer keeps the pool's memory alive in the compositor.
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(bytes));
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, columns, rows, row_bytes, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    return std::unique_ptr<ShmBuffer>(
        new ShmBuffer(buffer, memory, bytes, static_cast<std::size_t>(columns), scale));
}

ShmBuffer::ShmBuffer(wl_buffer* buffer, void* memory, std::size_t bytes, std::size_t stride, int scale)
    : buffer_(buffer), pixels_(static_cast<std::uint32_t*>(memory)), bytes_(bytes), stride_(stride),
      scale_(scale) {
    // The listener keeps this address, so the object must stay where it was created.
    wl_buffer_add_listener(buffer_, &kListener, this);
}

ShmBuffer::~ShmBuffer() {
    if (buffer_) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(buffer_));
    munmap(pixels_, bytes_);
}

void ShmBuffer::Destroy() {
    wl_buffer_destroy(buffer_);
    // Null keeps the destructor from destroying the proxy a second time.
    buffer_ = nullptr;
}

}  // namespace graph
