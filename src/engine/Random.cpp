/*
 * Advances a 64-bit linear congruential state and scrambles the old state into 32 bits per step.
 * Bounded and float draws consume the same stream, so call order affects later results.
 */
#include "engine/Random.h"

namespace quibbix {

void Random::reseed(std::uint64_t seed) {
    state_ = 0U;
    increment_ = (0xda3e39cb94b95bdbULL << 1U) | 1U;
    next();
    state_ += seed;
    next();
}

std::uint32_t Random::next() {
    std::uint64_t old = state_;
    state_ = old * 6364136223846793005ULL + increment_;
    auto xorshifted = static_cast<std::uint32_t>(((old >> 18U) ^ old) >> 27U);
    auto rotation = static_cast<std::uint32_t>(old >> 59U);
    // The mask keeps a rotation of 0 from shifting by 32, which is undefined.
    return (xorshifted >> rotation) | (xorshifted << ((32U - rotation) & 31U));
}

std::int32_t Random::range(std::int32_t minimum, std::int32_t maximum) {
    if (maximum <= minimum) {
        return minimum;
    }
    auto span = static_cast<std::uint32_t>(static_cast<std::int64_t>(maximum) - minimum);
    // Lemire's multiply-and-reject: no modulo bias.
    std::uint64_t product = static_cast<std::uint64_t>(next()) * span;
    auto low = static_cast<std::uint32_t>(product);
    // The modulo is needed only here, as threshold is below span; for span 6 it is 4.
    if (low < span) {
        std::uint32_t threshold = (0U - span) % span;
        while (low < threshold) {
            product = static_cast<std::uint64_t>(next()) * span;
            low = static_cast<std::uint32_t>(product);
        }
    }
    return static_cast<std::int32_t>(static_cast<std::int64_t>(minimum) + static_cast<std::int64_t>(product >> 32U));
}

float Random::value() {
    // 24 bits fit a float exactly, so the largest result stays below 1.
    return static_cast<float>(next() >> 8U) * (1.0F / 16777216.0F);
}

}  // namespace quibbix
