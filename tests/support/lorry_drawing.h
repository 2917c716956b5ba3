// The lorry program's drawing calls, for tests that draw the picture
// through the public API themselves. Header only: the test links whichever
// graph library (windowed or headless) it is about. lorry_icon (src/win32)
// draws the program's icon with it too.
#pragma once

#include "graph.h"

namespace test_support {

// Every call up to the cab window's outline: its interior is still grey.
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

// The last call: the cab window filled yellow.
inline void FillLorryWindow() {
    SetFillStyle(1, 14);
    FloodFill(171, 211, 4);
}

inline void DrawLorry() {
    DrawLorryUpToWindowOutline();
    FillLorryWindow();
}

}  // namespace test_support
