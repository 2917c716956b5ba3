// Telling the user why graphics could not start.
#pragma once

#include <string_view>

#include "xcb_library.h"

namespace graph {

// Shows the text in a message box with an OK button on the connection's
// display and returns once the user dismisses it (OK, Enter, Escape or the
// window manager's close). Without a usable connection (nullptr, or one
// that has failed) the text goes to standard error as one line instead.
void ReportFailure(xcb_connection_t* connection, int screen_number, std::string_view text);

}  // namespace graph
