/*
 * Plain float vectors that start at zero and compare component by component, exactly and without
 * tolerance.
 */
#pragma once

namespace quibbix {

struct Vec2 {
    float x = 0.0F;
    float y = 0.0F;
    friend bool operator==(const Vec2&, const Vec2&) = default;
};

struct Vec3 {
    float x = 0.0F;
    float y = 0.0F;
    float z = 0.0F;
    friend bool operator==(const Vec3&, const Vec3&) = default;
};

}  // namespace quibbix
