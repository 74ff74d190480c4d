#pragma once

#include <array>
#include <string>
#include <string_view>

#include "engine/Color.h"
#include "engine/Component.h"
#include "engine/Reflection.h"

namespace quibbix {

enum class TextAlign { Left, Center, Right };

template <>
struct EnumNames<TextAlign> {
    static constexpr std::array<std::string_view, 3> names{"Left", "Center", "Right"};
};

class Text : public Component {
public:
    std::string text;
    Color color{};
    float fontSize = 48.0F;
    TextAlign alignment = TextAlign::Center;
    bool bold = false;
    // One line, made smaller when it would not fit the box, instead of
    // wrapped: for expressions, which must never break.
    bool shrinkToFit = false;

    static TypeInfo describe();
};

}  // namespace quibbix
