#pragma once

#include <algorithm>
#include <span>
#include <string_view>

#include <SDL_keycode.h>

namespace quibbix {

// What a key does in play. A `Press` taps the topmost shown, interactable
// button bound to one of `operations`, as if the pointer had hit it, and
// nothing when something covers it; a `Hold` mirrors the key's held state
// under the runtime's `key` name.
struct KeyCommand {
    enum class Kind { None, Press, Hold, ToggleFullscreen };
    Kind kind = Kind::None;
    std::span<const std::string_view> operations;  // Press
    std::string_view key;                          // Hold

    friend bool operator==(const KeyCommand& a, const KeyCommand& b) {
        return a.kind == b.kind && a.key == b.key &&
               std::equal(a.operations.begin(), a.operations.end(), b.operations.begin(), b.operations.end());
    }
};

// A key in play.
KeyCommand mapKey(SDL_Keycode key);

// A key while an input field has the keyboard; Kind::None for the keys that
// edit the text. Return and Escape end the editing first.
KeyCommand mapEditingKey(SDL_Keycode key);

// The desktop's back key: what each screen closes, leaves or opens with it.
// The phone's back key is the held `escape` key instead, which quits.
std::span<const std::string_view> backOperations();

}  // namespace quibbix
