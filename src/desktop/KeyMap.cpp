/*
 * Gives an SDL key code its name: the special keys through a switch, the rest through
 * `letterOrDigit`. The views point into string literals and static tables, so they stay valid for
 * the whole run.
 */
#include "desktop/KeyMap.h"

namespace quibbix {

namespace {

// A letter's or digit's own character, the keypad's digits included.
std::string_view letterOrDigit(SDL_Keycode key) {
    static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz";
    static constexpr std::string_view kDigits = "0123456789";
    if (key >= SDLK_a && key <= SDLK_z) {
        // SDL's letter codes are consecutive, so the distance from `a` is the index: `c` gives 2
        // and the one-character view "c".
        return kLetters.substr(static_cast<std::size_t>(key - SDLK_a), 1);
    }
    if (key >= SDLK_0 && key <= SDLK_9) {
        return kDigits.substr(static_cast<std::size_t>(key - SDLK_0), 1);
    }
    // The keypad's digits are the same digits; SDL numbers them 1 to 9, then 0.
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) {
        // One is added because the keypad run starts at 1 while the table starts at 0: keypad 1
        // takes index 1, keypad 9 index 9.
        return kDigits.substr(static_cast<std::size_t>(key - SDLK_KP_1) + 1, 1);
    }
    if (key == SDLK_KP_0) {
        return kDigits.substr(0, 1);
    }
    return {};
}

}  // namespace

std::string_view keyName(SDL_Keycode key) {
    switch (key) {
    case SDLK_SPACE:
        return "space";
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return "return";
    case SDLK_ESCAPE:
        return "escape";
    case SDLK_BACKSPACE:
        return "backspace";
    case SDLK_TAB:
        return "tab";
    case SDLK_LEFT:
        return "left";
    case SDLK_RIGHT:
        return "right";
    case SDLK_UP:
        return "up";
    case SDLK_DOWN:
        return "down";
    case SDLK_AC_BACK:
        return "back";
    case SDLK_F11:
        return "f11";
    default:
        return letterOrDigit(key);
    }
}

}  // namespace quibbix
