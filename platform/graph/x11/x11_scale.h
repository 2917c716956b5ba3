// The scale the window is shown at on a screen of high resolution: from the
// dots per inch the desktop announces as Xft.dpi in the resource database
// of the root window (RESOURCE_MANAGER, what xrdb loads), which is where
// X11 desktops and toolkits agree to say it.
#pragma once

#include <string_view>

#include "xcb_library.h"

namespace graph {

// Below this the picture is shown pixel for pixel, as everywhere at 96 dpi.
inline constexpr double kHighDpi = 144;

// The value of Xft.dpi in the text of a resource database; 0 when the
// resource is missing or not a positive number.
double XftDpi(std::string_view resources);

// No screen is that dense; the cap keeps absurd values from asking for a
// window the protocol cannot describe.
inline constexpr int kMaxScale = 8;

// Each surface pixel becomes a scale x scale block of the window: dpi / 96
// rounded to the nearest integer from kHighDpi on (at most kMaxScale), 1
// below it.
int ScaleForDpi(double dpi);

// Asks the server for the root window's resource database; the reply is
// read by ReadScale, so that the question travels with other requests.
xcb_get_property_cookie_t RequestResources(xcb_connection_t* connection, xcb_window_t root);
int ReadScale(xcb_connection_t* connection, xcb_get_property_cookie_t request);

// Room for a window on the screen, in pixels.
struct ScreenRoom {
    int width = 0;
    int height = 0;
};

// The room windows have: the work area the window manager publishes
// (_NET_WORKAREA, the screen less panels and docks), else the root window.
// Asked only of a window at a scale above 1, which is the only one that
// can be too large, so that the round trip is paid only there.
ScreenRoom RoomOnScreen(xcb_connection_t* connection, const xcb_screen_t& screen, xcb_atom_t workarea);

// The largest scale, at most wanted and at least 1, at which a window of
// width x height pixels scaled fits the room.
int ScaleThatFitsRoom(int wanted, int width, int height, const ScreenRoom& room);

}  // namespace graph
