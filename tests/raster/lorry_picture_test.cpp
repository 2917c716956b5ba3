// The lorry picture drawn through the public API, as the program draws it,
// checked pixel by pixel.
#include <gtest/gtest.h>

#include <cstdint>

#include "graph.h"
#include "lorry_drawing.h"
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
};

TEST_F(LorryPicture, WindowIsGreyUntilItsOwnFill) {
    test_support::DrawLorryUpToWindowOutline();
    EXPECT_TRUE(LorryPictureMatches(SurfacePixel, kGrey));
    test_support::FillLorryWindow();
    EXPECT_TRUE(LorryPictureMatches(SurfacePixel, kYellow));
}

}  // namespace
