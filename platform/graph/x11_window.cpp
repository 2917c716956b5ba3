// Placeholder: the X11 backend lands with the window thread.
#include "window.h"

namespace graph {

std::unique_ptr<Window> OpenWindow(Canvas&, OpenError& error) {
    error = OpenError::registration;
    return nullptr;
}

}  // namespace graph
