#include "desktop/KeyMap.h"

#include <array>

namespace quibbix {

namespace {

using namespace std::string_view_literals;

// The answer and the fill layouts bind their buttons, left to right, to the
// same three operations: only the shown one takes the key.
constexpr std::array kAnswerOne{"GamePlayScript.onAnsButtonOneClick"sv};
constexpr std::array kAnswerTwo{"GamePlayScript.onAnsButtonTwoClick"sv};
constexpr std::array kAnswerThree{"GamePlayScript.onAnsButtonThreeClick"sv};
constexpr std::array kTrue{"GamePlayScript.onTrueButtonClicked"sv};
constexpr std::array kFalse{"GamePlayScript.onFalseButtonClicked"sv};
// Only one of the two is uncovered at a time: the pause screen's backdrop
// covers the pause button.
constexpr std::array kPauseOrResume{"GamePlayScript.onPauseClick"sv, "PauseScreen.onResumeButtonbClick"sv};
// Every popup's and panel's way out, the pause in a game, and the home
// screen's exit button, which opens the confirmation. An open screen covers
// the ones under it, so the button pressed is the top screen's own.
constexpr std::array kBack{
    "SettingsScript.onCancelNameClick"sv,
    "SettingsScript.closeScreen"sv,
    "SocialScript.closeScreen"sv,
    "InfoPanel.Hide"sv,
    "GameSelectionScript.closeScreen"sv,
    "FreeGift.closeScreen"sv,
    "InGamePopup.onOkayClick"sv,
    "ExitScript.onCancelClick"sv,
    "PauseScreen.onResumeButtonbClick"sv,
    "GamePlayScript.onPauseClick"sv,
    "ExitScript.OpenScreen"sv,
};
constexpr std::array kSubmit{"SettingsScript.onSaveButtonClick"sv};

KeyCommand press(std::span<const std::string_view> operations) {
    return KeyCommand{KeyCommand::Kind::Press, operations, {}};
}

}  // namespace

std::span<const std::string_view> backOperations() {
    return kBack;
}

KeyCommand mapKey(SDL_Keycode key) {
    switch (key) {
    case SDLK_1:
    case SDLK_KP_1:
        return press(kAnswerOne);
    case SDLK_2:
    case SDLK_KP_2:
        return press(kAnswerTwo);
    case SDLK_3:
    case SDLK_KP_3:
        return press(kAnswerThree);
    case SDLK_LEFT:
    case SDLK_t:
        return press(kTrue);
    case SDLK_RIGHT:
    case SDLK_f:
        return press(kFalse);
    case SDLK_p:
    case SDLK_SPACE:
        return press(kPauseOrResume);
    case SDLK_ESCAPE:
        return press(kBack);
    case SDLK_AC_BACK:
        return KeyCommand{KeyCommand::Kind::Hold, {}, "escape"};
    case SDLK_F11:
        return KeyCommand{KeyCommand::Kind::ToggleFullscreen, {}, {}};
    default:
        return {};
    }
}

KeyCommand mapEditingKey(SDL_Keycode key) {
    switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return press(kSubmit);
    case SDLK_ESCAPE:
        return press(kBack);
    default:
        return {};
    }
}

}  // namespace quibbix
