#pragma once

#include <string_view>

#include <SDL_keycode.h>

namespace quibbix {

// The name of a key of the keyboard: a scene's key name (isKeyName) for the
// keys a button may answer to, "back" for the phone's back key and "f11";
// empty for any other. Which button a key presses is the scene's to say.
std::string_view keyName(SDL_Keycode key);

}  // namespace quibbix
