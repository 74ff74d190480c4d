/*
 * Runs the social screen: it shows whether the player is signed in and turns presses into sign-in
 * requests, web pages and mail. The label has two sources, the games service's answer on enable
 * and the login helper's status in start and GoogleLoginCallBack. Each is written to googleStatus
 * and then drawn by changeGoogleButtonStatus. A press of the sign-in button reads the drawn text
 * back to choose its action, so the label is state as well as display.
 */
#include "game/online/SocialScript.h"

#include "engine/Runtime.h"
#include "game/PlatformAccess.h"
#include "game/WebAddress.h"
#include "game/audio/SoundManager.h"
#include "game/online/GoogleLoginHelper.h"
#include "services/GamesService.h"

namespace quibbix {

namespace {

// These two texts are both shown and compared. A label written with any other text is not
// recognised as disconnected by onGoogleClick.
const std::string kConnected = "CONNECTED";
const std::string kDisconnected = "DISCONNECTED";

const std::string& statusText(bool signedIn) {
    return signedIn ? kConnected : kDisconnected;
}

// Reads the helper's own record, not the games service, so the two can differ.
GoogleLoginStatus loginStatus(Runtime& runtime) {
    // Without a helper nobody can have signed in.
    GoogleLoginHelper* login = GoogleLoginHelper::instance(runtime).get();
    return login != nullptr ? login->googleLoginStatus : GoogleLoginStatus::LOGEDOUT;
}

}  // namespace

// Without a sound manager the press goes on in silence, so handlers can call this first without a
// check.
void SocialScript::playButtonSound() {
    if (SoundManager* sounds = SoundManager::instance(runtime()).get(); sounds != nullptr) {
        sounds->Play("ButtonSound");
    }
}

// On the first opening start() follows and overwrites what is written here; later enables have no
// start() after them, so the service's answer stays.
void SocialScript::onEnable() {
    GamesService& games = service<GamesService>(*this);
    runtime().log().trace(std::string("SocialScript onEnable: isSignedIn: ") + (games.isSignedIn() ? "True" : "False"));
    googleStatus = statusText(games.isSignedIn());
    changeGoogleButtonStatus(googleStatus);
}

void SocialScript::start() {
    googleStatus = statusText(loginStatus(runtime()) == GoogleLoginStatus::LOGEDIN);
    runtime().log().trace("changeGoogleButtonStatus:start: googleStatus: " + googleStatus);
    changeGoogleButtonStatus(googleStatus);
}

void SocialScript::OpenScreen() {
    transition_.open(*this, tweenParent);
}

void SocialScript::closeScreen() {
    transition_.close(*this, tweenParent);
}

// Only the exact text "CONNECTED" shows as connected; "connected" would show as "DISCONNECTED".
// The label alone changes here, so callers set googleStatus themselves.
void SocialScript::changeGoogleButtonStatus(std::string status) {
    runtime().log().trace("changeGoogleButtonStatus: status: " + status);
    if (googleText) {
        googleText->setText(status == kConnected ? kConnected : kDisconnected);
    }
}

void SocialScript::GoogleLoginCallBack() {
    const GoogleLoginStatus status = loginStatus(runtime());
    // The status value is the index into the names, 0 for LOGEDIN and 1 for LOGEDOUT, so both
    // lists must keep one order; at() throws for a value past the end.
    runtime().log().trace("GoogleLoginCallBack Status:" +
                          std::string(EnumNames<GoogleLoginStatus>::names.at(static_cast<std::size_t>(status))));
    googleStatus = statusText(status == GoogleLoginStatus::LOGEDIN);
    changeGoogleButtonStatus(googleStatus);
}

void SocialScript::onGoogleClick() {
    playButtonSound();
    // The label is not redrawn by the press itself; that is left to GoogleLoginCallBack or the
    // next enable.
    GoogleLoginHelper* login = GoogleLoginHelper::instance(runtime()).get();
    if (login == nullptr) {
        return;
    }
    // The label as shown decides, whatever either state says.
    if (googleText && googleText->text() == kDisconnected) {
        login->LogIn();
    } else {
        login->LogOut();
    }
}

void SocialScript::onRateusClick() {
    playButtonSound();
    const AppConfig& settings = service<const AppConfig>(*this);
    openStorePage(*this, settings.packageId);
    openWebAddress(*this, settings.storeListingUrl);
}

// Returns a reference into the settings, not a copy, so it lasts only as long as they do.
const std::string& SocialScript::kReceiverEmailAddress() const {
    return service<const AppConfig>(*this).feedbackEmail;
}

void SocialScript::onFeedBackClick() {
    playButtonSound();
    openMail(*this, kReceiverEmailAddress(), "Quibbix Feedback");
}

void SocialScript::onPrivacyPolicyClick() {
    playButtonSound();
    openWebAddress(*this, service<const AppConfig>(*this).privacyPolicyUrl);
}

void SocialScript::onTermsAndCondiotionClick() {
    playButtonSound();
    openWebAddress(*this, service<const AppConfig>(*this).termsUrl);
}

void SocialScript::onInviteClick() {
    playButtonSound();
}

TypeInfo SocialScript::describe() {
    return Describe<SocialScript>("SocialScript")
        .field("tweenParent", &SocialScript::tweenParent)
        .required()
        .field("googleText", &SocialScript::googleText)
        .required()
        .field("googleStatus", &SocialScript::googleStatus)
        .op("OpenScreen", &SocialScript::OpenScreen)
        .op("closeScreen", &SocialScript::closeScreen)
        .op("onRateusClick", &SocialScript::onRateusClick)
        .op("onFeedBackClick", &SocialScript::onFeedBackClick)
        .op("onPrivacyPolicyClick", &SocialScript::onPrivacyPolicyClick)
        .op("onTermsAndCondiotionClick", &SocialScript::onTermsAndCondiotionClick)
        .op("onInviteClick", &SocialScript::onInviteClick)
        .op("onGoogleClick", &SocialScript::onGoogleClick)
        .op("GoogleLoginCallBack", &SocialScript::GoogleLoginCallBack)
        .op("changeGoogleButtonStatus", &SocialScript::changeGoogleButtonStatus);
}

}  // namespace quibbix
