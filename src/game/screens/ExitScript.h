#pragma once

#include "engine/Component.h"
#include "engine/Reflection.h"
#include "game/screens/PopupTransition.h"

namespace quibbix {

// The exit confirmation, opened only by a control of the scene.
class ExitScript : public Component {
public:
    Ref<GameObject> tweenParent;

    void OpenScreen();
    void closeScreen();
    void onYesClick();
    void onCancelClick();

    static TypeInfo describe();

private:
    PopupTransition transition_{0.5F, 0.5F, 0.2F};
};

}  // namespace quibbix
