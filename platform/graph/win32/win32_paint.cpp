#include "win32_paint.h"

#include <cassert>

namespace graph {
namespace {

// The header of a palette DIB with its 16-entry colour table.
struct PaletteBitmapInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colours[kPaletteSize];
};

constexpr PaletteBitmapInfo MakePaletteBitmapInfo() {
    PaletteBitmapInfo info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biPlanes = 1;
    info.header.biBitCount = 8;
    info.header.biCompression = BI_RGB;
    info.header.biClrUsed = kPaletteSize;
    for (int i = 0; i < kPaletteSize; ++i)
        info.colours[i] = {kDefaultPalette[i].blue, kDefaultPalette[i].green, kDefaultPalette[i].red, 0};
    return info;
}

constexpr PaletteBitmapInfo kPaletteBitmapInfo = MakePaletteBitmapInfo();

}  // namespace

int ScaleForDpi(unsigned dpi) {
    constexpr unsigned kBaseDpi = 96;
    constexpr unsigned kFirstScaledDpi = 144;
    if (dpi < kFirstScaledDpi) return 1;
    return static_cast<int>((dpi + kBaseDpi / 2) / kBaseDpi);
}

Rect SurfaceArea(const RECT& client, int scale) {
    if (client.right <= client.left || client.bottom <= client.top) return Rect{};
    return {client.left / scale, client.top / scale, (client.right - 1) / scale, (client.bottom - 1) / scale};
}

RECT ClientArea(const Rect& surface_area, int scale) {
    if (surface_area.empty()) return RECT{0, 0, 0, 0};
    return {surface_area.left * scale, surface_area.top * scale, (surface_area.right + 1) * scale,
            (surface_area.bottom + 1) * scale};
}

// The DIB described is the band of rows the area spans, top-down (negative
// height), starting at its first row: that keeps the source rectangle's
// y at 0, clear of the bottom-up origin StretchDIBits otherwise measures from.
void PaintSurface(HDC dc, const Surface& surface, const Rect& area, int scale) {
    if (area.empty()) return;
    PaletteBitmapInfo info = kPaletteBitmapInfo;
    info.header.biWidth = surface.width();
    info.header.biHeight = -area.height();
    // Each row of a DIB starts on a 4-byte boundary; the surface's rows
    // follow each other without padding.
    assert(surface.width() % 4 == 0);
    RECT target = ClientArea(area, scale);
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, target.left, target.top, target.right - target.left, target.bottom - target.top,
                  area.left, 0, area.width(), area.height(), surface.row(area.top),
                  reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY);
}

}  // namespace graph
