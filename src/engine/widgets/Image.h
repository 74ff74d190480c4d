#pragma once

#include "engine/Color.h"
#include "engine/Component.h"
#include "engine/Reflection.h"

namespace quibbix {

class Image : public Component {
public:
    // Takes a tap so that nothing behind it is pressed (a popup's backdrop).
    // Read by the hit test, not drawn.
    bool blocksPresses = false;

    const Color& color() const { return color_; }
    void setColor(const Color& color) { looksField(color_, color); }
    float cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(float radius) { looksField(cornerRadius_, radius); }

    static TypeInfo describe();

private:
    Color color_{};
    float cornerRadius_ = 0.0F;
};

}  // namespace quibbix
