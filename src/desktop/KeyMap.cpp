#include "desktop/KeyMap.h"

namespace quibbix {

namespace {

KeyCommand press(std::string_view operation) {
    return KeyCommand{KeyCommand::Kind::Press, operation, {}};
}

}  // namespace

KeyCommand mapKey(SDL_Keycode key) {
    switch (key) {
    // The answer and the fill layouts bind their buttons, left to right, to
    // the same three operations: only the shown one takes the key.
    case SDLK_1:
    case SDLK_KP_1:
        return press("GamePlayScript.onAnsButtonOneClick");
    case SDLK_2:
    case SDLK_KP_2:
        return press("GamePlayScript.onAnsButtonTwoClick");
    case SDLK_3:
    case SDLK_KP_3:
        return press("GamePlayScript.onAnsButtonThreeClick");
    case SDLK_LEFT:
    case SDLK_t:
        return press("GamePlayScript.onTrueButtonClicked");
    case SDLK_RIGHT:
    case SDLK_f:
        return press("GamePlayScript.onFalseButtonClicked");
    case SDLK_p:
    case SDLK_SPACE:
        return press("GamePlayScript.onPauseClick");
    case SDLK_ESCAPE:
    case SDLK_AC_BACK:
        return KeyCommand{KeyCommand::Kind::Hold, {}, "escape"};
    case SDLK_F11:
        return KeyCommand{KeyCommand::Kind::ToggleFullscreen, {}, {}};
    default:
        return {};
    }
}

}  // namespace quibbix
