/*
 * Drives tweens, which ease one property of an object towards a target, by stepping the runtime's
 * frames by hand. startTween takes the current value as its start and moves nothing; each later
 * frame advances the running tweens by the time passed to it. Midway values are expected at from +
 * (to - from) * eased and compared with float tolerance, but the end must equal the target
 * exactly. A tween is told apart by its object and property together, and count() shows when it
 * has been replaced, finished or dropped.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/Tweens.h"
#include "engine/widgets/Widgets.h"
#include "support/EngineFixture.h"

namespace quibbix {
namespace {

// The curve is 1 - (1 - p) * (1 - p): for 0.25 that is 1 - 0.5625 = 0.4375. The tests below reuse
// the values at the quarter points.
TEST(EaseOutQuad, KnownPoints) {
    const std::pair<float, float> table[] = {
        {0.0F, 0.0F}, {0.25F, 0.4375F}, {0.5F, 0.75F}, {0.75F, 0.9375F}, {1.0F, 1.0F},
    };
    for (auto [progress, eased] : table) {
        EXPECT_FLOAT_EQ(easeOutQuad(progress), eased) << "at " << progress;
    }
}

class TweenTest : public test::RuntimeFixture {
protected:
    // Every axis a tween can move, with distinct values to spot a wrong one.
    static void setAll(GameObject& object) {
        object.setLocalScale({1.0F, 2.0F, 3.0F});
        object.setLocalPosition({10.0F, 20.0F, 30.0F});
    }
};

struct AxisCase {
    TweenProperty property;
    const char* label;
};

void PrintTo(const AxisCase& row, std::ostream* out) {
    *out << row.label;
}

class TweenAxisTest : public TweenTest, public ::testing::WithParamInterface<AxisCase> {};

TEST_P(TweenAxisTest, EasesFromTheCurrentValueToTheExactTargetAndTouchesNothingElse) {
    const TweenProperty property = GetParam().property;
    GameObject& o = rt.createObject("O");
    setAll(o);
    const float from = Tweens::read(o, property);
    const float to = from + 4.0F;
    rt.startTween(o, property, to, 1.0F);
    EXPECT_EQ(Tweens::read(o, property), from) << "nothing moves before the next frame";

    // The tween lasts 1 s and is stepped by 0.25 s, so these are its first three quarters. ScaleX
    // starts at 1 and goes to 5, passing 2.75, 4 and 4.75.
    const float expected[] = {from + 4.0F * 0.4375F, from + 4.0F * 0.75F, from + 4.0F * 0.9375F};
    for (float value : expected) {
        rt.frame(0.25);
        EXPECT_FLOAT_EQ(Tweens::read(o, property), value);
        EXPECT_TRUE(rt.tweens().isRunning(o, property));
    }
    rt.frame(0.25);
    EXPECT_EQ(Tweens::read(o, property), to);
    EXPECT_FALSE(rt.tweens().isRunning(o, property));
    EXPECT_EQ(rt.tweens().count(), 0U);

    // A second object gets the same start values and has the target written straight to the one
    // property. Comparing all axes of both then shows that the others stayed put, without a
    // separate expectation for each row.
    GameObject& untouched = rt.createObject("Reference");
    setAll(untouched);
    Tweens::write(untouched, property, to);
    EXPECT_EQ(o.localScale(), untouched.localScale());
    EXPECT_EQ(o.localPosition(), untouched.localPosition());
}

INSTANTIATE_TEST_SUITE_P(Engine, TweenAxisTest,
                         ::testing::Values(AxisCase{TweenProperty::ScaleX, "ScaleX"},
                                           AxisCase{TweenProperty::ScaleY, "ScaleY"},
                                           AxisCase{TweenProperty::ScaleZ, "ScaleZ"},
                                           AxisCase{TweenProperty::AnchoredX, "AnchoredX"},
                                           AxisCase{TweenProperty::AnchoredY, "AnchoredY"}),
                         [](const ::testing::TestParamInfo<AxisCase>& row) { return std::string(row.param.label); });

TEST_F(TweenTest, LandsExactlyOnTheTargetWhateverTheFrameTimes) {
    // 0.3 s in 1/60 s steps does not add up to 0.3 exactly in float, and
    // 1000 + (0.001 - 1000) is not 0.001 in float either.
    const std::pair<float, double> table[] = {{0.3F, 1.0 / 60.0}, {0.1F, 0.25}, {0.7F, 1.0 / 30.0}, {0.0F, 0.01}};
    for (auto [duration, step] : table) {
        GameObject& o = rt.createObject("O");
        o.setLocalScale({1000.0F, 1.0F, 1.0F});
        rt.startTween(o, TweenProperty::ScaleX, 0.001F, duration);
        // The limit keeps a tween that never ends from hanging the test. The longest row, 0.7 s in
        // steps of 1/30 s, needs only about 21 frames. With a duration of 0 there is no time to
        // divide by, and the target must be reached all the same.
        for (int i = 0; i < 1000 && rt.tweens().count() > 0; ++i) {
            rt.frame(step);
        }
        EXPECT_EQ(o.localScale().x, 0.001F) << "duration " << duration << " step " << step;
        EXPECT_EQ(rt.tweens().count(), 0U);
        rt.destroy(o);
    }
}

TEST_F(TweenTest, NewTweenOfTheSamePropertyReplacesTheRunningOneFromWhereItIs) {
    GameObject& o = rt.createObject("O");
    o.setLocalPosition({0.0F, 0.0F, 0.0F});
    rt.startTween(o, TweenProperty::AnchoredX, 10.0F, 1.0F);
    rt.frame(0.5);
    ASSERT_FLOAT_EQ(o.localPosition().x, 7.5F);

    rt.startTween(o, TweenProperty::AnchoredX, 0.0F, 1.0F);
    EXPECT_EQ(rt.tweens().count(), 1U);
    rt.frame(0.5);
    // The new tween starts at 7.5 and not at 0 or 10, and half its time covers three quarters of
    // the way back to 0, which leaves 1.875.
    EXPECT_FLOAT_EQ(o.localPosition().x, 7.5F - 7.5F * 0.75F);
    rt.frame(0.5);
    EXPECT_EQ(o.localPosition().x, 0.0F) << "the replaced tween no longer pulls towards 10";
    // One more frame after the end shows that no finished or replaced tween writes to the object
    // again.
    rt.frame(0.5);
    EXPECT_EQ(o.localPosition().x, 0.0F);
}

TEST_F(TweenTest, OtherPropertiesAndOtherObjectsRunSideBySide) {
    GameObject& a = rt.createObject("A");
    GameObject& b = rt.createObject("B");
    rt.startTween(a, TweenProperty::ScaleX, 2.0F, 1.0F);
    rt.startTween(a, TweenProperty::ScaleY, 3.0F, 1.0F);
    rt.startTween(b, TweenProperty::ScaleX, 4.0F, 1.0F);
    // A shares its property with B and its object with a second tween, and neither counts as a
    // replacement.
    EXPECT_EQ(rt.tweens().count(), 3U);
    rt.frame(1.0);
    EXPECT_EQ(a.localScale().x, 2.0F);
    EXPECT_EQ(a.localScale().y, 3.0F);
    EXPECT_EQ(b.localScale().x, 4.0F);
}

TEST_F(TweenTest, ImageAlphaEasesTheImagesAlphaAndNothingElse) {
    GameObject& o = rt.createObject("O");
    setAll(o);
    auto& image = o.addComponent<Image>();
    image.setColor(Color{0.1F, 0.2F, 0.3F, 0.0F});
    rt.startTween(o, TweenProperty::ImageAlpha, 0.6F, 0.5F);
    rt.frame(0.25);
    // Half of the 0.5 s has passed, so alpha has covered three quarters of the way from 0 to 0.6,
    // which is 0.45.
    EXPECT_FLOAT_EQ(image.color().a, 0.6F * 0.75F);
    rt.frame(0.25);
    EXPECT_EQ(image.color(), (Color{0.1F, 0.2F, 0.3F, 0.6F}));
    EXPECT_EQ(o.localScale(), (Vec3{1.0F, 2.0F, 3.0F}));
    EXPECT_EQ(o.localPosition(), (Vec3{10.0F, 20.0F, 30.0F}));

    // With no Image the property reads as 0 and writing it has no effect, yet the tween still runs
    // its time and is removed.
    GameObject& bare = rt.createObject("Bare");
    setAll(bare);
    EXPECT_EQ(Tweens::read(bare, TweenProperty::ImageAlpha), 0.0F);
    rt.startTween(bare, TweenProperty::ImageAlpha, 1.0F, 0.5F);
    rt.frame(0.5);
    EXPECT_EQ(bare.localPosition(), (Vec3{10.0F, 20.0F, 30.0F})) << "without an image nothing moves";
    EXPECT_EQ(rt.tweens().count(), 0U);
}

TEST_F(TweenTest, AdvancesOnHiddenObjects) {
    GameObject& parent = rt.createObject("Parent");
    GameObject& child = parent.addChild("Child");
    parent.setActive(false);
    rt.startTween(child, TweenProperty::ScaleY, 0.0F, 0.5F);
    rt.startTween(parent, TweenProperty::AnchoredY, 5.0F, 0.5F);
    rt.frame(0.25);
    // A new object has scale 1, so easing to 0 leaves 0.25 at half time, although the child's
    // parent is hidden.
    EXPECT_FLOAT_EQ(child.localScale().y, 1.0F - 0.75F);
    rt.frame(0.25);
    EXPECT_EQ(child.localScale().y, 0.0F);
    EXPECT_EQ(parent.localPosition().y, 5.0F);
}

TEST_F(TweenTest, TweenOfADestroyedObjectIsDropped) {
    GameObject& parent = rt.createObject("Parent");
    GameObject& child = parent.addChild("Child");
    GameObject& kept = rt.createObject("Kept");
    rt.startTween(child, TweenProperty::ScaleX, 5.0F, 1.0F);
    rt.startTween(kept, TweenProperty::ScaleX, 5.0F, 1.0F);
    rt.frame(0.25);
    // Only the parent is destroyed, so the child's tween must go because the child is freed along
    // with it.
    rt.destroy(parent);
    rt.frame(0.25);  // the child is freed at the end of this frame
    EXPECT_EQ(rt.tweens().count(), 1U);
    // The frames add up to 1 s, the full duration of the tween on Kept, so dropping its neighbour
    // neither skipped nor delayed it.
    rt.frame(0.5);
    EXPECT_EQ(kept.localScale().x, 5.0F);
    EXPECT_EQ(rt.tweens().count(), 0U);
}

}  // namespace
}  // namespace quibbix
