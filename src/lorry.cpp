// Draws a lorry seen from the side, facing left, then waits for a key at
// the terminal.
#include <cstdint>

#include "crt.h"
#include "graph.h"

std::int16_t device;
std::int16_t mode;

int main() {
    device = 0;
    mode = 1;
    InitGraph(device, mode, "");

    SetFillStyle(1, 4);
    SetColor(15);
    FillEllipse(200, 400, 30, 30);  // front wheel
    FillEllipse(300, 400, 30, 30);  // rear wheel

    SetColor(4);
    SetFillStyle(1, 7);
    Rectangle(220, 280, 380, 365);  // cargo box
    FloodFill(240, 330, 4);
    Rectangle(150, 199, 220, 365);  // cab
    FloodFill(200, 200, 4);
    Rectangle(170, 210, 200, 260);  // cab window
    SetFillStyle(1, 14);
    FloodFill(171, 211, 4);

    while (!KeyPressed()) {
    }
    return 0;
}
