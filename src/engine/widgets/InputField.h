#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "engine/Color.h"
#include "engine/Component.h"
#include "engine/Reflection.h"

namespace quibbix {

class InputField : public Component {
public:
    std::int32_t characterLimit = 0;  // 0: no limit

    const std::string& text() const { return text_; }
    void setText(std::string text) { looksField(text_, std::move(text)); }
    bool interactable() const { return interactable_; }
    void setInteractable(bool interactable) { looksField(interactable_, interactable); }
    // Of the text.
    const Color& color() const { return color_; }
    void setColor(const Color& color) { looksField(color_, color); }
    float fontSize() const { return fontSize_; }
    void setFontSize(float size) { looksField(fontSize_, size); }

    // Asks the front end to give this field the keyboard once it is shown:
    // a player who opens an editor means to type in it.
    void activate() { activationPending_ = true; }
    // The front end's side: true once per request.
    bool takeActivation() { return std::exchange(activationPending_, false); }

    static TypeInfo describe();

private:
    std::string text_;
    bool interactable_ = true;
    Color color_{};
    float fontSize_ = 48.0F;
    bool activationPending_ = false;
};

}  // namespace quibbix
