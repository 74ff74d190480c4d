#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Reflection.h"

namespace quibbix {

// One operation bound to a button: `Class.operation` on the first component
// of that class on the target object, with an optional argument.
struct ButtonBinding {
    Ref<GameObject> target;
    std::string className;
    std::string operation;
    Json argument;  // null: the operation takes none
    bool hasArgument = false;

    std::string call() const { return className + "." + operation; }
};

template <>
struct Codec<ButtonBinding> {
    static Json write(const ButtonBinding& binding);
    static std::string read(ButtonBinding& out, const Json& value, const RefResolver& resolver);
};

// Presses reach only the topmost button under the pointer: a button blocks
// what lies behind it.
class Button : public Component {
public:
    std::vector<ButtonBinding> onClick;
    // The keys that press it, by key name (isKeyName): the scene says which
    // button a key stands for, so no front end spells out the game's
    // operations.
    std::vector<std::string> keys;

    // A disabled button looks so, and so does everything below it that draws.
    bool interactable() const { return interactable_; }
    void setInteractable(bool interactable) { placementField(interactable_, interactable); }

    bool isBoundTo(std::string_view call) const;
    bool answersKey(std::string_view key) const;
    // Calls every bound operation, in order.
    void press();

    static TypeInfo describe();

private:
    bool interactable_ = true;
};

// The names of the keys a scene may bind, the same on every front end:
// "a" to "z", "0" to "9" (the keypad's digits too), "space", "return" (either
// Enter), "escape", "backspace", "tab", "left", "right", "up", "down".
bool isKeyName(std::string_view name);

}  // namespace quibbix
