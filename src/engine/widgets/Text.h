/*
 * Keeps a label's string and the way it is drawn. The setters pass their changes through
 * looksField(), while describe() exposes the same members to scene data; shrinkToFit_ has no
 * setter and is set that way.
 */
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
    // In the order of the enumerators: a new alignment needs its name at the same position and a
    // larger array size.
    static constexpr std::array<std::string_view, 3> names{"Left", "Center", "Right"};
};

class Text : public Component {
public:
    const std::string& text() const { return text_; }
    // Taken by value and moved on, so a temporary string is not copied at this step.
    void setText(std::string text) { looksField(text_, std::move(text)); }
    const Color& color() const { return color_; }
    void setColor(const Color& color) { looksField(color_, color); }
    float fontSize() const { return fontSize_; }
    void setFontSize(float size) { looksField(fontSize_, size); }
    TextAlign alignment() const { return alignment_; }
    void setAlignment(TextAlign alignment) { looksField(alignment_, alignment); }
    bool bold() const { return bold_; }
    void setBold(bool bold) { looksField(bold_, bold); }
    // One line, made smaller when it would not fit the box, instead of
    // wrapped: for expressions, which must never break.
    bool shrinkToFit() const { return shrinkToFit_; }

    static TypeInfo describe();

private:
    std::string text_;
    Color color_{};
    float fontSize_ = 48.0F;
    TextAlign alignment_ = TextAlign::Center;
    bool bold_ = false;
    bool shrinkToFit_ = false;
};

}  // namespace quibbix
