/*
 * Keeps the state of a fill bar: colour, direction and filled share. The setters pass changes
 * through looksField(); the direction has no setter and is set through describe().
 */
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "engine/Color.h"
#include "engine/Component.h"
#include "engine/Reflection.h"

namespace quibbix {

// Where the filled part starts.
enum class FillDirection : std::uint8_t { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

template <>
struct EnumNames<FillDirection> {
    // In the order of the enumerators, so a new direction needs its name at the same position.
    static constexpr std::array<std::string_view, 4> names{"LeftToRight", "RightToLeft", "BottomToTop", "TopToBottom"};
};

// Draws a bar filled by `fillAmount`, always kept within 0..1.
class FillImage : public Component {
public:
    const Color& color() const { return color_; }
    void setColor(const Color& color) { looksField(color_, color); }
    FillDirection direction() const { return direction_; }
    float fillAmount() const { return fillAmount_; }
    // Clamped before it is stored: 1.3 becomes 1 and -0.2 becomes 0.
    void setFillAmount(float amount) { looksField(fillAmount_, std::clamp(amount, 0.0F, 1.0F)); }

    static TypeInfo describe();

private:
    Color color_{};
    FillDirection direction_ = FillDirection::LeftToRight;
    float fillAmount_ = 1.0F;
};

}  // namespace quibbix
