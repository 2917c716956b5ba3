// The KMS display: a 32-bit dumb buffer of the console's current mode on
// the CRTC that shows the console, the mode kept (a monitor takes seconds
// to follow a change, and may not offer 640x480 at all). The console's
// text stays in KD_TEXT meanwhile: fbcon draws into a buffer of its own,
// which is not scanned out while ours is, and whenever the device is
// closed, by exit or by SIGKILL, the kernel puts fbcon's buffer back, so
// that no way out leaves the console without its text.
#include <drm.h>
#include <drm_mode.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>

#include "console_display.h"
#include "device_path.h"

namespace graph {
namespace {

constexpr int kCards = 16;           // /dev/dri/card0..15
constexpr unsigned kConnectors = 32;  // looked at on one device, at most

// What leaving puts back, written before taken_device is set; read in a
// signal handler.
drm_mode_crtc saved_crtc{};
std::uint32_t saved_connector = 0;
// The device whose CRTC shows our buffer, -1 while the console's own
// picture is on it.
std::atomic<int> taken_device{-1};

int Control(int device, unsigned long request, void* argument) {
    int result;
    do result = ioctl(device, request, argument);
    while (result != 0 && (errno == EINTR || errno == EAGAIN));
    return result;
}

// The CRTC showing the console on this connector, in a mode that can be
// shown, or nothing. One mode asked for: with any number but 0 the kernel
// answers from what it knows, without probing the connector (which may
// take seconds), and copies a mode only when the connector has just one.
bool ConsoleCrtc(int device, std::uint32_t connector_id, drm_mode_crtc& crtc) {
    drm_mode_modeinfo one_mode{};
    drm_mode_get_connector connector{};
    connector.connector_id = connector_id;
    connector.count_modes = 1;
    connector.modes_ptr = reinterpret_cast<std::uintptr_t>(&one_mode);
    if (Control(device, DRM_IOCTL_MODE_GETCONNECTOR, &connector) != 0) return false;
    if (connector.connection != 1 || connector.encoder_id == 0) return false;  // 1: connected
    drm_mode_get_encoder encoder{};
    encoder.encoder_id = connector.encoder_id;
    if (Control(device, DRM_IOCTL_MODE_GETENCODER, &encoder) != 0 || encoder.crtc_id == 0) return false;
    crtc = {};
    crtc.crtc_id = encoder.crtc_id;
    if (Control(device, DRM_IOCTL_MODE_GETCRTC, &crtc) != 0 || !crtc.mode_valid) return false;
    return FitOnScreen(crtc.mode.hdisplay, crtc.mode.vdisplay).has_value();
}

// The first connected connector with a CRTC showing a mode; 0 when none.
std::uint32_t ConnectorShowingConsole(int device, drm_mode_crtc& crtc) {
    std::uint32_t connectors[kConnectors];
    drm_mode_card_res resources{};
    resources.count_connectors = kConnectors;
    resources.connector_id_ptr = reinterpret_cast<std::uintptr_t>(connectors);
    // The kernel fills in as many as there is room for and says how many
    // there are.
    if (Control(device, DRM_IOCTL_MODE_GETRESOURCES, &resources) != 0) return 0;
    const unsigned count = resources.count_connectors < kConnectors ? resources.count_connectors : kConnectors;
    for (unsigned i = 0; i < count; ++i)
        if (ConsoleCrtc(device, connectors[i], crtc)) return connectors[i];
    return 0;
}

// "/dev/dri/cardN" for 0 <= card < 100.
void CardPath(int card, char (&path)[16]) {
    constexpr char kPrefix[] = "/dev/dri/card";
    std::memcpy(path, kPrefix, sizeof kPrefix - 1);
    WriteDeviceNumber(path + sizeof kPrefix - 1, card);
}

class KmsDisplay final : public ConsoleDisplay {
public:
    KmsDisplay(int device, std::uint32_t connector, const drm_mode_crtc& crtc)
        : device_(device), connector_(connector), crtc_(crtc) {}

    ~KmsDisplay() override {
        if (image_.pixels) munmap(image_.pixels, mapped_);
        close(device_);  // the kernel takes the buffer away with the file
    }

    // A buffer of the mode's size on the device, mapped. False when the
    // device gives none or one too small for the mode.
    bool MakeBuffer() {
        const drm_mode_modeinfo& mode = crtc_.mode;
        drm_mode_create_dumb dumb{};
        dumb.width = mode.hdisplay;
        dumb.height = mode.vdisplay;
        dumb.bpp = 32;
        if (Control(device_, DRM_IOCTL_MODE_CREATE_DUMB, &dumb) != 0) return false;
        const std::uint64_t row = std::uint64_t{mode.hdisplay} * 4;
        if (dumb.pitch < row || dumb.pitch % 4 != 0 || dumb.size < std::uint64_t{dumb.pitch} * mode.vdisplay)
            return false;
        drm_mode_fb_cmd framebuffer{};
        framebuffer.width = mode.hdisplay;
        framebuffer.height = mode.vdisplay;
        framebuffer.pitch = dumb.pitch;
        framebuffer.bpp = 32;
        framebuffer.depth = 24;
        framebuffer.handle = dumb.handle;
        if (Control(device_, DRM_IOCTL_MODE_ADDFB, &framebuffer) != 0) return false;
        framebuffer_ = framebuffer.fb_id;
        drm_mode_map_dumb map{};
        map.handle = dumb.handle;
        if (Control(device_, DRM_IOCTL_MODE_MAP_DUMB, &map) != 0) return false;
        // No clearing: the kernel hands out dumb buffers zero-filled, and
        // writing a whole screen of black would touch every page of it.
        void* pixels = mmap(nullptr, dumb.size, PROT_READ | PROT_WRITE, MAP_SHARED, device_,
                            static_cast<off_t>(map.offset));
        if (pixels == MAP_FAILED) return false;
        mapped_ = dumb.size;
        image_ = {static_cast<std::uint8_t*>(pixels), dumb.pitch, mode.hdisplay, mode.vdisplay, 32};
        return true;
    }

    bool BecomeMaster() { return Control(device_, DRM_IOCTL_SET_MASTER, nullptr) == 0; }

    const ScreenImage& image() const override { return image_; }
    PixelFormat format() const override { return kXrgb8888; }
    bool NeedsGraphicsMode() const override { return false; }
    bool KeepsPicture() const override { return true; }

    bool Take() override {
        if (!BecomeMaster()) return false;
        saved_crtc = crtc_;
        saved_connector = connector_;
        std::uint32_t connector = connector_;
        drm_mode_crtc ours{};
        ours.set_connectors_ptr = reinterpret_cast<std::uintptr_t>(&connector);
        ours.count_connectors = 1;
        ours.crtc_id = crtc_.crtc_id;
        ours.fb_id = framebuffer_;
        ours.mode_valid = 1;
        ours.mode = crtc_.mode;
        if (Control(device_, DRM_IOCTL_MODE_SETCRTC, &ours) != 0) {
            // The connector gone, say: the display stays free for others.
            Control(device_, DRM_IOCTL_DROP_MASTER, nullptr);
            return false;
        }
        taken_device = device_;
        return true;
    }

    void GiveUp() override {
        LeaveKmsDisplay();
        Control(device_, DRM_IOCTL_DROP_MASTER, nullptr);
    }

    // virtio-gpu shows nothing drawn into a buffer already on the screen
    // until told where; drivers scanning out of the buffer itself ignore
    // it.
    void Flush(const Rect& area) override {
        if (area.empty()) return;
        drm_clip_rect clip{};
        clip.x1 = static_cast<unsigned short>(area.left);
        clip.y1 = static_cast<unsigned short>(area.top);
        clip.x2 = static_cast<unsigned short>(area.right + 1);
        clip.y2 = static_cast<unsigned short>(area.bottom + 1);
        drm_mode_fb_dirty_cmd dirty{};
        dirty.fb_id = framebuffer_;
        dirty.num_clips = 1;
        dirty.clips_ptr = reinterpret_cast<std::uintptr_t>(&clip);
        Control(device_, DRM_IOCTL_MODE_DIRTYFB, &dirty);
    }

private:
    int device_;
    std::uint32_t connector_;
    drm_mode_crtc crtc_;
    std::uint32_t framebuffer_ = 0;
    ScreenImage image_;
    std::size_t mapped_ = 0;
};

// The display on one device, or why not.
std::unique_ptr<ConsoleDisplay> OpenOn(int device, DisplaySearch& search) {
    drm_mode_crtc crtc{};
    const std::uint32_t connector = ConnectorShowingConsole(device, crtc);
    if (connector == 0) {
        close(device);
        search = DisplaySearch::none;
        return nullptr;
    }
    auto display = std::make_unique<KmsDisplay>(device, connector, crtc);
    // The first to open a device is its master already; anyone else is
    // refused here.
    search = DisplaySearch::refused;
    if (!display->BecomeMaster() || !display->MakeBuffer()) return nullptr;
    search = DisplaySearch::found;
    return display;
}

}  // namespace

std::unique_ptr<ConsoleDisplay> OpenKmsDisplay(DisplaySearch& search) {
    search = DisplaySearch::none;
    for (int card = 0; card < kCards; ++card) {
        char path[16];
        CardPath(card, path);
        const int device = open(path, O_RDWR | O_CLOEXEC | O_NOCTTY);
        if (device < 0) {
            if (errno == EACCES || errno == EPERM) search = DisplaySearch::denied;
            continue;
        }
        DisplaySearch on_card;
        auto display = OpenOn(device, on_card);
        if (on_card != DisplaySearch::none) {
            search = on_card;
            return display;
        }
    }
    return nullptr;
}

void LeaveKmsDisplay() {
    const int saved_errno = errno;
    const int device = taken_device.exchange(-1);
    if (device >= 0) {
        drm_mode_crtc crtc = saved_crtc;
        std::uint32_t connector = saved_connector;
        crtc.set_connectors_ptr = reinterpret_cast<std::uintptr_t>(&connector);
        crtc.count_connectors = 1;
        ioctl(device, DRM_IOCTL_MODE_SETCRTC, &crtc);
        // Refused where the kernel lets only the thread that opened the
        // device drop and take mastership (older kernels, not as root):
        // the process then stays master until it goes on or ends.
        ioctl(device, DRM_IOCTL_DROP_MASTER, nullptr);
    }
    errno = saved_errno;
}

}  // namespace graph
