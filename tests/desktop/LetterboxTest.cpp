// The fit of the portrait canvas into windows of every shape and density.
#include <gtest/gtest.h>

#include <cmath>

#include "desktop/Letterbox.h"

namespace quibbix {
namespace {

struct Fit {
    int windowW, windowH, drawableW, drawableH;
    float scale, offsetX, offsetY;
};

void PrintTo(const Fit& fit, std::ostream* out) {
    *out << fit.windowW << "x" << fit.windowH << " window, " << fit.drawableW << "x" << fit.drawableH << " pixels";
}

class LetterboxFit : public ::testing::TestWithParam<Fit> {};

TEST_P(LetterboxFit, ScalesCentresAndTilesTheDrawable) {
    const Fit& f = GetParam();
    const Letterbox box(f.windowW, f.windowH, f.drawableW, f.drawableH);
    EXPECT_NEAR(box.scale(), f.scale, 1e-4);
    EXPECT_FLOAT_EQ(box.offsetX(), f.offsetX);
    EXPECT_FLOAT_EQ(box.offsetY(), f.offsetY);

    // The canvas and the two bars cover the drawable exactly, without overlap.
    const PixelRect area = box.canvasArea();
    const auto bars = box.bars();
    double covered = static_cast<double>(area.w) * area.h;
    for (const PixelRect& bar : bars) {
        EXPECT_GE(bar.w, 0.0F);
        EXPECT_GE(bar.h, 0.0F);
        covered += static_cast<double>(bar.w) * bar.h;
    }
    EXPECT_NEAR(covered, static_cast<double>(f.drawableW) * f.drawableH, 1.0 * (f.drawableW + f.drawableH));
    EXPECT_LE(area.x + area.w, static_cast<float>(f.drawableW) + 0.01F);
    EXPECT_LE(area.y + area.h, static_cast<float>(f.drawableH) + 0.01F);

    // A canvas point drawn at a pixel maps back from the window point over it.
    const float ratioX = static_cast<float>(f.drawableW) / static_cast<float>(f.windowW);
    const float ratioY = static_cast<float>(f.drawableH) / static_cast<float>(f.windowH);
    for (const Vec2 point : {Vec2{540.0F, 960.0F}, Vec2{10.0F, 20.0F}, Vec2{1070.0F, 1900.0F}}) {
        const PixelRect at = box.toPixels(CanvasRect{point.x, point.y, 0.0F, 0.0F});
        const auto back = box.windowToCanvas(at.x / ratioX, at.y / ratioY);
        ASSERT_TRUE(back.has_value());
        EXPECT_NEAR(back->x, point.x, 1e-2);
        EXPECT_NEAR(back->y, point.y, 1e-2);
        const auto touched =
            box.normalizedToCanvas(at.x / static_cast<float>(f.drawableW), at.y / static_cast<float>(f.drawableH));
        ASSERT_TRUE(touched.has_value());
        EXPECT_NEAR(touched->x, point.x, 1e-2);
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, LetterboxFit,
                         ::testing::Values(Fit{1080, 1920, 1080, 1920, 1.0F, 0.0F, 0.0F},
                                           Fit{540, 960, 540, 960, 0.5F, 0.0F, 0.0F},
                                           // A high-density display: twice the pixels under each point.
                                           Fit{540, 960, 1080, 1920, 1.0F, 0.0F, 0.0F},
                                           // Landscape: bars left and right, offset on whole pixels.
                                           Fit{1920, 1080, 1920, 1080, 0.5625F, 656.0F, 0.0F},
                                           // Too tall: bars above and below.
                                           Fit{1000, 3000, 1000, 3000, 1000.0F / 1080.0F, 0.0F, 611.0F},
                                           Fit{777, 1001, 1554, 2002, 2002.0F / 1920.0F, 213.0F, 0.0F}));

TEST(Letterbox, PressesOnTheBarsOrOutsideTheWindowMapToNothing) {
    const Letterbox wide(1920, 1080, 1920, 1080);
    EXPECT_FALSE(wide.windowToCanvas(100.0F, 540.0F).has_value());   // left bar
    EXPECT_FALSE(wide.windowToCanvas(1800.0F, 540.0F).has_value());  // right bar
    EXPECT_FALSE(wide.windowToCanvas(-1.0F, 540.0F).has_value());
    EXPECT_FALSE(wide.normalizedToCanvas(0.05F, 0.5F).has_value());
    const auto inside = wide.windowToCanvas(656.5F, 1.0F);
    ASSERT_TRUE(inside.has_value());
    EXPECT_NEAR(inside->x, 0.5F / 0.5625F, 1e-3);

    const auto bars = wide.bars();
    EXPECT_EQ(bars[0], (PixelRect{0.0F, 0.0F, 656.0F, 1080.0F}));
    EXPECT_NEAR(bars[1].x, 656.0F + 607.5F, 1e-3);
}

TEST(Letterbox, AMinimisedOrSliverWindowShowsNothingAndTakesNoPress) {
    for (const auto& [w, h, dw, dh] : {std::array{0, 0, 0, 0}, std::array{300, 0, 300, 0}, std::array{0, 5, 0, 5}}) {
        const Letterbox box(w, h, dw, dh);
        EXPECT_FALSE(box.visible());
        EXPECT_FALSE(box.windowToCanvas(0.0F, 0.0F).has_value());
        EXPECT_FALSE(box.normalizedToCanvas(0.5F, 0.5F).has_value());
    }
    // One pixel wide still fits, at a tiny scale, and maps without dividing by zero.
    const Letterbox sliver(1, 800, 1, 800);
    EXPECT_TRUE(sliver.visible());
    const auto point = sliver.windowToCanvas(0.5F, 400.0F);
    ASSERT_TRUE(point.has_value());
    EXPECT_TRUE(std::isfinite(point->x) && std::isfinite(point->y));
}

}  // namespace
}  // namespace quibbix
