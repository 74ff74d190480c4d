#pragma once

#include "engine/Component.h"
#include "engine/Reflection.h"
#include "game/screens/PopupTransition.h"

namespace quibbix {

// The no-internet popup: its OK closes it and probes the connection again.
class InGamePopup : public Component {
public:
    Ref<GameObject> tweenParent;

    void showInternetPopup() { OpenScreen(); }
    void OpenScreen();
    void closeScreen();
    void onOkayClick();

    static TypeInfo describe();

private:
    void checkConnection();

    PopupTransition transition_{0.4F, 0.4F, 0.001F};
};

}  // namespace quibbix
