// The keyboard's keys by the names scenes bind buttons to.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include <SDL_keyboard.h>

#include "desktop/KeyMap.h"
#include "engine/widgets/Button.h"

namespace quibbix {
namespace {

// Checks the key table in both directions. The first test looks up chosen keys, among them keypad
// keys that share a name with the main ones and keys that have no name. The second collects the
// names of the whole keyboard and compares them with the names a button may be bound to.
TEST(KeyMap, EachKeyHasItsSceneName) {
    const struct {
        SDL_Keycode key;
        std::string_view name;
    } table[] = {
        {SDLK_1, "1"},
        {SDLK_KP_2, "2"},
        {SDLK_KP_0, "0"},
        {SDLK_9, "9"},
        {SDLK_KP_9, "9"},
        {SDLK_t, "t"},
        {SDLK_f, "f"},
        {SDLK_p, "p"},
        {SDLK_a, "a"},
        {SDLK_z, "z"},
        {SDLK_LEFT, "left"},
        {SDLK_RIGHT, "right"},
        {SDLK_SPACE, "space"},
        {SDLK_RETURN, "return"},
        {SDLK_KP_ENTER, "return"},
        {SDLK_ESCAPE, "escape"},
        {SDLK_BACKSPACE, "backspace"},
        // The front end's own: the phone's back key and full screen.
        {SDLK_AC_BACK, "back"},
        {SDLK_F11, "f11"},
        {SDLK_F1, ""},
        {SDLK_LSHIFT, ""},
        {SDLK_KP_PLUS, ""},
    };
    for (const auto& row : table) {
        EXPECT_EQ(keyName(row.key), row.name) << SDL_GetKeyName(row.key);
    }
}

TEST(KeyMap, EveryNameAButtonMayTakeComesFromTheKeyboardAndNoOther) {
    std::set<std::string> produced;
    // SDL's codes for character keys are their ASCII values. Other keys have codes built from
    // their scancode, which the second loop covers.
    for (SDL_Keycode key = 0; key < 0x80; ++key) {
        produced.emplace(keyName(key));
    }
    for (SDL_Scancode code = SDL_SCANCODE_UNKNOWN; code < SDL_NUM_SCANCODES;
         code = static_cast<SDL_Scancode>(code + 1)) {
        produced.emplace(keyName(SDL_SCANCODE_TO_KEYCODE(code)));
    }
    // Keys without a name and the front end's own two are taken out, because a button may not be
    // bound to them.
    produced.erase("");
    produced.erase("back");
    produced.erase("f11");
    for (const std::string& name : produced) {
        EXPECT_TRUE(isKeyName(name)) << name;
    }
    std::set<std::string> bindable;
    for (const char* name : {"space", "return", "escape", "backspace", "tab", "left", "right", "up", "down"}) {
        bindable.emplace(name);
    }
    for (char c = 'a'; c <= 'z'; ++c) {
        bindable.emplace(1, c);
    }
    for (char c = '0'; c <= '9'; ++c) {
        bindable.emplace(1, c);
    }
    // Equal sets mean nothing is missing and nothing is extra: 9 named keys, 26 letters and 10
    // digits, 45 in all.
    EXPECT_EQ(produced, bindable);
    for (const char* other : {"", "back", "f11", "Escape", "P", "enter", "kp_1", "10"}) {
        EXPECT_FALSE(isKeyName(other)) << other;
    }
}

}  // namespace
}  // namespace quibbix
