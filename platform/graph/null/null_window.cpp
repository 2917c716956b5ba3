// A backend without a window, for headless runs: the canvas is drawn into
// and never shown.
#include "window.h"

namespace graph {
namespace {

class NullWindow final : public Window {
public:
    void Invalidate() override {}
};

}  // namespace

std::unique_ptr<Window> OpenWindow(Canvas&, OpenError& error) {
    error = OpenError::none;
    return std::make_unique<NullWindow>();
}

}  // namespace graph
