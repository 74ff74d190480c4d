#pragma once

#include <string_view>

#include <SDL_keycode.h>

namespace quibbix {

// What a key does in play. A `Press` taps the first shown, interactable button
// bound to `operation`, as if the pointer had hit it (and not when something
// covers it); a `Hold` mirrors the key's held state under the runtime's
// `key` name.
struct KeyCommand {
    enum class Kind { None, Press, Hold, ToggleFullscreen };
    Kind kind = Kind::None;
    std::string_view operation;  // Press
    std::string_view key;        // Hold

    friend bool operator==(const KeyCommand&, const KeyCommand&) = default;
};

KeyCommand mapKey(SDL_Keycode key);

}  // namespace quibbix
