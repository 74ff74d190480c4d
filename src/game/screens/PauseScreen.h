#pragma once

#include "engine/Component.h"
#include "engine/Reflection.h"
#include "engine/widgets/Widgets.h"
#include "game/screens/PopupTransition.h"

namespace quibbix {

// The pause popup over a running game: the scores, resume, a way home (the
// scene's Home button ends the game through the replay action), and a second
// face of the settings screen's music switch.
class PauseScreen : public Component {
public:
    Ref<GameObject> gameplayScreen;
    Ref<GameObject> tweenParent;
    Ref<Text> bestScore;
    Ref<Text> currentScore;
    Ref<GameObject> muteImage;
    Ref<GameObject> soundImage;

    void OpenScreen();
    void closeScreen();
    void onResumeButtonbClick();
    void onSoundClick();
    void setSoundSystemUI();

    static TypeInfo describe();

private:
    PopupTransition transition_{0.5F, 0.5F, 0.4F};
    // Resume was pressed since the popup last opened.
    bool resumed_ = false;
};

}  // namespace quibbix
