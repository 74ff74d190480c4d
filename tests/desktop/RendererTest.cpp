// The renderer drawn into an offscreen surface from hand-made draw lists,
// checked pixel by pixel: no window and no video driver needed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <SDL.h>

#include "desktop/Renderer.h"
#include "engine/widgets/Button.h"

namespace quibbix {
namespace {

// The three colours lie far apart, so loose tolerances cannot mix them up: the background's red of
// 23 is more than 200 below that of the other two, and red and yellow differ by 128 in green. The
// widest tolerance used below is 40.
constexpr Color kBackground = Color::fromBytes(23, 33, 58, 255);
constexpr Color kRed = Color::fromBytes(229, 72, 77, 255);
constexpr Color kYellow = Color::fromBytes(255, 200, 61, 255);

struct Rgba {
    int r, g, b, a;
};

// A software renderer over a plain surface, the letterbox of a window of the
// surface's size, and the list to draw. Opaque fills are written straight
// into the surface, as in the window, unless `direct` is false.
class Canvas {
public:
    // The window and its output are given the same size, so one window unit is one surface pixel.
    // A 1080 x 1920 canvas then maps one to one, and a 540 x 960 one halves every canvas measure.
    Canvas(int width, int height, bool direct = true) : box_(width, height, width, height) {
        // RGBA32 names the order of the bytes in memory, whatever the machine's byte order, which
        // is what lets at() read red, green, blue and alpha as bytes 0 to 3.
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
        renderer_ = SDL_CreateSoftwareRenderer(surface_);
        std::string error;
        fonts_ = Fonts::open(error);
        EXPECT_NE(fonts_, nullptr) << error;
        if (fonts_) {
            std::function<SDL_Surface*()> target;
            if (direct) {
                // The callback captures this object's address, one reason a Canvas must not be
                // copied or moved. Without `direct` the std::function stays empty, and the
                // renderer has no surface to write to itself.
                target = [this] { return surface_; };
            }
            painter_ = std::make_unique<Renderer>(renderer_, *fonts_, std::move(target));
        }
        // Every list starts with the full-canvas background as command 0, so the first thing a
        // test adds is command 1. Tests that address commands by index count on this.
        background();
    }
    ~Canvas() {
        // The order matters: the painter was built on the renderer and goes first, then the
        // software renderer, which draws into the surface, and the surface last. The fonts follow
        // when the members are destroyed.
        painter_.reset();
        SDL_DestroyRenderer(renderer_);
        SDL_FreeSurface(surface_);
    }
    // A copy would hold the same raw SDL pointers and free them a second time in its destructor.
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // The returned reference points into the vector, and the next add() may move its storage. Set
    // the extra fields at once, or reach the command again later through list.commands.
    DrawCommand& add(DrawKind kind, CanvasRect rect, Color color) {
        DrawCommand command;
        command.kind = kind;
        command.rect = rect;
        command.color = color;
        list.commands.push_back(command);
        return list.commands.back();
    }
    void background() { add(DrawKind::Image, {0.0F, 0.0F, kCanvasWidth, kCanvasHeight}, kBackground); }

    void draw(const Renderer::Looks& looks = {}) {
        // A fatal assertion only returns from this helper. The calling test goes on and reads a
        // surface nothing was drawn into.
        ASSERT_NE(painter_, nullptr);
        painter_->draw(list, box_, looks);
        // SDL may queue render commands instead of running them at once. Without the flush, the
        // pixels read from the surface afterwards could lack the last draws.
        SDL_RenderFlush(renderer_);
    }

    // There is no bounds check, so x and y must lie inside the surface. Rows are stepped by the
    // pitch in bytes, which may be more than four times the width.
    Rgba at(int x, int y) const {
        const auto* row = static_cast<const Uint8*>(surface_->pixels) + y * surface_->pitch;
        const Uint8* p = row + x * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    // The pixel under a canvas point.
    Rgba atCanvas(float x, float y) const {
        // A rectangle without size serves as a point. The result is cut down to a whole pixel: in
        // a 540 x 960 window canvas point (480, 1030) reads pixel (240, 515).
        const PixelRect p = box_.toPixels(CanvasRect{x, y, 0.0F, 0.0F});
        return at(static_cast<int>(p.x), static_cast<int>(p.y));
    }
    // How many pixels of row `y` are within `tolerance` of `color`.
    int countInRow(int y, Color color, int tolerance = 3) const {
        int count = 0;
        for (int x = 0; x < surface_->w; ++x) {
            count += close(at(x, y), color, tolerance) ? 1 : 0;
        }
        return count;
    }
    // Each of red, green and blue may be off by up to `tolerance`, inclusive. Alpha is not
    // compared here, while pixels() does carry it.
    static bool close(Rgba p, Color c, int tolerance = 3) {
        const SDL_Color s = toSdl(c);
        return std::abs(p.r - s.r) <= tolerance && std::abs(p.g - s.g) <= tolerance && std::abs(p.b - s.b) <= tolerance;
    }

    // Every pixel, for comparing whole frames.
    std::vector<Uint32> pixels() const {
        std::vector<Uint32> all;
        for (int y = 0; y < surface_->h; ++y) {
            const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface_->pixels) +
                                                              static_cast<std::ptrdiff_t>(y) * surface_->pitch);
            // Only the w pixels of each row are copied, not what the pitch may add after them, so
            // padding bytes cannot make two equal frames differ. Pixel (x, y) ends up at index y *
            // w + x.
            all.insert(all.end(), row, row + surface_->w);
        }
        return all;
    }

    Renderer& painter() { return *painter_; }
    const Letterbox& box() const { return box_; }
    // The list stays as it is between draws. A test can change a command and draw again to get a
    // second frame over the first.
    DrawList list;

private:
    Letterbox box_;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    // Declared before the painter that is built on it, so it is also destroyed after it.
    std::unique_ptr<Fonts> fonts_;
    std::unique_ptr<Renderer> painter_;
};

::testing::AssertionResult looksLike(Rgba p, Color c, int tolerance = 3) {
    if (Canvas::close(p, c, tolerance)) {
        return ::testing::AssertionSuccess();
    }
    const SDL_Color s = toSdl(c);
    // The unary plus turns SDL's 8-bit channels into ints. Without it the stream would print them
    // as characters.
    return ::testing::AssertionFailure() << "pixel (" << p.r << "," << p.g << "," << p.b << ") is not (" << +s.r << ","
                                         << +s.g << "," << +s.b << ")";
}

TEST(Renderer, AFillCoversItsAmountOfTheBarFromItsStartingSide) {
    // The bar covers x 100 to 900 and y 1000 to 1060. Each pair of points lies close to either
    // side of where the fill must stop: from the left, 0.5 ends at x 500 and 0.25 at x 300, so the
    // points sit 20 units before and after it.
    const struct {
        FillDirection direction;
        float amount;
        // Canvas points that must show the fill, and ones that must not.
        Vec2 filled, empty;
    } table[] = {
        {FillDirection::LeftToRight, 0.5F, {480.0F, 1030.0F}, {520.0F, 1030.0F}},
        {FillDirection::LeftToRight, 0.25F, {280.0F, 1030.0F}, {320.0F, 1030.0F}},
        {FillDirection::RightToLeft, 0.5F, {520.0F, 1030.0F}, {480.0F, 1030.0F}},
        {FillDirection::BottomToTop, 0.5F, {500.0F, 1050.0F}, {500.0F, 1010.0F}},
        {FillDirection::TopToBottom, 0.5F, {500.0F, 1010.0F}, {500.0F, 1050.0F}},
    };
    for (const auto& row : table) {
        Canvas canvas(540, 960);
        DrawCommand& bar = canvas.add(DrawKind::Fill, {100.0F, 1000.0F, 800.0F, 60.0F}, kRed);
        bar.fillAmount = row.amount;
        bar.direction = row.direction;
        canvas.draw();
        EXPECT_TRUE(looksLike(canvas.atCanvas(row.filled.x, row.filled.y), kRed)) << row.amount;
        EXPECT_TRUE(looksLike(canvas.atCanvas(row.empty.x, row.empty.y), kBackground)) << row.amount;
    }
    // Across one row the filled run is the amount of the bar's 400 pixels.
    for (const float amount : {0.0F, 0.3F, 0.5F, 1.0F}) {
        Canvas canvas(540, 960);
        canvas.add(DrawKind::Fill, {100.0F, 1000.0F, 800.0F, 60.0F}, kRed).fillAmount = amount;
        canvas.draw();
        // Row 515 is canvas y 1030, the middle of the bar. An amount of 0.3 must give about 120
        // red pixels. The 1.5 leaves room for a partly covered pixel at the end of the run.
        EXPECT_NEAR(canvas.countInRow(515, kRed), 400.0F * amount, 1.5F) << amount;
    }
}

TEST(Renderer, RoundedCornersLeaveTheCornerAndKeepTheEdges) {
    // At this size a canvas unit is one pixel, so the coordinates below are both canvas units and
    // pixels.
    Canvas canvas(1080, 1920);
    canvas.add(DrawKind::Image, {100.0F, 100.0F, 400.0F, 300.0F}, kYellow).cornerRadius = 80.0F;
    canvas.add(DrawKind::Image, {600.0F, 100.0F, 400.0F, 300.0F}, kYellow);
    canvas.draw();
    // Rounded: the corner pixels show the background, the edges' middles and the centre the colour.
    for (const auto& [x, y] : {std::pair{101, 101}, std::pair{498, 101}, std::pair{101, 398}, std::pair{498, 398}}) {
        EXPECT_TRUE(looksLike(canvas.at(x, y), kBackground)) << x << "," << y;
    }
    for (const auto& [x, y] : {std::pair{300, 101}, std::pair{101, 250}, std::pair{300, 250}, std::pair{498, 250}}) {
        EXPECT_TRUE(looksLike(canvas.at(x, y), kYellow)) << x << "," << y;
    }
    // Square: the corner is filled, exactly in the colour given.
    EXPECT_TRUE(looksLike(canvas.at(600, 100), kYellow, 0));
    EXPECT_TRUE(looksLike(canvas.at(599, 100), kBackground, 0));
    EXPECT_TRUE(looksLike(canvas.at(1000, 100), kBackground, 0));
}

TEST(Renderer, ATranslucentRoundedRectangleBlendsEachPixelOnceAndItsCurveIsSmooth) {
    Canvas canvas(1080, 1920);
    canvas.add(DrawKind::Image, {100.0F, 100.0F, 400.0F, 300.0F}, Color{1.0F, 1.0F, 1.0F, 0.5F}).cornerRadius = 80.0F;
    canvas.draw();
    // Inside, away from the curve, one shade everywhere: no seam where the
    // straight parts meet the corners, no part laid twice.
    const Rgba inside = canvas.at(300, 250);
    const SDL_Color bg = toSdl(kBackground);
    // Half white over the background's red of 23 gives about 139. Laying the colour twice would
    // give about 197 and fail.
    EXPECT_NEAR(inside.r, (bg.r + 255) / 2.0, 2.0);
    // The top and bottom bands span x 180..419, the middle rows y 180..319.
    for (int y = 100; y < 400; ++y) {
        // Columns 180 and 419 are the outermost of the straight bands, right beside the corners.
        // An overlap or a gap of one column at the seam would show up there as another shade.
        for (const int x : {180, 181, 300, 418, 419}) {
            EXPECT_EQ(canvas.at(x, y).r, inside.r) << x << "," << y;
        }
    }
    for (int x = 100; x < 500; ++x) {
        for (const int y : {180, 181, 250, 318, 319}) {
            EXPECT_EQ(canvas.at(x, y).r, inside.r) << x << "," << y;
        }
    }
    // Just outside the straight edges: the background.
    EXPECT_TRUE(looksLike(canvas.at(300, 99), kBackground, 0));
    EXPECT_TRUE(looksLike(canvas.at(500, 250), kBackground, 0));
    // Along the diagonal through a corner, the edge goes from the colour to
    // the background over a pixel or two, not in one step.
    int between = 0;
    // The curve crosses this diagonal about 56.6 pixels short of the circle's centre at 180, near
    // pixel 123, so the 60 steps from 100 take in the whole transition.
    for (int i = 0; i < 60; ++i) {
        const int r = canvas.at(100 + i, 100 + i).r;
        // Counts the pixels clearly between the two shades, with a margin of 3 at either end. None
        // would mean a hard step, more than three a blurred edge.
        between += r > bg.r + 3 && r < inside.r - 3 ? 1 : 0;
    }
    EXPECT_GE(between, 1);
    EXPECT_LE(between, 3);
}

TEST(Renderer, TranslucentLayersBlendAndTheBarsTakeTheBackgroundsShade) {
    // A landscape window: bars left and right of the canvas.
    Canvas canvas(1280, 720);
    canvas.add(DrawKind::Image, {0.0F, 0.0F, kCanvasWidth, kCanvasHeight}, Color{0.0F, 0.0F, 0.0F, 0.6F});
    canvas.draw();
    const SDL_Color bg = toSdl(kBackground);
    const Rgba dimmed = canvas.atCanvas(540.0F, 960.0F);
    // Black at 0.6 leaves 0.4 of what is below: red 23 becomes about 9 and blue 58 about 23.
    EXPECT_NEAR(dimmed.r, bg.r * 0.4, 2.0);
    EXPECT_NEAR(dimmed.b, bg.b * 0.4, 2.0);
    // The bar colour is worked out from the whole list, so the dimming layer must darken it as
    // well. The pixels in both bars are then held against that same colour.
    const Color bar = Renderer::barColor(canvas.list);
    EXPECT_TRUE(looksLike(canvas.at(5, 360), bar, 1));
    EXPECT_TRUE(looksLike(canvas.at(1275, 360), bar, 1));
    EXPECT_LT(bar.b, kBackground.b);
    EXPECT_GT(bar.b, 0.0F);  // a shade of the background, not black
}

// Controls parked past the canvas's edges (a menu slid out, a question
// waiting at x 800) stay off the bars, also where the canvas ends part way
// into a pixel; a control across an edge is cut there.
TEST(Renderer, NothingPastTheCanvasReachesTheBarsInAnyWindow) {
    // The sizes cover bars at the sides, bars above and below (502 x 1000) and no bars at all (540
    // x 960). In 1001 x 600 the canvas is 337.5 pixels wide, so it has to end inside a pixel.
    const struct { int width, height; } windows[] = {{1280, 720}, {1280, 610}, {1001, 600}, {502, 1000}, {540, 960}};
    for (const auto& window : windows) {
        Canvas canvas(window.width, window.height);
        // Each parked control touches a canvas edge exactly, such as x -130 to 0. Rounding its
        // edge outwards by a single pixel would already show red on the canvas.
        for (const CanvasRect& parked :
             {CanvasRect{-130.0F, 100.0F, 130.0F, 130.0F}, CanvasRect{1080.0F, 300.0F, 200.0F, 130.0F},
              CanvasRect{300.0F, -130.0F, 130.0F, 130.0F}, CanvasRect{600.0F, 1920.0F, 130.0F, 130.0F}}) {
            canvas.add(DrawKind::Image, parked, kRed);
        }
        // The two yellow squares straddle the left and right edges with 60 of their 120 units on
        // the canvas. Only that half may appear.
        canvas.add(DrawKind::Image, {-60.0F, 600.0F, 120.0F, 120.0F}, kYellow);
        canvas.add(DrawKind::Image, {1020.0F, 900.0F, 120.0F, 120.0F}, kYellow);
        canvas.draw();
        const PixelRect area = canvas.box().canvasArea();
        const int left = static_cast<int>(std::lround(area.x));
        // The far edge is rounded from the sum, not from a rounded width, so that two separate
        // roundings cannot shift it by a pixel.
        const int right = static_cast<int>(std::lround(area.x + area.w));
        const int top = static_cast<int>(std::lround(area.y));
        const int bottom = static_cast<int>(std::lround(area.y + area.h));
        const Color bar = Renderer::barColor(canvas.list);
        int strays = 0;
        int yellowOnTheCanvas = 0;
        for (int y = 0; y < window.height; ++y) {
            for (int x = 0; x < window.width; ++x) {
                const Rgba p = canvas.at(x, y);
                const bool onCanvas = x >= left && x < right && y >= top && y < bottom;
                // Red counts as a stray wherever it is, since no parked control covers any of the
                // canvas. Outside the canvas anything but the bar's colour counts too, the yellow
                // squares included. A pixel may be counted twice, but only zero passes.
                strays += Canvas::close(p, kRed, 30) ? 1 : 0;
                if (!onCanvas) {
                    strays += Canvas::close(p, bar, 1) ? 0 : 1;
                }
                yellowOnTheCanvas += onCanvas && Canvas::close(p, kYellow, 30) ? 1 : 0;
            }
        }
        EXPECT_EQ(strays, 0) << window.width << " x " << window.height;
        EXPECT_GT(yellowOnTheCanvas, 0) << "what crosses an edge shows up to it";
    }
}

TEST(Renderer, APressedButtonIsDarkerAndSmallerADisabledOneDimmer) {
    // The looks are the commands' own: which button a command belongs to is
    // not the renderer's business.
    Button other;
    Canvas canvas(1080, 1920);
    const CanvasRect rect{100.0F, 500.0F, 400.0F, 200.0F};
    canvas.add(DrawKind::Image, rect, kYellow).pressed = true;
    canvas.add(DrawKind::Image, {600.0F, 500.0F, 400.0F, 200.0F}, kYellow).button = &other;
    DrawCommand& off = canvas.add(DrawKind::Image, {100.0F, 1000.0F, 400.0F, 200.0F}, kYellow);
    off.disabled = true;
    canvas.draw();

    const SDL_Color yellow = toSdl(kYellow);
    const Rgba centre = canvas.at(300, 600);
    EXPECT_NEAR(centre.r, yellow.r * Renderer::kPressedShade, 2.0);
    EXPECT_NEAR(centre.g, yellow.g * Renderer::kPressedShade, 2.0);
    // Shrunk about its centre: just inside the old edge is background now.
    EXPECT_TRUE(looksLike(canvas.at(103, 600), kBackground));
    EXPECT_TRUE(looksLike(canvas.at(300, 503), kBackground));
    // The other button keeps its look.
    EXPECT_TRUE(looksLike(canvas.at(603, 600), kYellow, 0));
    // Disabled: blended towards the background.
    const Rgba dim = canvas.at(300, 1100);
    // With yellow's red at 255 and the background's at 23, the faded shade must land between 63
    // and 195: clearly dimmed, yet clearly still there.
    EXPECT_LT(dim.r, yellow.r - 60);
    EXPECT_GT(dim.r, toSdl(kBackground).r + 40);
}

TEST(Renderer, TextIsCentredInItsColourAndRasterisedOnlyWhenItChanges) {
    Canvas canvas(540, 960);
    DrawCommand& label = canvas.add(DrawKind::Text, {0.0F, 800.0F, 1080.0F, 200.0F}, Color{1.0F, 1.0F, 1.0F, 1.0F});
    label.text = "1+2=?";
    label.fontSize = 150.0F;
    label.bold = true;
    canvas.draw();

    // The inked pixels sit within the rectangle, centred left to right.
    int left = 540;
    int right = -1;
    int top = 960;
    int bottom = -1;
    for (int y = 0; y < 960; ++y) {
        for (int x = 0; x < 540; ++x) {
            if (canvas.at(x, y).r > 200) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    ASSERT_GE(right, 0) << "no text drawn";
    EXPECT_NEAR((left + right) / 2.0, 270.0, 4.0);
    // The rectangle's y 800 to 1000 is rows 400 to 500 at half size.
    EXPECT_GE(top, 400);
    EXPECT_LE(bottom, 500);
    EXPECT_GT(bottom - top, 30);  // about 75 pixels tall, the font at the window's scale
    EXPECT_EQ(canvas.painter().texts().rasterisations(), 1U);

    // The same frame again, then a new colour: no new rasterisation.
    canvas.draw();
    // The colour is not part of what makes a cached text distinct: the count below stays at 1, and
    // the new colour must still reach the screen.
    canvas.list.commands.back().color = kRed;
    canvas.draw();
    EXPECT_EQ(canvas.painter().texts().rasterisations(), 1U);
    EXPECT_GT(canvas.countInRow((top + bottom) / 2, kRed, 6), 5);
    // A new string, or a new size, is rasterised once each.
    canvas.list.commands.back().text = "3";
    canvas.draw();
    canvas.list.commands.back().fontSize = 120.0F;
    canvas.draw();
    canvas.draw();
    // One for the first string, one for "3" and one for "3" at size 120. The repeated last frame
    // adds nothing.
    EXPECT_EQ(canvas.painter().texts().rasterisations(), 3U);
}

TEST(Renderer, UnusedTextsAreDroppedAfterAWhile) {
    Canvas canvas(108, 192);
    DrawCommand& label = canvas.add(DrawKind::Text, {0.0F, 800.0F, 1080.0F, 200.0F}, kYellow);
    label.text = "Quibbix";
    label.fontSize = 80.0F;
    canvas.draw();
    canvas.list.commands.back().text = "Play";
    // All frames but the first of these show the same list. The old string must therefore age out
    // even when nothing changes, while the one on screen stays cached and is not rasterised again.
    // The 240 extra frames leave room for a clean-up that does not run every frame.
    for (std::uint64_t i = 0; i < TextCache::kKeepFrames + 240; ++i) {
        canvas.painter().draw(canvas.list, canvas.box(), {});
    }
    EXPECT_EQ(canvas.painter().texts().size(), 1U);
    EXPECT_EQ(canvas.painter().texts().rasterisations(), 2U);
}

// The box of the bright pixels of a frame; right < 0 when there are none.
struct Ink {
    // Larger than any surface used here, so that the first bright pixel replaces it.
    int left = 1 << 20;
    int right = -1;
    int top = 1 << 20;
    int bottom = -1;
    // Both ends are inked rows, hence the one added. With no ink at all the result is a large
    // negative number, so check `right` before using it.
    int height() const { return bottom - top + 1; }
};

Ink inkOf(const Canvas& canvas, int width, int height) {
    Ink ink;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Looks at red alone: white ink passes 200, and the background's 23 does not. The
            // width and height given must not exceed the surface, as at() does not check.
            if (canvas.at(x, y).r > 200) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
        }
    }
    return ink;
}

// The gameplay question's box, half size: 500 x 130 window pixels at (20, 250).
TEST(Renderer, AFittingTextShrinksOntoOneLineInsideItsBoxWhereAPlainOneWraps) {
    const CanvasRect box{40.0F, 500.0F, 1000.0F, 260.0F};
    struct Case {
        const char* text;
        bool fit;
    };
    Ink shortLine;
    Ink wrapped;
    Ink fitted;
    // The order of the cases matters: the plain short text is measured first, because the fitted
    // short one is compared with it inside the loop.
    for (const Case c :
         {Case{"1+2=?", false}, Case{"1+2=?", true}, Case{"1+1-1+(2÷2)=?", false}, Case{"1+1-1+(2÷2)=?", true}}) {
        Canvas canvas(540, 960);
        DrawCommand& label = canvas.add(DrawKind::Text, box, Color{1.0F, 1.0F, 1.0F, 1.0F});
        label.text = c.text;
        label.fontSize = 150.0F;
        label.bold = true;
        label.shrinkToFit = c.fit;
        canvas.draw();
        const Ink ink = inkOf(canvas, 540, 960);
        ASSERT_GE(ink.right, 0) << c.text << " is drawn";
        // Made into a std::string to compare the characters. Comparing two char pointers would
        // only compare addresses.
        if (std::string(c.text) == "1+2=?") {
            if (c.fit) {
                EXPECT_EQ(ink.height(), shortLine.height()) << "a text that fits keeps its size";
                EXPECT_EQ(ink.right - ink.left, shortLine.right - shortLine.left);
            } else {
                shortLine = ink;
            }
        } else {
            (c.fit ? fitted : wrapped) = ink;
        }
    }
    EXPECT_GT(wrapped.height(), 2 * shortLine.height()) << "a plain label wraps onto a second line";
    EXPECT_LT(wrapped.top, 250) << "and its first line leaves the box upwards";
    // Staying within 8 pixels of the short text's height rules out a second line, while the limits
    // below hold the ink to the box, x 20 to 520 and y 250 to 380.
    EXPECT_LE(fitted.height(), shortLine.height() + 8) << "one line, brackets a little taller than digits";
    EXPECT_GE(fitted.left, 20);
    EXPECT_LE(fitted.right, 520);
    EXPECT_GE(fitted.top, 250);
    EXPECT_LE(fitted.bottom, 380);
    // More than 400 of the box's 500 pixels must be used, so a text made far too small fails as
    // well.
    EXPECT_GT(fitted.right - fitted.left, 400) << "shrunk no more than it needs";
}

TEST(Renderer, ALabelGrowingInWithItsPopupIsFittedAndRasterisedOnceAndDrawnAtItsScale) {
    // The box about its centre and the size scaled, as the layout scales them.
    const CanvasRect rest{40.0F, 500.0F, 1000.0F, 260.0F};
    const auto labelAt = [&](Canvas& canvas, float scale) {
        // Cuts the list back to the background, which drops the label of the previous step before
        // the new one is added.
        canvas.list.commands.resize(1);
        const float cx = rest.x + rest.w / 2.0F;
        const float cy = rest.y + rest.h / 2.0F;
        // At scale 0.5 the box is 500 x 130 at (290, 565), still centred on (540, 630).
        DrawCommand& label = canvas.add(
            DrawKind::Text, {cx - rest.w * scale / 2.0F, cy - rest.h * scale / 2.0F, rest.w * scale, rest.h * scale},
            Color{1.0F, 1.0F, 1.0F, 1.0F});
        label.text = "1+1-1+(2÷2)=?";
        // The size arrives already scaled, with the scale beside it. Divided by each other they
        // give 150 at every step, so the label can be recognised as the same text at its resting
        // size.
        label.fontSize = 150.0F * scale;
        label.bold = true;
        label.shrinkToFit = true;
        label.scale = scale;
    };
    Canvas canvas(540, 960);
    labelAt(canvas, 1.0F);
    canvas.draw();
    const Ink full = inkOf(canvas, 540, 960);
    ASSERT_GE(full.right, 0);
    // Taken after the frame at full scale, so the text is already fitted and rasterised. Every
    // later step is held to this count.
    const auto rasterised = canvas.painter().texts().rasterisations();
    for (const float scale : {0.05F, 0.3F, 0.55F, 0.8F, 0.97F}) {
        labelAt(canvas, scale);
        canvas.draw();
        // The smallest step is still drawn, so it takes part in the rasterisation count, but its
        // ink is not measured.
        if (scale < 0.1F) {
            continue;  // a few pixels of faint ink
        }
        const Ink ink = inkOf(canvas, 540, 960);
        ASSERT_GE(ink.right, 0) << scale;
        // The inked width must follow the scale: a text 480 pixels wide at rest would be 144 at
        // 0.3, give or take 3 pixels.
        const float expected = static_cast<float>(full.right - full.left) * scale;
        EXPECT_NEAR(static_cast<float>(ink.right - ink.left), expected, 3.0F) << scale;
        EXPECT_NEAR((ink.left + ink.right) / 2.0F, (full.left + full.right) / 2.0F, 2.0F) << "centred, " << scale;
    }
    EXPECT_EQ(canvas.painter().texts().rasterisations(), rasterised) << "no new fitting or rasterisation";
    labelAt(canvas, 1.0F);
    canvas.draw();
    const Ink back = inkOf(canvas, 540, 960);
    EXPECT_EQ(back.left, full.left);
    EXPECT_EQ(back.right, full.right);
    EXPECT_EQ(canvas.painter().texts().rasterisations(), rasterised);
}

TEST(Renderer, TheInputFieldShowsItsTextAndACaretOnlyWhileFocused) {
    for (const bool focused : {false, true}) {
        Canvas canvas(1080, 1920);
        DrawCommand& field = canvas.add(DrawKind::InputField, {100.0F, 900.0F, 880.0F, 120.0F}, kYellow);
        field.text = "Ann";
        field.fontSize = 56.0F;
        field.focused = focused;
        canvas.draw();
        // Scan right of the text for the caret's column.
        int inked = 0;
        int rightmost = 0;
        for (int x = 100; x < 980; ++x) {
            // The row runs through the middle of the field, y 900 to 1020. The wide tolerance lets
            // in the softened edges of letters, and the last match is the caret or, without one,
            // the final letter.
            if (Canvas::close(canvas.at(x, 960), kYellow, 40)) {
                ++inked;
                rightmost = x;
            }
        }
        EXPECT_GT(inked, 3) << "the typed text is drawn";
        // The caret stands just after the text, a few pixels wide and as tall as the type.
        const bool caret = Canvas::close(canvas.at(rightmost, 935), kYellow, 40) &&
                           Canvas::close(canvas.at(rightmost, 985), kYellow, 40);
        EXPECT_EQ(caret, focused);
    }
}

}  // namespace
}  // namespace quibbix

namespace quibbix {
namespace {

TEST(Renderer, OpaqueFillsWrittenStraightIntoTheSurfaceLookAsSdlsOwn) {
    // Every kind of layer, at fractional positions, some past the canvas's
    // edge, in windows with bars on either side: writing the opaque fills
    // directly must give exactly the frame SDL's fills give.
    const auto fillUp = [&](Canvas& canvas) {
        canvas.add(DrawKind::Image, {100.3F, 200.6F, 400.0F, 150.0F}, kYellow).cornerRadius = 40.0F;
        canvas.add(DrawKind::Image, {610.5F, 200.2F, 300.7F, 120.4F}, kRed);
        canvas.add(DrawKind::Image, {-50.5F, 400.2F, 200.0F, 80.0F}, kRed).cornerRadius = 20.0F;
        canvas.add(DrawKind::Image, {1000.0F, 1850.7F, 300.0F, 300.0F}, kYellow);
        // A sliver 0.4 units wide, about a fifth of a pixel at 700 x 1000. Both ways of filling
        // must agree on whether it shows at all.
        canvas.add(DrawKind::Image, {500.2F, 300.0F, 0.4F, 90.0F}, kYellow);
        DrawCommand& label = canvas.add(DrawKind::Text, {100.3F, 200.6F, 400.0F, 150.0F}, kBackground);
        label.text = "PLAY";
        label.fontSize = 80.0F;
        canvas.add(DrawKind::Image, {100.0F, 500.0F, 300.0F, 120.0F}, kYellow).pressed = true;
        canvas.list.commands.back().cornerRadius = 30.0F;
        DrawCommand& off = canvas.add(DrawKind::Image, {500.0F, 500.0F, 300.0F, 120.0F}, kYellow);
        off.disabled = true;
        canvas.add(DrawKind::Image, {0.0F, 800.0F, 1080.0F, 200.0F}, Color{1.0F, 1.0F, 1.0F, 0.5F});
        // An opaque fill on top of a translucent layer: writing straight into the surface must
        // still keep the order of the list, though the layer below may have gone through another
        // path.
        canvas.add(DrawKind::Image, {150.0F, 850.0F, 300.0F, 100.0F}, kRed);
        DrawCommand& fill = canvas.add(DrawKind::Fill, {100.0F, 1200.0F, 880.0F, 60.0F}, kRed);
        fill.fillAmount = 0.4F;
        DrawCommand& slider = canvas.add(DrawKind::Slider, {100.0F, 1400.0F, 880.0F, 40.0F}, kYellow);
        slider.value01 = 0.3F;
    };
    // The first size has bars at the sides, the other two above and below. At 540 x 1300 the scale
    // is exactly one half, at 333 x 1001 it is an awkward fraction.
    for (const auto& [width, height] : {std::pair{700, 1000}, std::pair{540, 1300}, std::pair{333, 1001}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        Canvas direct(width, height, true);
        Canvas sdl(width, height, false);
        fillUp(direct);
        fillUp(sdl);
        direct.draw();
        sdl.draw();
        const std::vector<Uint32> ours = direct.pixels();
        const std::vector<Uint32> theirs = sdl.pixels();
        ASSERT_EQ(ours.size(), theirs.size());
        std::size_t differing = 0;
        std::size_t first = 0;
        for (std::size_t i = 0; i < ours.size(); ++i) {
            // The count rises only where the pixels differ, and the index is kept only while the
            // count was still zero, so `first` is the first difference.
            if (ours[i] != theirs[i] && differing++ == 0) {
                first = i;
            }
        }
        EXPECT_EQ(differing, 0U) << "the first at " << first % static_cast<std::size_t>(width) << ","
                                 << first / static_cast<std::size_t>(width);
    }
}

TEST(Renderer, LayersUnderAnOpaqueFullCanvasImageAreSkippedWithoutChangingAPixel) {
    // A hidden screen below, a cover in some form, a layer above. Whatever is
    // skipped, the frame must be the one drawn command by command; and only a
    // cover that stays whole and opaque as drawn hides anything.
    Button other;
    struct Case {
        const char* name;
        std::function<void(DrawCommand&)> cover;
        std::size_t firstShown;
    };
    // The cover is command 4, after the background and three hidden layers. If it hides them,
    // drawing starts at 4. Otherwise it starts at 0, at the background.
    const std::vector<Case> cases{
        {"opaque", [](DrawCommand&) {}, 4},
        {"pressed, so shrunk", [](DrawCommand& c) { c.pressed = true; }, 0},
        {"a button's, not held", [&](DrawCommand& c) { c.button = &other; }, 4},
        {"disabled, so faded", [](DrawCommand& c) { c.disabled = true; }, 0},
        {"translucent", [](DrawCommand& c) { c.color.a = 0.5F; }, 0},
        {"rounded", [](DrawCommand& c) { c.cornerRadius = 30.0F; }, 0},
        {"short of the bottom", [](DrawCommand& c) { c.rect.h -= 1.0F; }, 0},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const auto fillUp = [&](Canvas& canvas) {
            canvas.add(DrawKind::Image, {100.3F, 200.6F, 400.0F, 150.0F}, kRed).cornerRadius = 40.0F;
            // The pressed button's first layer, hidden: it still sets the
            // centre its later layers shrink about.
            canvas.add(DrawKind::Image, {100.0F, 500.0F, 300.0F, 120.0F}, kYellow).pressed = true;
            DrawCommand& label = canvas.add(DrawKind::Text, {100.0F, 900.0F, 800.0F, 150.0F}, kYellow);
            label.text = "HIDDEN";
            label.fontSize = 80.0F;
            // The row's change is applied to the command in the list itself, before the next add()
            // can move it.
            row.cover(canvas.add(DrawKind::Image, {0.0F, 0.0F, kCanvasWidth, kCanvasHeight}, kBackground));
            canvas.add(DrawKind::Image, {500.0F, 700.0F, 300.0F, 120.0F}, kRed).pressed = true;
            canvas.add(DrawKind::Image, {150.5F, 1300.2F, 301.0F, 77.0F}, kYellow);
        };
        Canvas quick(541, 1000);
        Canvas plain(541, 1000);
        fillUp(quick);
        fillUp(plain);
        EXPECT_EQ(Renderer::firstShown(quick.list), row.firstShown);
        quick.draw(Renderer::Looks{true, false, false});
        // The last flag asks for the plain way, every command drawn in turn, which serves as the
        // reference here. Both canvases are new, so neither frame builds on an earlier one.
        plain.draw(Renderer::Looks{true, false, true});
        const std::vector<Uint32> ours = quick.pixels();
        const std::vector<Uint32> theirs = plain.pixels();
        // Has to be fatal: the std::mismatch below is given no end for the second range and would
        // read past it if that were shorter.
        ASSERT_EQ(ours.size(), theirs.size());
        const auto differ = std::mismatch(ours.begin(), ours.end(), theirs.begin());
        EXPECT_TRUE(differ.first == ours.end()) << "the first difference at pixel " << differ.first - ours.begin();
    }
}

TEST(Renderer, TranslucentFillsBlendedInTheSurfaceMatchSdlsAtEveryAlpha) {
    // A strip of each alpha over two grounds, one opaque and one translucent,
    // in a surface with an alpha channel.
    const auto fillUp = [](Canvas& canvas) {
        canvas.add(DrawKind::Image, {0.0F, 0.0F, kCanvasWidth, 960.0F}, kYellow);
        canvas.add(DrawKind::Image, {0.0F, 960.0F, kCanvasWidth, 960.0F}, Color{0.3F, 0.9F, 0.6F, 0.4F});
        // Alphas 1 to 254, the really translucent ones. Each gets a strip four pixels wide from x
        // 4 to 1019, and the strips do not overlap, so each alpha is blended once over each
        // ground.
        for (int alpha = 1; alpha < 255; ++alpha) {
            const float x = static_cast<float>(alpha) * 4.0F;
            canvas.add(DrawKind::Image, {x, 0.0F, 4.0F, kCanvasHeight}, Color::fromBytes(40, 120, 250, alpha));
        }
    };
    Canvas direct(1080, 1920, true);
    Canvas sdl(1080, 1920, false);
    fillUp(direct);
    fillUp(sdl);
    direct.draw();
    sdl.draw();
    const std::vector<Uint32> ours = direct.pixels();
    const std::vector<Uint32> theirs = sdl.pixels();
    // The words compared hold all four channels, so a wrong alpha in the surface counts as a
    // difference as much as a wrong colour.
    ASSERT_EQ(ours.size(), theirs.size());
    const auto differ = std::mismatch(ours.begin(), ours.end(), theirs.begin());
    EXPECT_TRUE(differ.first == ours.end()) << "the first difference at pixel " << differ.first - ours.begin();
}

}  // namespace
}  // namespace quibbix

namespace quibbix {
namespace {

// A frame drawn over the one before, as the window draws it (only what
// changed), against the same frame drawn whole on a fresh surface.
struct Change {
    const char* name;
    std::function<void(DrawList&)> change;
    // The most of the surface the redrawn rectangles may take; 0: drawn whole.
    double largestShare;
    // Applied to both frames before the change.
    std::function<void(DrawList&)> setup = {};
};

TEST(Renderer, AFrameDrawnOverTheLastOneOnlyWhereItChangedIsTheFrameDrawnWhole) {
    // The rows below address these commands by index: 0 background, 1 bar, 2 question, 3 tall
    // label, 4 and 5 a button's face and digit, 6 a plain yellow box, 7 the control across the
    // left edge, 8 the slider. Adding or moving one here means changing the rows.
    const auto scene = [&](Canvas& canvas) {
        DrawCommand& bar = canvas.add(DrawKind::Fill, {90.0F, 375.0F, 900.0F, 50.0F}, kYellow);
        bar.fillAmount = 0.8F;
        bar.cornerRadius = 25.0F;
        DrawCommand& question = canvas.add(DrawKind::Text, {40.0F, 500.0F, 1000.0F, 260.0F}, kYellow);
        question.text = "1+2=?";
        question.fontSize = 150.0F;
        question.shrinkToFit = true;
        // A wrapped label taller than its box: its ink reaches past it.
        DrawCommand& tall = canvas.add(DrawKind::Text, {300.0F, 900.0F, 480.0F, 40.0F}, kRed);
        tall.text = "one two three four five six";
        tall.fontSize = 70.0F;
        canvas.add(DrawKind::Image, {90.0F, 1360.0F, 260.0F, 200.0F}, kRed).cornerRadius = 40.0F;
        DrawCommand& digit = canvas.add(DrawKind::Text, {90.0F, 1360.0F, 260.0F, 200.0F}, kBackground);
        digit.text = "3";
        digit.fontSize = 120.0F;
        canvas.add(DrawKind::Image, {410.0F, 1360.0F, 260.0F, 200.0F}, kYellow).cornerRadius = 40.0F;
        canvas.add(DrawKind::Image, {-100.0F, 1700.0F, 300.0F, 100.0F}, kYellow);
        DrawCommand& slider = canvas.add(DrawKind::Slider, {100.0F, 1200.0F, 880.0F, 40.0F}, kYellow);
        slider.value01 = 0.3F;
    };
    // The return type is spelled out because a lambda would otherwise return a copy, and the rows'
    // changes would be lost. at() throws on an index the scene does not have.
    const auto command = [](DrawList& list, std::size_t index) -> DrawCommand& { return list.commands.at(index); };
    const Change changes[] = {
        {"nothing", [](DrawList&) {}, 0.0},
        {"the bar drains", [&](DrawList& l) { command(l, 1).fillAmount = 0.78F; }, 0.02},
        {"the bar changes colour", [&](DrawList& l) { command(l, 1).color = kRed; }, 0.02},
        {"a new question", [&](DrawList& l) { command(l, 2).text = "12+(3x2)-1=?"; }, 0.1},
        {"a tall label's text", [&](DrawList& l) { command(l, 3).text = "six five"; }, 0.1},
        {"a question sliding in", [&](DrawList& l) { command(l, 2).rect.x += 37.5F; }, 0.1},
        {"a control sliding past the edge", [&](DrawList& l) { command(l, 7).rect.x -= 60.0F; }, 0.05},
        {"the slider moves", [&](DrawList& l) { command(l, 8).value01 = 0.7F; }, 0.05},
        {"a button pressed", [&](DrawList& l) { command(l, 4).pressed = command(l, 5).pressed = true; }, 0.05},
        {"a button let go", [&](DrawList& l) { command(l, 4).pressed = command(l, 5).pressed = false; }, 0.05,
         [&](DrawList& l) { command(l, 4).pressed = command(l, 5).pressed = true; }},
        {"a badge added between layers",
         [&](DrawList& l) {
             DrawCommand badge = command(l, 6);
             badge.rect = {700.0F, 300.0F, 200.0F, 80.0F};
             // Inserting at 2 moves every later command up by one. Comparing the lists index by
             // index would find nearly everything changed and go over the limit.
             l.commands.insert(l.commands.begin() + 2, badge);
         },
         0.05},
        {"a layer removed", [&](DrawList& l) { l.commands.erase(l.commands.begin() + 6); }, 0.05},
        {"two changes far apart",
         [&](DrawList& l) {
             // The bar's end and the digit are more than 900 units apart in height. One rectangle
             // around both would take far more than 5 percent, so they have to be redrawn
             // separately.
             command(l, 1).fillAmount = 0.5F;
             command(l, 5).text = "1";
         },
         0.05},
        {"a dimming popup fading in",
         [&](DrawList& l) {
             DrawCommand dim = command(l, 0);
             // A translucent layer over the whole canvas changes every pixel of it, so the frame
             // is expected to be drawn whole.
             dim.color = Color{0.0F, 0.0F, 0.0F, 0.3F};
             l.commands.push_back(dim);
             DrawCommand body = command(l, 6);
             body.rect = {140.0F, 600.0F, 800.0F, 600.0F};
             body.color.a = 0.3F;
             l.commands.push_back(body);
         },
         0.0},
        {"a cover over all",
         [&](DrawList& l) {
             l.commands.push_back(command(l, 0));
             l.commands.back().color = kRed;
         },
         0.0},
        // Looking as the background did, it leaves the background's pixels.
        {"a cover like the background over all", [&](DrawList& l) { l.commands.push_back(command(l, 0)); }, 0.3},
        {"a new background colour", [&](DrawList& l) { command(l, 0).color = kRed; }, 0.0},
    };
    // The first window has no bars and an exact scale of one half. The second has bars and a scale
    // of about 0.52, which puts edges inside pixels.
    for (const auto& [width, height] : {std::pair{540, 960}, std::pair{700, 1000}}) {
        for (const Change& row : changes) {
            SCOPED_TRACE(std::string(row.name) + " at " + std::to_string(width) + "x" + std::to_string(height));
            Canvas partial(width, height);
            Canvas whole(width, height);
            scene(partial);
            scene(whole);
            if (row.setup) {
                row.setup(partial.list);
                row.setup(whole.list);
            }
            // Only `partial` gets the earlier frame. `whole` is drawn once, after the change, so
            // its surface holds nothing older and serves as the reference.
            partial.draw();
            row.change(partial.list);
            row.change(whole.list);
            partial.draw();
            whole.draw();
            const std::vector<Uint32> ours = partial.pixels();
            const std::vector<Uint32> theirs = whole.pixels();
            ASSERT_EQ(ours.size(), theirs.size());
            const auto differ = std::mismatch(ours.begin(), ours.end(), theirs.begin());
            const auto at = differ.first - ours.begin();
            EXPECT_TRUE(differ.first == ours.end()) << "first differs at " << at % width << "," << at / width;

            const Renderer& painter = partial.painter();
            long long drawn = 0;
            for (const SDL_Rect& rect : painter.drawnRects()) {
                // Overlapping rectangles are counted twice, so the share can only come out too
                // high, not too low.
                drawn += static_cast<long long>(rect.w) * rect.h;
            }
            const double share = static_cast<double>(drawn) / (static_cast<double>(width) * height);
            if (row.largestShare == 0.0) {
                // A frame drawn whole lists no rectangles, and neither does one where nothing
                // changed. The row "nothing" is therefore let off the first check but not the
                // second.
                EXPECT_TRUE(painter.drewAll() || std::string(row.name) == "nothing");
                EXPECT_EQ(drawn, 0);
            } else {
                EXPECT_FALSE(painter.drewAll());
                EXPECT_GT(drawn, 0);
                EXPECT_LE(share, row.largestShare);
            }
        }
    }
}

TEST(Renderer, AFrameAfterRedrawAllOrInAnotherWindowIsDrawnWhole) {
    Canvas canvas(540, 960);
    canvas.add(DrawKind::Image, {100.0F, 100.0F, 300.0F, 300.0F}, kRed);
    canvas.draw();
    EXPECT_TRUE(canvas.painter().drewAll()) << "the first frame";
    canvas.draw();
    // The same list again: the frame is neither drawn whole nor in parts.
    EXPECT_FALSE(canvas.painter().drewAll());
    EXPECT_TRUE(canvas.painter().drawnRects().empty());
    canvas.painter().redrawAll();
    canvas.draw();
    EXPECT_TRUE(canvas.painter().drewAll());
    // The slow reference keeps nothing to compare with.
    canvas.draw(Renderer::Looks{true, false, true});
    canvas.draw();
    EXPECT_TRUE(canvas.painter().drewAll());
    // Emptying the text cache forces a whole frame even here, where the list holds no text at all.
    canvas.painter().texts().clear();
    canvas.draw();
    EXPECT_TRUE(canvas.painter().drewAll()) << "the labels it kept are gone";
}

}  // namespace
}  // namespace quibbix
