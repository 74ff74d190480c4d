// Keyboard play: which key taps which bound operations.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "desktop/KeyMap.h"

namespace quibbix {
namespace {

using Kind = KeyCommand::Kind;
using Operations = std::vector<std::string_view>;

Operations operationsOf(const KeyCommand& command) {
    return {command.operations.begin(), command.operations.end()};
}

TEST(KeyMap, EachPlayKeyTapsItsOperations) {
    const Operations back(backOperations().begin(), backOperations().end());
    const struct {
        SDL_Keycode key;
        Kind kind;
        Operations operations;
        std::string_view held;
    } table[] = {
        {SDLK_1, Kind::Press, {"GamePlayScript.onAnsButtonOneClick"}, {}},
        {SDLK_KP_2, Kind::Press, {"GamePlayScript.onAnsButtonTwoClick"}, {}},
        {SDLK_3, Kind::Press, {"GamePlayScript.onAnsButtonThreeClick"}, {}},
        {SDLK_LEFT, Kind::Press, {"GamePlayScript.onTrueButtonClicked"}, {}},
        {SDLK_t, Kind::Press, {"GamePlayScript.onTrueButtonClicked"}, {}},
        {SDLK_RIGHT, Kind::Press, {"GamePlayScript.onFalseButtonClicked"}, {}},
        {SDLK_f, Kind::Press, {"GamePlayScript.onFalseButtonClicked"}, {}},
        // Pause, and on the pause screen resume.
        {SDLK_p, Kind::Press, {"GamePlayScript.onPauseClick", "PauseScreen.onResumeButtonbClick"}, {}},
        {SDLK_SPACE, Kind::Press, {"GamePlayScript.onPauseClick", "PauseScreen.onResumeButtonbClick"}, {}},
        // The desktop's Escape goes back; the phone's back key is the held `escape`.
        {SDLK_ESCAPE, Kind::Press, back, {}},
        {SDLK_AC_BACK, Kind::Hold, {}, "escape"},
        {SDLK_F11, Kind::ToggleFullscreen, {}, {}},
        {SDLK_4, Kind::None, {}, {}},
        {SDLK_RETURN, Kind::None, {}, {}},
    };
    for (const auto& row : table) {
        const KeyCommand command = mapKey(row.key);
        EXPECT_EQ(command.kind, row.kind) << "key " << row.key;
        EXPECT_EQ(operationsOf(command), row.operations) << "key " << row.key;
        EXPECT_EQ(command.key, row.held) << "key " << row.key;
    }
}

TEST(KeyMap, EditingKeysSaveOrCancelAndEveryOtherKeyTypes) {
    EXPECT_EQ(operationsOf(mapEditingKey(SDLK_RETURN)), Operations{"SettingsScript.onSaveButtonClick"});
    EXPECT_EQ(operationsOf(mapEditingKey(SDLK_KP_ENTER)), Operations{"SettingsScript.onSaveButtonClick"});
    EXPECT_EQ(mapEditingKey(SDLK_ESCAPE), mapKey(SDLK_ESCAPE));
    for (const SDL_Keycode typed : {SDLK_1, SDLK_p, SDLK_SPACE, SDLK_t, SDLK_LEFT}) {
        EXPECT_EQ(mapEditingKey(typed).kind, Kind::None) << "key " << typed;
    }
}

}  // namespace
}  // namespace quibbix
