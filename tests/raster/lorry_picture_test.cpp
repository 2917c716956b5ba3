// The lorry picture drawn through the public API, as the program draws it,
// checked pixel by pixel.
#include <gtest/gtest.h>

#include <cstdint>

#include "graph.h"
#include "lorry_picture.h"

namespace {

using test_support::kGrey;
using test_support::kYellow;
using test_support::LorryPictureMatches;

int SurfacePixel(int x, int y) {
    return GetPixel(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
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
};

TEST_F(LorryPicture, WindowIsGreyUntilItsOwnFill) {
    DrawUpToWindowOutline();
    EXPECT_TRUE(LorryPictureMatches(SurfacePixel, kGrey));
    FillWindow();
    EXPECT_TRUE(LorryPictureMatches(SurfacePixel, kYellow));
}

}  // namespace
