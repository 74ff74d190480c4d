/*
 * Keeps googleLoginStatus in step with the games service. Sign-ins are asynchronous: start() and
 * LogIn() each pass a callback holding a weak handle to this helper, and the result sets the
 * status. The social screen is refreshed after a requested login or logout, but not after the
 * start-up sign-in.
 */
#include "game/online/GoogleLoginHelper.h"

#include "engine/Runtime.h"
#include "game/PlatformAccess.h"
#include "game/data/SingleInstance.h"
#include "game/online/SocialScript.h"
#include "game/screens/SubScreenPopup.h"
#include "services/GamesService.h"

namespace quibbix {

void GoogleLoginHelper::awake() {
    applySingleInstanceRule(*this, instance(runtime()), Survival::EndsWithScene);
}

void GoogleLoginHelper::start() {
    GamesService& games = service<GamesService>(*this);
    // The flag is kept in the runtime, not in this object, so a later scene's helper finds it set
    // and goes straight to the sign-in.
    if (!platform(runtime())) {
        games.initialize();
        games.enableDebugLog(true);
        games.activate();
        platform(runtime()) = true;
    }
    // A replay ends this helper before its result may come: the result is then dropped.
    games.signIn([self = Ref<GoogleLoginHelper>(this)](bool signedIn) {
        if (GoogleLoginHelper* helper = self.get(); helper != nullptr) {
            helper->startUpResult(signedIn);
        }
    });
}

// Leaves logInWaiting_ alone: a start-up result that arrives while a LogIn is pending doesn't open
// the way for another.
void GoogleLoginHelper::startUpResult(bool signedIn) {
    if (signedIn) {
        googleLoginStatus = GoogleLoginStatus::LOGEDIN;
        runtime().log().trace("Logged n successfully");
    } else {
        runtime().log().trace("Failed to Login");
        googleLoginStatus = GoogleLoginStatus::LOGEDOUT;
    }
}

void GoogleLoginHelper::LogIn() {
    if (logInWaiting_) {
        return;
    }
    // Set before the request, so that a result delivered during the call itself still clears it.
    // Set afterwards, it would stay true and block later logins.
    logInWaiting_ = true;
    service<GamesService>(*this).signIn([self = Ref<GoogleLoginHelper>(this)](bool signedIn) {
        if (GoogleLoginHelper* helper = self.get(); helper != nullptr) {
            helper->logInResult(signedIn);
        }
    });
}

void GoogleLoginHelper::logInResult(bool signedIn) {
    logInWaiting_ = false;
    if (signedIn) {
        runtime().log().info("Login Sucess");
        googleLoginStatus = GoogleLoginStatus::LOGEDIN;
    } else {
        runtime().log().info("Login failed");
        googleLoginStatus = GoogleLoginStatus::LOGEDOUT;
    }
    // Comes after the status change, so that a screen reading googleLoginStatus sees the new
    // value.
    refreshSocialScreen();
}

void GoogleLoginHelper::LogOut() {
    service<GamesService>(*this).signOut();
    googleLoginStatus = GoogleLoginStatus::LOGEDOUT;
    refreshSocialScreen();
    runtime().log().trace("Logout Called");
}

void GoogleLoginHelper::refreshSocialScreen() {
    if (auto* registry = SubScreenPopup::Instance(runtime()); registry != nullptr && registry->socialScript) {
        registry->socialScript->GoogleLoginCallBack();
    }
}

TypeInfo GoogleLoginHelper::describe() {
    return Describe<GoogleLoginHelper>("GoogleLoginHelper")
        .staticField("instance", &GoogleLoginHelper::instance)
        .staticField("platform", &GoogleLoginHelper::platform)
        .field("googleLoginStatus", &GoogleLoginHelper::googleLoginStatus)
        .op("LogIn", &GoogleLoginHelper::LogIn)
        .op("LogOut", &GoogleLoginHelper::LogOut);
}

}  // namespace quibbix
