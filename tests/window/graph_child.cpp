// A small program using the graph library through the runtime, as a real
// program does, so tests can watch its exit status and standard error.
//   graph_child                    InitGraph, paint the whole surface, return
//   graph_child draw-without-init  paint without InitGraph
#include <cstdint>
#include <string_view>

#include "graph.h"

int main(int argc, char** argv) {
    std::string_view what = argc > 1 ? argv[1] : "";
    if (what != "draw-without-init") {
        std::int16_t driver = Detect;
        std::int16_t mode = 1;
        InitGraph(driver, mode, "");
    }
    // Returning right after a burst of drawing makes exit meet the window
    // thread while it is still sending the picture.
    for (std::int16_t y = 0; y < 480; ++y)
        for (std::int16_t x = 0; x < 640; ++x) PutPixel(x, y, static_cast<std::uint16_t>((x + y) % 16));
    return 0;
}
