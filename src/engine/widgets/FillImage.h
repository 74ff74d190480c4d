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
    static constexpr std::array<std::string_view, 4> names{"LeftToRight", "RightToLeft", "BottomToTop", "TopToBottom"};
};

// Draws a bar filled by `fillAmount`, always kept within 0..1.
class FillImage : public Component {
public:
    Color color{};
    FillDirection direction = FillDirection::LeftToRight;

    float fillAmount() const { return fillAmount_; }
    void setFillAmount(float amount) { fillAmount_ = std::clamp(amount, 0.0F, 1.0F); }

    static TypeInfo describe();

private:
    float fillAmount_ = 1.0F;
};

}  // namespace quibbix
