// The framebuffer device, for a console whose screen no DRM driver runs (a
// firmware framebuffer: efifb, vesafb). It cannot change or hide the
// console's own picture: fbcon draws into the same memory unless the
// terminal is in graphics mode, which the virtual terminal code sets and
// guards. The mode is the device's; the picture goes where its pan offset
// puts the visible screen, in the device's own pixel format.
#include <errno.h>
#include <fcntl.h>
#include <linux/fb.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "console_display.h"

namespace graph {
namespace {

PixelFormat FormatOf(const fb_var_screeninfo& variable) {
    auto bits = [](const fb_bitfield& field) {
        return ChannelBits{static_cast<int>(field.offset), static_cast<int>(field.length)};
    };
    return {static_cast<int>(variable.bits_per_pixel), bits(variable.red), bits(variable.green),
            bits(variable.blue)};
}

// Packed true-colour pixels in a format we paint, a visible screen that
// lies within the device's memory.
bool Usable(const fb_var_screeninfo& variable, const fb_fix_screeninfo& fixed) {
    if (fixed.type != FB_TYPE_PACKED_PIXELS || fixed.visual != FB_VISUAL_TRUECOLOR) return false;
    if (!Paintable(FormatOf(variable)) || !FitOnScreen(static_cast<int>(variable.xres),
                                                       static_cast<int>(variable.yres)))
        return false;
    const std::uint64_t bytes = variable.bits_per_pixel / 8;
    const std::uint64_t row = variable.xres * bytes;
    if (fixed.line_length < row || fixed.line_length % bytes != 0) return false;
    const std::uint64_t start = std::uint64_t{variable.yoffset} * fixed.line_length + variable.xoffset * bytes;
    return start + std::uint64_t{variable.yres - 1} * fixed.line_length + row <= fixed.smem_len;
}

class FramebufferDisplay final : public ConsoleDisplay {
public:
    explicit FramebufferDisplay(int device) : device_(device) {}

    ~FramebufferDisplay() override {
        if (mapping_) munmap(mapping_, mapped_);
        close(device_);
    }

    // Maps the device's memory up to the end of the visible screen.
    bool Map() {
        fb_var_screeninfo variable{};
        fb_fix_screeninfo fixed{};
        if (ioctl(device_, FBIOGET_VSCREENINFO, &variable) != 0 ||
            ioctl(device_, FBIOGET_FSCREENINFO, &fixed) != 0 || !Usable(variable, fixed))
            return false;
        const std::size_t bytes = variable.bits_per_pixel / 8;
        const std::size_t start = std::size_t{variable.yoffset} * fixed.line_length + variable.xoffset * bytes;
        const std::size_t length = start + std::size_t{variable.yres} * fixed.line_length;
        void* memory = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, device_, 0);
        if (memory == MAP_FAILED) return false;
        mapping_ = memory;
        mapped_ = length;
        format_ = FormatOf(variable);
        image_ = {static_cast<std::uint8_t*>(memory) + start, fixed.line_length, static_cast<int>(variable.xres),
                  static_cast<int>(variable.yres), static_cast<int>(variable.bits_per_pixel)};
        return true;
    }

    const ScreenImage& image() const override { return image_; }
    PixelFormat format() const override { return format_; }
    bool NeedsGraphicsMode() const override { return true; }
    bool KeepsPicture() const override { return false; }
    bool Take() override { return true; }
    void GiveUp() override {}
    void Flush(const Rect&) override {}

private:
    int device_;
    void* mapping_ = nullptr;
    std::size_t mapped_ = 0;
    PixelFormat format_;
    ScreenImage image_;
};

}  // namespace

std::unique_ptr<ConsoleDisplay> OpenFramebufferDisplay(DisplaySearch& search) {
    const int device = open("/dev/fb0", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (device < 0) {
        search = errno == EACCES || errno == EPERM ? DisplaySearch::denied : DisplaySearch::none;
        return nullptr;
    }
    auto display = std::make_unique<FramebufferDisplay>(device);
    if (!display->Map()) {
        search = DisplaySearch::refused;
        return nullptr;
    }
    search = DisplaySearch::found;
    return display;
}

}  // namespace graph
