// The lorry drawn straight onto a surface with the rasteriser, for tests of
// what the terminal backend makes of a surface.
#pragma once

#include "raster.h"
#include "surface.h"

namespace test_support {

inline graph::Surface LorrySurface() {
    graph::Surface surface(640, 480);
    graph::DrawState draw;
    draw.fill_colour = 4;
    draw.colour = 15;
    graph::FillEllipse(surface, draw, 200, 400, 30, 30);
    graph::FillEllipse(surface, draw, 300, 400, 30, 30);
    draw.colour = 4;
    draw.fill_colour = 7;
    graph::DrawRectangle(surface, draw, 220, 280, 380, 365);
    graph::FloodFill(surface, draw, 240, 330, 4);
    graph::DrawRectangle(surface, draw, 150, 199, 220, 365);
    graph::FloodFill(surface, draw, 200, 200, 4);
    graph::DrawRectangle(surface, draw, 170, 210, 200, 260);
    draw.fill_colour = 14;
    graph::FloodFill(surface, draw, 171, 211, 4);
    return surface;
}

}  // namespace test_support
