/*
 * Checks a 640x480 picture, read pixel by pixel through a callback, against fixed shapes.
 * LorryPictureMatches runs its passes in order and returns the first failure: each pixel against a
 * set of allowed colours, then the side the boxes share and the gap below them, then each wheel.
 * The first pass accepts several colours around a wheel's rim, so the wheel pass is what pins the
 * rim down.
 */
#include "lorry_picture.h"

namespace test_support {
namespace {

struct Box {
    int left, top, right, bottom;
    bool Contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
    bool OnEdge(int x, int y) const {
        return Contains(x, y) && (x == left || x == right || y == top || y == bottom);
    }
};

constexpr Box kCargo{220, 280, 380, 365};
constexpr Box kCab{150, 199, 220, 365};
constexpr Box kWindow{170, 210, 200, 260};
constexpr int kWheelX[] = {200, 300};
constexpr int kWheelY = 400;
constexpr int kWheelRadius = 30;

// Red, 4, becomes bit value 16. A negative colour must not be shifted, so EveryPixelAllowed
// rejects -1 before calling this.
unsigned Only(int colour) { return 1u << colour; }

// The colours pixel (x, y) may have, as a bit set. Rim pixels lie about 30
// pixels from a wheel's centre, so the ring between 28 and 31 may be rim,
// interior or background.
unsigned Allowed(int x, int y, int window_colour) {
    // The window lies inside the cab, so it is tested first; otherwise its interior would be
    // required to be grey.
    if (kWindow.Contains(x, y)) return Only(kWindow.OnEdge(x, y) ? kRed : window_colour);
    // Contains() includes the border, so both boxes' edges are tested before either interior.
    if (kCab.OnEdge(x, y) || kCargo.OnEdge(x, y)) return Only(kRed);
    if (kCab.Contains(x, y) || kCargo.Contains(x, y)) return Only(kGrey);
    for (int centre : kWheelX) {
        // Squared distances avoid roots: 29 pixels out gives 841, between 784 and 961, so in the
        // ring; 31 out gives 961, already background.
        const int distance2 = (x - centre) * (x - centre) + (y - kWheelY) * (y - kWheelY);
        if (distance2 <= 28 * 28) return Only(kRed);
        if (distance2 < 31 * 31) return Only(kRed) | Only(kWhite) | Only(kBlack);
    }
    return Only(kBlack);
}

::testing::AssertionResult EveryPixelAllowed(const PaletteAt& at, int window_colour) {
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const int colour = at(x, y);
            if (colour < 0 || !(Allowed(x, y, window_colour) & Only(colour)))
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << colour;
        }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult SharedSideRedAndGapBlack(const PaletteAt& at) {
    for (int y = 280; y <= 365; ++y)
        if (at(220, y) != kRed) return ::testing::AssertionFailure() << "shared side at y " << y;
    // The boxes end at row 365 and the wheels begin at 400 - 30 = 370, which leaves these four
    // rows.
    for (int y = 366; y <= 369; ++y)
        for (int x = 0; x < 640; ++x)
            if (at(x, y) != kBlack) return ::testing::AssertionFailure() << "gap pixel " << x << "," << y;
    return ::testing::AssertionSuccess();
}

// White at the four extremes, red at the centre, and every row starting
// and ending in white at the same distance from the centre.
::testing::AssertionResult WheelMatches(const PaletteAt& at, int centre) {
    const int r = kWheelRadius;
    if (at(centre - r, kWheelY) != kWhite || at(centre + r, kWheelY) != kWhite ||
        at(centre, kWheelY - r) != kWhite || at(centre, kWheelY + r) != kWhite)
        return ::testing::AssertionFailure() << "wheel at " << centre << ": rim extremes not white";
    if (at(centre, kWheelY) != kRed) return ::testing::AssertionFailure() << "wheel centre not red";
    for (int y = kWheelY - r; y <= kWheelY + r; ++y) {
        // Both scans start one pixel outside the rim, at 169 and 231 for the wheel at 200, and
        // move inwards over black. A row whose rim starts at 180 must end at 220: both differences
        // are then -20.
        int first = centre - r - 1, last = centre + r + 1;
        while (at(first, y) == kBlack) ++first;
        while (at(last, y) == kBlack) --last;
        if (at(first, y) != kWhite || at(last, y) != kWhite || first - centre != centre - last)
            return ::testing::AssertionFailure() << "wheel at " << centre << ": row " << y;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

::testing::AssertionResult LorryPictureMatches(const PaletteAt& at, int window_colour) {
    if (auto result = EveryPixelAllowed(at, window_colour); !result) return result;
    if (auto result = SharedSideRedAndGapBlack(at); !result) return result;
    for (int centre : kWheelX)
        if (auto result = WheelMatches(at, centre); !result) return result;
    return ::testing::AssertionSuccess();
}

}  // namespace test_support
