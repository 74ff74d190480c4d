#pragma once

#include "engine/Component.h"
#include "engine/Reflection.h"
#include "game/screens/PopupTransition.h"

namespace quibbix {

// The social screen. Until the games service exists it is a placeholder panel
// that opens and closes like every popup.
class SocialScript : public Component {
public:
    Ref<GameObject> tweenParent;

    void OpenScreen() { transition_.open(*this, tweenParent); }
    void closeScreen() {
        transition_.close(*this, tweenParent);
        startRoutine(closeScreen_());
    }

    static TypeInfo describe() {
        return Describe<SocialScript>("SocialScript")
            .field("tweenParent", &SocialScript::tweenParent)
            .required()
            .op("OpenScreen", &SocialScript::OpenScreen)
            .op("closeScreen", &SocialScript::closeScreen);
    }

private:
    Routine closeScreen_() {
        const auto ticket = transition_.closeTicket();
        co_await seconds(transition_.hideDelay());
        transition_.hide(*this, ticket);
    }

    PopupTransition transition_{0.5F, 0.5F, 0.4F};
};

}  // namespace quibbix
