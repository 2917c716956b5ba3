// The public drawing API over the windowless backend: defaults after
// InitGraph, argument errors through GraphResult, and wild arguments.
#include <gtest/gtest.h>

#include "case_names.h"

#include <functional>
#include <string>

#include "graph.h"

namespace {

class GraphApi : public ::testing::Test {
protected:
    // InitGraph writes the driver and mode it settled on back into its arguments, so Detect must
    // have become VGA by the time it returns.
    void SetUp() override {
        std::int16_t driver = Detect;
        std::int16_t mode = 1;
        InitGraph(driver, mode, "");
        ASSERT_EQ(GraphResult(), grOk);
        EXPECT_EQ(driver, VGA);
        EXPECT_EQ(mode, VGAHi);
    }
};

TEST_F(GraphApi, StartsWithWhiteSolidDrawingOnBlack) {
    EXPECT_EQ(GetPixel(0, 0), 0);
    EXPECT_EQ(GetPixel(639, 479), 0);
    Rectangle(10, 10, 20, 20);
    EXPECT_EQ(GetPixel(10, 10), 15);
    EXPECT_EQ(GetPixel(15, 15), 0);
    // The third argument is the border colour, here the 15 of the outline. No fill style was set,
    // so 15 at both inner corners shows that the default fill is solid white, and 0 at (21, 21)
    // that it stopped at the outline.
    FloodFill(15, 15, 15);
    EXPECT_EQ(GetPixel(11, 11), 15);
    EXPECT_EQ(GetPixel(19, 19), 15);
    EXPECT_EQ(GetPixel(21, 21), 0);
}

TEST_F(GraphApi, PixelsReadBackAndOffSurfaceReadsBlack) {
    PutPixel(3, 4, 9);
    EXPECT_EQ(GetPixel(3, 4), 9);
    PutPixel(-1, 0, 9);
    PutPixel(640, 479, 9);
    EXPECT_EQ(GetPixel(-1, 0), 0);
    EXPECT_EQ(GetPixel(32767, 32767), 0);
}

struct BadCall {
    const char* name;
    std::function<void()> call;
};

class GraphApiErrors : public GraphApi, public ::testing::WithParamInterface<BadCall> {};

// An invalid colour or pattern reports grError once, and leaves the
// drawing state as it was: the next outline and fill look as before.
TEST_P(GraphApiErrors, ReportErrorAndKeepState) {
    // Neither colour is the default 15, so a rejected call that reset the state would show in the
    // picture below as surely as one that stored its bad value.
    SetColor(3);
    SetFillStyle(LineFill, 5);
    ASSERT_EQ(GraphResult(), grOk);
    GetParam().call();
    EXPECT_EQ(GraphResult(), grError);
    EXPECT_EQ(GraphResult(), grOk) << "reading the result resets it";
    Rectangle(100, 100, 120, 120);
    FloodFill(110, 110, 3);
    EXPECT_EQ(GetPixel(100, 100), 3);
    EXPECT_EQ(GetPixel(101, 104), 5) << "pattern row 4 is set";
    EXPECT_EQ(GetPixel(101, 106), 0) << "pattern row 6 is clear";
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, GraphApiErrors,
    ::testing::Values(BadCall{"colour_16", [] { SetColor(16); }},
                      BadCall{"colour_65535", [] { SetColor(65535); }},
                      BadCall{"pattern_13", [] { SetFillStyle(13, 1); }},
                      BadCall{"fill_colour_16", [] { SetFillStyle(SolidFill, 16); }},
                      BadCall{"both_wild", [] { SetFillStyle(65535, 65535); }},
                      BadCall{"border_16", [] { FloodFill(110, 110, 16); }}),
    graph::testing::CaseName());

TEST_F(GraphApi, WildArgumentsAreClipped) {
    // These edges lie off the surface, and so do the next two ellipses: the first reaches left
    // only to 32767 - 30000 = 2767, the second is flat on row 32767. The fill starts outside too,
    // so the centre stays 0 until the last ellipse covers the whole surface.
    Rectangle(-32768, -32768, 32767, 32767);
    FillEllipse(32767, -32768, 30000, 65535);
    FillEllipse(-32768, 32767, 65535, 0);
    FloodFill(-32768, 32767, 4);
    EXPECT_EQ(GetPixel(320, 240), 0);
    FillEllipse(320, 240, 65535, 65535);
    EXPECT_EQ(GetPixel(0, 0), 15);
    EXPECT_EQ(GetPixel(639, 479), 15);
    EXPECT_EQ(GraphResult(), grOk);
}

}  // namespace
