#pragma once

#include <cstdint>

namespace quibbix {

// PCG32 with an unbiased bounded draw of our own, so that a seed gives the same
// sequence with every compiler and standard library.
class Random {
public:
    explicit Random(std::uint64_t seed = 1) { reseed(seed); }
    void reseed(std::uint64_t seed);

    std::uint32_t next();
    // Minimum inclusive, maximum exclusive; an empty range gives the minimum.
    std::int32_t range(std::int32_t minimum, std::int32_t maximum);
    // Uniform in [0, 1).
    float value();

private:
    std::uint64_t state_ = 0;
    std::uint64_t increment_ = 0;
};

}  // namespace quibbix
