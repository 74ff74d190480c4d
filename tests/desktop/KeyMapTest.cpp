// Keyboard play: which key taps which bound operation.
#include <gtest/gtest.h>

#include "desktop/KeyMap.h"

namespace quibbix {
namespace {

TEST(KeyMap, EachPlayKeyTapsItsOperation) {
    using Kind = KeyCommand::Kind;
    const struct {
        SDL_Keycode key;
        KeyCommand expected;
    } table[] = {
        {SDLK_1, {Kind::Press, "GamePlayScript.onAnsButtonOneClick", {}}},
        {SDLK_KP_2, {Kind::Press, "GamePlayScript.onAnsButtonTwoClick", {}}},
        {SDLK_3, {Kind::Press, "GamePlayScript.onAnsButtonThreeClick", {}}},
        {SDLK_LEFT, {Kind::Press, "GamePlayScript.onTrueButtonClicked", {}}},
        {SDLK_t, {Kind::Press, "GamePlayScript.onTrueButtonClicked", {}}},
        {SDLK_RIGHT, {Kind::Press, "GamePlayScript.onFalseButtonClicked", {}}},
        {SDLK_f, {Kind::Press, "GamePlayScript.onFalseButtonClicked", {}}},
        {SDLK_p, {Kind::Press, "GamePlayScript.onPauseClick", {}}},
        {SDLK_SPACE, {Kind::Press, "GamePlayScript.onPauseClick", {}}},
        {SDLK_ESCAPE, {Kind::Hold, {}, "escape"}},
        {SDLK_F11, {Kind::ToggleFullscreen, {}, {}}},
        {SDLK_4, {}},
        {SDLK_RETURN, {}},
    };
    for (const auto& row : table) {
        EXPECT_EQ(mapKey(row.key), row.expected) << "key " << row.key;
    }
}

}  // namespace
}  // namespace quibbix
