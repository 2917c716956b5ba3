#include "x11_scale.h"

#include "x11_placement.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "x11_connection.h"

namespace graph {
namespace {

constexpr double kBaseDpi = 96;
// Property lengths count 32-bit units: a resource database of up to 4 MB.
constexpr std::uint32_t kMaxResourceUnits = 1u << 20;

std::string_view TrimLeft(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text;
}

// The value of a "name: value" line when the name is Xft.dpi.
std::optional<std::string_view> DpiValue(std::string_view line) {
    constexpr std::string_view kName = "Xft.dpi";
    line = TrimLeft(line);
    if (!line.starts_with(kName)) return std::nullopt;
    line = TrimLeft(line.substr(kName.size()));
    if (!line.starts_with(':')) return std::nullopt;
    return TrimLeft(line.substr(1));
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal number such as "192" or "144.5"; 0 for anything else. By hand:
// the library's floating-point parsing would add more code to the program
// than everything else here.
double ParseDpi(std::string_view value) {
    double dpi = 0;
    bool digits = false;
    std::size_t i = 0;
    for (; i < value.size() && IsDigit(value[i]); ++i, digits = true) dpi = dpi * 10 + (value[i] - '0');
    if (i < value.size() && value[i] == '.') {
        double place = 0.1;
        for (++i; i < value.size() && IsDigit(value[i]); ++i, place /= 10, digits = true)
            dpi += (value[i] - '0') * place;
    }
    bool trailing = value.substr(i).find_first_not_of(" \t\r") != std::string_view::npos;
    return digits && !trailing ? dpi : 0;
}

}  // namespace

// The last line that sets the resource wins, as in the resource manager.
double XftDpi(std::string_view resources) {
    double dpi = 0;
    while (!resources.empty()) {
        std::size_t end = resources.find('\n');
        std::string_view line = resources.substr(0, end);
        resources = end == std::string_view::npos ? std::string_view() : resources.substr(end + 1);
        if (auto value = DpiValue(line)) dpi = ParseDpi(*value);
    }
    return dpi;
}

int ScaleForDpi(double dpi) {
    if (!(dpi >= kHighDpi)) return 1;
    return static_cast<int>(std::min(dpi, kMaxScale * kBaseDpi) / kBaseDpi + 0.5);
}

xcb_get_property_cookie_t RequestResources(xcb_connection_t* connection, xcb_window_t root) {
    return xcb_get_property(connection, 0, root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0,
                            kMaxResourceUnits);
}

int ReadScale(xcb_connection_t* connection, xcb_get_property_cookie_t request) {
    Reply<xcb_get_property_reply_t> reply{xcb_get_property_reply(connection, request, nullptr)};
    if (!reply || reply->format != 8) return 1;
    std::string_view resources(static_cast<const char*>(xcb_get_property_value(reply.get())),
                               static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    return ScaleForDpi(XftDpi(resources));
}

ScreenRoom RoomOnScreen(xcb_connection_t* connection, const xcb_screen_t& screen, xcb_atom_t workarea) {
    Rect area = WorkArea(connection, screen, workarea);
    return {area.width(), area.height()};
}

int ScaleThatFitsRoom(int wanted, int width, int height, const ScreenRoom& room) {
    int scale = wanted;
    while (scale > 1 && (width * scale > room.width || height * scale > room.height)) --scale;
    return std::max(scale, 1);
}

}  // namespace graph
