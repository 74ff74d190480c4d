/*
 * Checks the seeded generator through range(), which takes its maximum as exclusive, and through
 * next(), reseed() and value(). Most tests fix a seed and draw from it, so a statistical check
 * gives the same answer on each run. A recorded sequence pins the exact output, and a
 * parameterized suite takes small spans, some touching the ends of the 32-bit range, and demands
 * that each value turns up. Further tests cover empty and reversed ranges, the widest range, bias
 * over a large span and the half-open unit interval for floats.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <ostream>
#include <vector>

#include "engine/Random.h"

namespace quibbix {
namespace {

// Saved games and replays depend on these: a changed generator or bounded draw
// must fail here, not go unnoticed.
TEST(Random, SeedOneGivesTheRecordedSequence) {
    Random random(1);
    const std::vector<std::int32_t> recorded{191, 141, 197, 132, 62, 155, 26, 104, 36, 3, 73, 109};
    std::vector<std::int32_t> drawn;
    for (std::size_t i = 0; i < recorded.size(); ++i) {
        drawn.push_back(random.range(0, 204));
    }
    EXPECT_EQ(drawn, recorded);
}

TEST(Random, SameSeedSameSequenceAndReseedStartsOver) {
    Random a(20240611);
    Random b(20240611);
    Random other(20240612);
    std::vector<std::uint32_t> first;
    int differences = 0;
    for (int i = 0; i < 1000; ++i) {
        const std::uint32_t value = a.next();
        first.push_back(value);
        ASSERT_EQ(value, b.next()) << "draw " << i;
        // Neighbouring seeds may agree by chance now and then, so up to 9 equal draws in 1000 are
        // let through.
        differences += value != other.next() ? 1 : 0;
    }
    EXPECT_GT(differences, 990);

    a.reseed(20240611);
    for (std::uint32_t value : first) {
        ASSERT_EQ(a.next(), value);
    }
}

struct RangeCase {
    std::int32_t minimum;
    std::int32_t maximum;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RangeCase.
void PrintTo(const RangeCase& row, std::ostream* out) {
    *out << "range(" << row.minimum << ", " << row.maximum << ")";
}

class RandomRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(RandomRangeTest, StaysInsideAndReachesEveryValue) {
    const auto [minimum, maximum] = GetParam();
    // The subtraction is done in 64 bits so that far-apart limits cannot overflow. For -10 and -3
    // the span is 7, and the indexes 0 to 6 stand for -10 to -4.
    const auto span = static_cast<std::size_t>(static_cast<std::int64_t>(maximum) - minimum);
    Random random(7);
    std::vector<int> seen(span, 0);
    // Sixty draws per value make a miss by chance negligible: for span 204 that is 12240 draws,
    // and a given value is missed with a probability of about e^-60.
    for (std::size_t i = 0; i < span * 60; ++i) {
        const std::int32_t value = random.range(minimum, maximum);
        ASSERT_GE(value, minimum);
        ASSERT_LT(value, maximum);
        ++seen[static_cast<std::size_t>(static_cast<std::int64_t>(value) - minimum)];
    }
    for (std::size_t offset = 0; offset < span; ++offset) {
        EXPECT_GT(seen[offset], 0) << "never drew "
                                   << static_cast<std::int64_t>(minimum) + static_cast<std::int64_t>(offset);
    }
}

constexpr std::int32_t kLowest = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kHighest = std::numeric_limits<std::int32_t>::max();

INSTANTIATE_TEST_SUITE_P(Engine, RandomRangeTest,
                         ::testing::Values(RangeCase{0, 204}, RangeCase{20, 204}, RangeCase{1, 4}, RangeCase{0, 1},
                                           RangeCase{-10, -3}, RangeCase{-5, 5}, RangeCase{kLowest, kLowest + 3},
                                           RangeCase{kHighest - 3, kHighest}));

TEST(Random, EmptyRangeGivesTheMinimum) {
    Random random(3);
    // In each row the minimum is not below the maximum. A reversed pair counts as empty too, so
    // {9, 2} gives 9.
    const RangeCase table[] = {{5, 5}, {9, 2}, {-4, -4}, {kHighest, kLowest}};
    for (const auto& [minimum, maximum] : table) {
        for (int i = 0; i < 20; ++i) {
            EXPECT_EQ(random.range(minimum, maximum), minimum);
        }
    }
}

TEST(Random, WidestRangeStaysInside) {
    Random random(11);
    bool sawNegative = false;
    bool sawPositive = false;
    for (int i = 0; i < 10000; ++i) {
        const std::int32_t value = random.range(kLowest, kHighest);
        // No lower check is needed, since no 32-bit value lies below kLowest.
        ASSERT_LT(value, kHighest);
        sawNegative = sawNegative || value < 0;
        sawPositive = sawPositive || value > 0;
    }
    EXPECT_TRUE(sawNegative && sawPositive);
}

// Over a span of 3 * 2^30, 2^32 raw values cannot split evenly. A plain modulo
// puts half of all draws into the lowest third of the span; a multiply-shift
// without rejection gives every third value two raw values and the others one,
// so half of all draws land on multiples of three. Unbiased: a third each.
TEST(Random, BoundedDrawIsUnbiasedOverAWideSpan) {
    Random random(5);
    constexpr std::int64_t kSpan = 3LL << 30;
    // The sum is formed in 64 bits: -2^31 + 3 * 2^30 is 2^30, which fits the 32-bit type again.
    const auto maximum = static_cast<std::int32_t>(kLowest + kSpan);
    constexpr int kDraws = 30000;
    int lowThird = 0;
    int multiplesOfThree = 0;
    for (int i = 0; i < kDraws; ++i) {
        // Offsets run up to 3 * 2^30 - 1, more than a signed 32-bit value holds, so the draw is
        // widened before the subtraction.
        const std::int64_t offset = static_cast<std::int64_t>(random.range(kLowest, maximum)) - kLowest;
        lowThird += offset < (1LL << 30) ? 1 : 0;
        multiplesOfThree += offset % 3 == 0 ? 1 : 0;
    }
    // The standard deviation of the share over 30000 draws is about 0.003, so 0.02 leaves ample
    // room for chance, while a biased share of one half misses by 0.17.
    EXPECT_NEAR(static_cast<double>(lowThird) / kDraws, 1.0 / 3.0, 0.02);
    EXPECT_NEAR(static_cast<double>(multiplesOfThree) / kDraws, 1.0 / 3.0, 0.02);
}

TEST(Random, ValueIsInTheUnitInterval) {
    Random random(1);
    float lowest = 1.0F;
    float highest = 0.0F;
    for (int i = 0; i < 100000; ++i) {
        const float value = random.value();
        ASSERT_GE(value, 0.0F);
        ASSERT_LT(value, 1.0F);
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
    }
    // About 100 of the 100000 draws should fall within 0.001 of each end, so this fails if the
    // values cover just part of the interval.
    EXPECT_LT(lowest, 0.001F);
    EXPECT_GT(highest, 0.999F);
}

}  // namespace
}  // namespace quibbix
