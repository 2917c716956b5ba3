// The public graphics API. How the library is put together:
//   raster/        the palette pixels, the default palette and drawing on a
//                  surface (clipping, outlines, ellipses, fills)
//   graph.cpp      this file: the global graphics state, argument checks,
//                  locking, and telling the window what changed
//   window.h       the backend interface; x11/ and wayland/ show the
//                  canvas in a window from a thread of their own, console/
//                  on the Linux console's screen, terminal/ on the
//                  terminal's; window_system.cpp picks one
// Start reading here, then raster.h and window.h.
#include "graph.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "graph_lifecycle.h"
#include "raster.h"
#include "window.h"

namespace graph {
namespace {

// Everything the API works on. The canvas outlives the window: after the
// window closes, drawing goes on into the surface.
struct GraphState {
    std::unique_ptr<Canvas> canvas;
    std::unique_ptr<Window> window;
    DrawState draw;
    std::int16_t result = grOk;
};

// Never destroyed: exit handlers and late callers may still reach it after
// static destructors have run.
GraphState& State() {
    static GraphState* state = new GraphState;
    return *state;
}

bool ValidColour(std::uint16_t colour) { return colour < kPaletteSize; }

// A painting call outside graphics mode ends the process with a message
// that says how to get into it: drawing has nowhere to go, and a program
// that goes on as if it had drawn would mislead its user. exit() so that
// exit handlers still restore the terminal.
Canvas& CanvasOrExit() {
    GraphState& state = State();
    if (!state.canvas) {
        std::fputs("Error: Not in graphics mode (use InitGraph and test GraphResult afterwards)\n",
                   stderr);
        std::exit(1);
    }
    return *state.canvas;
}

// Runs one drawing operation on the surface under the canvas lock and
// tells the window what it changed.
template <typename Draw>
void Paint(Draw draw) {
    Canvas& canvas = CanvasOrExit();
    GraphState& state = State();
    Rect changed;
    {
        std::lock_guard<std::mutex> hold(canvas.lock);
        changed = draw(canvas.surface, state.draw);
        if (changed.empty()) return;
        canvas.dirty = Union(canvas.dirty, changed);
        canvas.drawn = Union(canvas.drawn, changed);
    }
    if (state.window) state.window->Invalidate();
}

// A program may end right after InitGraph, a key having been typed during
// start-up: the window it opened is still shown, if only for a moment.
void PrepareWindowForExit() {
    if (Window* window = State().window.get()) window->PrepareForExit();
}

bool AcceptMode(std::int16_t& driver, std::int16_t& mode) {
    if (driver == Detect) {
        driver = VGA;
        mode = VGAHi;
        return true;
    }
    if (driver != VGA) {
        State().result = grInvalidDriver;
        return false;
    }
    if (mode != VGAHi) {
        State().result = grInvalidMode;
        return false;
    }
    return true;
}

}  // namespace

void StopGraph() { State().window.reset(); }

}  // namespace graph

using namespace graph;

void InitGraph(std::int16_t& driver, std::int16_t& mode, std::string_view /*path*/) {
    GraphState& state = State();
    if (!AcceptMode(driver, mode)) return;
    state.window.reset();
    state.draw = DrawState{};
    auto canvas = std::make_unique<Canvas>();
    OpenError error = OpenError::none;
    auto window = OpenWindow(*canvas, error);
    if (!window) {
        state.canvas.reset();
        state.result = grNotDetected;
        return;
    }
    state.canvas = std::move(canvas);
    state.window = std::move(window);
    state.result = grOk;
    [[maybe_unused]] static const int exit_handled = std::atexit(PrepareWindowForExit);
}

std::int16_t GraphResult() {
    std::int16_t result = State().result;
    State().result = grOk;
    return result;
}

void SetColor(std::uint16_t colour) {
    if (!ValidColour(colour)) {
        State().result = grError;
        return;
    }
    State().draw.colour = static_cast<std::uint8_t>(colour);
}

void SetFillStyle(std::uint16_t pattern, std::uint16_t colour) {
    if (pattern >= kPatternCount || !ValidColour(colour)) {
        State().result = grError;
        return;
    }
    State().draw.fill_pattern = static_cast<std::uint8_t>(pattern);
    State().draw.fill_colour = static_cast<std::uint8_t>(colour);
}

void Rectangle(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
    Paint([&](Surface& surface, const DrawState& draw) {
        return DrawRectangle(surface, draw, x1, y1, x2, y2);
    });
}

void FillEllipse(std::int16_t x, std::int16_t y, std::uint16_t x_radius, std::uint16_t y_radius) {
    Paint([&](Surface& surface, const DrawState& draw) {
        return graph::FillEllipse(surface, draw, x, y, x_radius, y_radius);
    });
}

void FloodFill(std::int16_t x, std::int16_t y, std::uint16_t border) {
    if (!ValidColour(border)) {
        CanvasOrExit();
        State().result = grError;
        return;
    }
    Paint([&](Surface& surface, const DrawState& draw) {
        return graph::FloodFill(surface, draw, x, y, static_cast<std::uint8_t>(border));
    });
}

void PutPixel(std::int16_t x, std::int16_t y, std::uint16_t colour) {
    Paint([&](Surface& surface, const DrawState&) {
        if (!surface.contains(x, y)) return Rect{};
        // Only the low four bits select a palette entry on a 16-colour mode.
        surface.set_pixel(x, y, static_cast<std::uint8_t>(colour % kPaletteSize));
        return Rect{x, y, x, y};
    });
}

std::uint16_t GetPixel(std::int16_t x, std::int16_t y) {
    Canvas* canvas = State().canvas.get();
    if (!canvas) return 0;
    std::lock_guard<std::mutex> hold(canvas->lock);
    return canvas->surface.contains(x, y) ? canvas->surface.pixel(x, y) : 0;
}
