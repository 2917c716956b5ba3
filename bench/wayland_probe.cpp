// Measures a program on a Wayland compositor from outside, as a user meets
// it: another client reads the output back through weston's screenshooter
// (weston must run with --debug). One measurement a call; bench/wayland
// interleaves the calls and takes medians.
//
//   wayland_probe picture X Y RRGGBB -- PROGRAM [ARGS]
//       exec to the first screenshot in which output pixel (X, Y) has the
//       colour RRGGBB; then a byte on its standard input ends it.
//       Prints: picture_ms cpu_ms maxrss_kb
//   wayland_probe idle X Y RRGGBB SECONDS -- PROGRAM [ARGS]
//       once the picture is up, the CPU time of every thread but the main
//       one over SECONDS. Prints: idle_percent_of_core
//
// Screenshots are taken back to back, each one at the compositor's next
// repaint, so the time found is that of the repaint that first showed the
// colour: what a user sees, a frame of the output at a time.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wayland-client.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "probe_process.h"
#include "weston-screenshooter-client-protocol.h"

namespace {

using namespace probe;


// Another client's view of the output, one screenshot at a time.
class Shooter {
public:
    Shooter() {
        display_ = wl_display_connect(nullptr);
        if (!display_) Fail("cannot connect to the compositor");
        wl_registry* registry = wl_display_get_registry(display_);
        wl_registry_add_listener(registry, &kRegistryListener, this);
        if (wl_display_roundtrip(display_) < 0 || !output_ || !shm_ || !shooter_)
            Fail("no output, wl_shm or weston_screenshooter (is weston running with --debug?)");
        if (wl_display_roundtrip(display_) < 0 || width_ <= 0 || height_ <= 0) Fail("no output mode");
        CreateBuffer();
    }
    ~Shooter() { wl_display_disconnect(display_); }

    // The output's pixel at the compositor's next repaint, as 0xRRGGBB.
    std::uint32_t Pixel(int x, int y) {
        done_ = false;
        weston_screenshooter_take_shot(shooter_, output_, buffer_);
        while (!done_)
            if (wl_display_dispatch(display_) < 0) Fail("compositor connection lost");
        return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                       static_cast<std::size_t>(x)] & 0xffffff;
    }

    void WaitForColour(int x, int y, std::uint32_t rgb) {
        Clock::time_point deadline = Clock::now() + kPatience;
        while (Pixel(x, y) != rgb)
            if (Clock::now() > deadline) Fail("the picture never became complete");
    }

private:
    void CreateBuffer() {
        const int stride = width_ * 4;
        const auto bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height_);
        int fd = memfd_create("wayland_probe", MFD_CLOEXEC);
        if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0) Fail("memfd");
        void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (memory == MAP_FAILED) Fail("mmap");
        pixels_ = static_cast<std::uint32_t*>(memory);
        wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, static_cast<std::int32_t>(bytes));
        buffer_ = wl_shm_pool_create_buffer(pool, 0, width_, height_, stride, WL_SHM_FORMAT_XRGB8888);
        wl_shm_pool_destroy(pool);
        close(fd);
    }

    static const wl_registry_listener kRegistryListener;
    static const wl_output_listener kOutputListener;
    static const weston_screenshooter_listener kShooterListener;

    wl_display* display_ = nullptr;
    wl_output* output_ = nullptr;
    wl_shm* shm_ = nullptr;
    weston_screenshooter* shooter_ = nullptr;
    wl_buffer* buffer_ = nullptr;
    std::uint32_t* pixels_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    bool done_ = false;
};

const wl_registry_listener Shooter::kRegistryListener = {
    .global = [](void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
        auto* self = static_cast<Shooter*>(data);
        std::string_view kind = interface;
        if (kind == "wl_output" && !self->output_) {
            self->output_ = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 1));
            wl_output_add_listener(self->output_, &kOutputListener, self);
        } else if (kind == "wl_shm") {
            self->shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        } else if (kind == "weston_screenshooter") {
            self->shooter_ = static_cast<weston_screenshooter*>(
                wl_registry_bind(registry, name, &weston_screenshooter_interface, 1));
            weston_screenshooter_add_listener(self->shooter_, &kShooterListener, self);
        }
    },
    .global_remove = [](void*, wl_registry*, std::uint32_t) {},
};

const wl_output_listener Shooter::kOutputListener = {
    .geometry = [](void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                   const char*, const char*, std::int32_t) {},
    .mode = [](void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height, std::int32_t) {
        if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
        static_cast<Shooter*>(data)->width_ = width;
        static_cast<Shooter*>(data)->height_ = height;
    },
    .done = nullptr,  // version 2, not bound
    .scale = nullptr,
    .name = nullptr,
    .description = nullptr,
};

const weston_screenshooter_listener Shooter::kShooterListener = {
    .done = [](void* data, weston_screenshooter*) { static_cast<Shooter*>(data)->done_ = true; },
};

int MeasurePicture(int x, int y, std::uint32_t rgb, char** argv) {
    Shooter shooter;
    shooter.Pixel(x, y);  // the output repaints, and our client is warm
    int input;
    Clock::time_point start = Clock::now();
    pid_t pid = SpawnWithPipe(argv, input);
    shooter.WaitForColour(x, y, rgb);
    double picture = MillisecondsSince(start);
    Ended ended = EndWithByte(pid, input);
    std::printf("%.3f %.3f %ld\n", picture, CpuMilliseconds(ended.usage), ended.usage.ru_maxrss);
    return 0;
}

int MeasureIdle(int x, int y, std::uint32_t rgb, int seconds, char** argv) {
    Shooter shooter;
    int input;
    pid_t pid = SpawnWithPipe(argv, input);
    shooter.WaitForColour(x, y, rgb);
    double percent = OtherThreadsPercentOver(pid, seconds);
    EndWithByte(pid, input);
    std::printf("%.5f\n", percent);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int separator = 1;
    while (separator < argc && std::strcmp(argv[separator], "--") != 0) ++separator;
    if (argc < 3 || separator + 1 >= argc) Fail("usage: see the comment at the top of wayland_probe.cpp");
    char** program = argv + separator + 1;
    std::string what = argv[1];
    auto colour = [&] { return static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 16)); };
    if (what == "picture" && separator == 5)
        return MeasurePicture(std::atoi(argv[2]), std::atoi(argv[3]), colour(), program);
    if (what == "idle" && separator == 6)
        return MeasureIdle(std::atoi(argv[2]), std::atoi(argv[3]), colour(), std::atoi(argv[5]), program);
    Fail("usage: see the comment at the top of wayland_probe.cpp");
}
