/*
 * Checks Hermite evaluation of a Curve at points worked out by hand, then reading one from JSON.
 * Each evaluation test builds a curve from keys and passes it with a table of times and values to
 * expectValues. A key lists time, value, in tangent and out tangent in that order, and the
 * expected numbers depend on it. The JSON test reads twice into one curve, so its last check rests
 * on the first read.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/Curve.h"
#include "engine/Reflection.h"

namespace quibbix {
namespace {

using Key = Curve::Key;

void expectValues(const Curve& curve, const std::vector<std::pair<float, float>>& table) {
    for (auto [time, value] : table) {
        EXPECT_FLOAT_EQ(curve.evaluate(time), value) << "at t=" << time;
    }
}

TEST(Curve, StraightLineWhenTangentsMatchTheSlope) {
    // Slope 3 over a span of 4: the tangents are per unit of time, not per segment.
    const Curve curve({Key{2.0F, 10.0F, 3.0F, 3.0F}, Key{6.0F, 22.0F, 3.0F, 3.0F}});
    expectValues(curve, {{2.0F, 10.0F}, {3.0F, 13.0F}, {4.5F, 17.5F}, {5.0F, 19.0F}, {6.0F, 22.0F}});
}

TEST(Curve, HermiteUsesTheOutTangentOfTheLeftKeyAndTheInTangentOfTheRightOne) {
    // The unused tangents are wild so that mixing them up shows.
    const Curve curve({Key{1.0F, 2.0F, 100.0F, 4.0F}, Key{3.0F, 0.0F, -1.0F, -50.0F}});
    // s = 0.5: h00 = h01 = 0.5, h10 = 0.125, h11 = -0.125, span 2:
    //   0.5*2 + 0.125*2*4 + 0.5*0 + (-0.125)*2*(-1) = 2.25
    // s = 0.25: h00 = 0.84375, h10 = 0.140625, h01 = 0.15625, h11 = -0.046875:
    //   1.6875 + 1.125 + 0 + 0.09375 = 2.90625
    expectValues(curve, {{2.0F, 2.25F}, {1.5F, 2.90625F}, {1.0F, 2.0F}, {3.0F, 0.0F}});
}

TEST(Curve, FlatTangentsGiveSmoothstep) {
    const Curve curve({Key{0.0F, 0.0F, 0.0F, 0.0F}, Key{1.0F, 1.0F, 0.0F, 0.0F}});
    expectValues(curve, {{0.25F, 0.15625F}, {0.5F, 0.5F}, {0.75F, 0.84375F}});
}

TEST(Curve, PicksTheSegmentAroundTheTime) {
    // Given out of order: the curve sorts its keys.
    const Curve curve({Key{3.0F, 5.0F, 0.0F, 0.0F}, Key{0.0F, 0.0F, 1.0F, 1.0F}, Key{1.0F, 1.0F, 1.0F, 0.0F}});
    // At t = 2 the segment runs from key 1 to key 3 with both tangents 0, so the value is halfway
    // from 1 to 5, which is 3.
    expectValues(curve, {{0.5F, 0.5F}, {1.0F, 1.0F}, {2.0F, 3.0F}, {3.0F, 5.0F}});
}

TEST(Curve, ClampedOutsideItsKeys) {
    const Curve curve({Key{1.0F, 4.0F, -7.0F, 2.0F}, Key{2.0F, 8.0F, 3.0F, 9.0F}});
    // The outer tangents are not zero, so a curve that ran on along them would show.
    expectValues(curve, {{-100.0F, 4.0F}, {0.999F, 4.0F}, {2.001F, 8.0F}, {1e6F, 8.0F}});
}

TEST(Curve, SingleKeyIsConstantAndEmptyCurveIsZero) {
    expectValues(Curve({Key{0.5F, 3.0F, 10.0F, 10.0F}}), {{-1.0F, 3.0F}, {0.5F, 3.0F}, {2.0F, 3.0F}});
    expectValues(Curve(), {{-1.0F, 0.0F}, {0.0F, 0.0F}, {1.0F, 0.0F}});
}

TEST(Curve, ReadsFromSceneJson) {
    Curve curve;
    const auto good = Json::parse(R"([{"time": 0, "value": 0, "inTangent": 1, "outTangent": 1},
                                      {"time": 2, "value": 2, "inTangent": 1, "outTangent": 1}])");
    ASSERT_EQ(Codec<Curve>::read(curve, good, NullResolver{}), "");
    EXPECT_FLOAT_EQ(curve.evaluate(1.0F), 1.0F);

    // The first entry is valid, so a read that stored keys as it went would have changed the curve
    // before it met the error.
    const auto bad = Json::parse(R"([{"time": 0, "value": 0}, {"time": 1, "slope": 2}])");
    EXPECT_EQ(Codec<Curve>::read(curve, bad, NullResolver{}), "[1]: unknown field \"slope\"");
    EXPECT_FLOAT_EQ(curve.evaluate(1.0F), 1.0F) << "a failed read leaves the curve as it was";
}

}  // namespace
}  // namespace quibbix
