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
    std::string text;
    std::int32_t characterLimit = 0;  // 0: no limit
    bool interactable = true;
    Color color{};  // of the text
    float fontSize = 48.0F;

    // Asks the front end to give this field the keyboard once it is shown:
    // a player who opens an editor means to type in it.
    void activate() { activationPending_ = true; }
    // The front end's side: true once per request.
    bool takeActivation() { return std::exchange(activationPending_, false); }

    static TypeInfo describe();

private:
    bool activationPending_ = false;
};

}  // namespace quibbix
