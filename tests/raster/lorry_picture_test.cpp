// The lorry picture drawn through the public API, as the program draws it,
// checked pixel by pixel.
#include <gtest/gtest.h>

#include <cstdint>

#include "graph.h"

namespace {

constexpr std::uint16_t kBlack = 0, kRed = 4, kGrey = 7, kYellow = 14, kWhite = 15;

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

// The colours pixel (x, y) may have in the finished picture, as a bit set.
// Rim pixels lie about 30 pixels from a wheel's centre, so the ring
// between 28 and 31 may be rim, interior or background.
unsigned Allowed(int x, int y, std::uint16_t window_colour) {
    auto only = [](std::uint16_t colour) { return 1u << colour; };
    if (kWindow.Contains(x, y)) return only(kWindow.OnEdge(x, y) ? kRed : window_colour);
    if (kCab.OnEdge(x, y) || kCargo.OnEdge(x, y)) return only(kRed);
    if (kCab.Contains(x, y) || kCargo.Contains(x, y)) return only(kGrey);
    for (int centre : kWheelX) {
        const int distance2 = (x - centre) * (x - centre) + (y - kWheelY) * (y - kWheelY);
        if (distance2 <= 28 * 28) return only(kRed);
        if (distance2 < 31 * 31) return only(kRed) | only(kWhite) | only(kBlack);
    }
    return only(kBlack);
}

class LorryPicture : public ::testing::Test {
protected:
    void SetUp() override {
        std::int16_t device = 0;
        std::int16_t mode = 1;
        InitGraph(device, mode, "");
        ASSERT_EQ(GraphResult(), grOk);
    }

    // The program's drawing calls up to the window outline.
    static void DrawUpToWindowOutline() {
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

    static void FillWindow() {
        SetFillStyle(1, 14);
        FloodFill(171, 211, 4);
    }

    static void ExpectPicture(std::uint16_t window_colour) {
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                const std::uint16_t colour = GetPixel(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
                ASSERT_TRUE(Allowed(x, y, window_colour) & (1u << colour))
                    << "pixel " << x << "," << y << " is " << colour;
            }
    }
};

TEST_F(LorryPicture, WindowIsGreyUntilItsOwnFill) {
    DrawUpToWindowOutline();
    ExpectPicture(kGrey);
    FillWindow();
    ExpectPicture(kYellow);
}

TEST_F(LorryPicture, SharedSideStaysRedAndGapStaysBlack) {
    DrawUpToWindowOutline();
    FillWindow();
    for (int y = 280; y <= 365; ++y) EXPECT_EQ(GetPixel(220, static_cast<std::int16_t>(y)), kRed) << y;
    for (int y = 366; y <= 369; ++y)
        for (int x = 0; x < 640; ++x)
            ASSERT_EQ(GetPixel(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)), kBlack) << x << "," << y;
}

// Each wheel: white at its four extremes, red at its centre, and every row
// starts and ends in white.
TEST_F(LorryPicture, WheelsAreRedDiscsWithWhiteRims) {
    DrawUpToWindowOutline();
    FillWindow();
    for (int centre : kWheelX) {
        EXPECT_EQ(GetPixel(static_cast<std::int16_t>(centre - kWheelRadius), kWheelY), kWhite);
        EXPECT_EQ(GetPixel(static_cast<std::int16_t>(centre + kWheelRadius), kWheelY), kWhite);
        EXPECT_EQ(GetPixel(static_cast<std::int16_t>(centre), kWheelY - kWheelRadius), kWhite);
        EXPECT_EQ(GetPixel(static_cast<std::int16_t>(centre), kWheelY + kWheelRadius), kWhite);
        EXPECT_EQ(GetPixel(static_cast<std::int16_t>(centre), kWheelY), kRed);
        for (int y = kWheelY - kWheelRadius; y <= kWheelY + kWheelRadius; ++y) {
            int first = centre - kWheelRadius - 1, last = centre + kWheelRadius + 1;
            auto at = [&](int x) { return GetPixel(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)); };
            while (at(first) == kBlack) ++first;
            while (at(last) == kBlack) --last;
            EXPECT_EQ(at(first), kWhite) << "row " << y;
            EXPECT_EQ(at(last), kWhite) << "row " << y;
            EXPECT_EQ(first - centre, centre - last) << "row " << y;
        }
    }
}

}  // namespace
