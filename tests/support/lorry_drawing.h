// The lorry program's drawing calls, for test programs and tests that draw
// the same picture through the library: up to the cab window's outline,
// then the window's fill, the last step.
#pragma once

#include "graph.h"

namespace test_support {

inline void DrawLorryUpToWindowOutline() {
    SetFillStyle(1, 4);
    SetColor(15);
    FillEllipse(200, 400, 30, 30);
    FillEllipse(300, 400, 30, 30);
    SetColor(4);
    SetFillStyle(1, 7);
    Rectangle(220, 280, 380, 365);
    FloodFill(240, 330, 4);
    Rectangle(150, 199, 220, 365);
    FloodFill(200, 200, 4);
    Rectangle(170, 210, 200, 260);
}

inline void FillLorryWindow() {
    SetFillStyle(1, 14);
    FloodFill(171, 211, 4);
}

inline void DrawLorry() {
    DrawLorryUpToWindowOutline();
    FillLorryWindow();
}

}  // namespace test_support
