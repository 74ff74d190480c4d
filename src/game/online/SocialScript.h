#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Reflection.h"
#include "engine/widgets/Text.h"
#include "game/screens/PopupTransition.h"

namespace quibbix {

// The social screen: sign-in to the games service and out again, rating the
// app, the feedback mail, the policy pages and the invitation. Its one live
// label is the sign-in button's text, "CONNECTED" or "DISCONNECTED", which
// also decides what a press of that button does.
class SocialScript : public Component {
public:
    Ref<GameObject> tweenParent;
    Ref<Text> googleText;
    std::string googleStatus;

    // The first opening shows the program's own sign-in state, every later
    // one the client's answer.
    void onEnable() override;
    void start() override;

    void OpenScreen();
    void closeScreen();
    void onRateusClick();
    void onFeedBackClick();
    void onPrivacyPolicyClick();
    void onTermsAndCondiotionClick();
    void onInviteClick();
    void onGoogleClick();
    void GoogleLoginCallBack();
    void changeGoogleButtonStatus(std::string status);

    // The feedback address, a setting.
    const std::string& kReceiverEmailAddress() const;

    static TypeInfo describe();

private:
    void playButtonSound();

    PopupTransition transition_{0.5F, 0.5F, 0.4F};
};

}  // namespace quibbix
