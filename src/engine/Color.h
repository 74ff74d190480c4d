/*
 * Stores a colour as floats, opaque white by default; bytes are divided by 255 unclamped, so 51
 * gives 0.2, and equality compares channels exactly.
 */
#pragma once

namespace quibbix {

// RGBA, each channel 0..1.
struct Color {
    float r = 1.0F;
    float g = 1.0F;
    float b = 1.0F;
    float a = 1.0F;

    static constexpr Color fromBytes(int r8, int g8, int b8, int a8) {
        return Color{static_cast<float>(r8) / 255.0F, static_cast<float>(g8) / 255.0F, static_cast<float>(b8) / 255.0F,
                     static_cast<float>(a8) / 255.0F};
    }
    friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace quibbix
