#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "engine/Component.h"
#include "engine/Reflection.h"
#include "game/data/RuntimeInstance.h"

namespace quibbix {

// The program's own view of the sign-in, set only by sign-in results and the
// sign-out.
enum class GoogleLoginStatus : std::int32_t { LOGEDIN = 0, LOGEDOUT = 1 };

template <>
struct EnumNames<GoogleLoginStatus> {
    static constexpr std::array<std::string_view, 2> names{"LOGEDIN", "LOGEDOUT"};
};

// Signs the player in to the games service when the main scene starts, and
// in and out again from the social screen. One per scene: each new scene's
// copy signs in again, but the client is configured once per process.
class GoogleLoginHelper : public Component {
public:
    static Ref<GoogleLoginHelper>& instance(Runtime& runtime) { return runtimeInstance<GoogleLoginHelper>(runtime); }
    // The client has been configured and made the active platform.
    static bool& platform(Runtime& runtime) { return runtime.local<PlatformSet>().set; }

    // Signed out until a sign-in says otherwise: reading "signed in" before
    // any result would offer a leaderboard nobody is signed in to.
    GoogleLoginStatus googleLoginStatus = GoogleLoginStatus::LOGEDOUT;

    void awake() override;
    void start() override;

    void LogIn();
    void LogOut();

    static TypeInfo describe();

private:
    struct PlatformSet {
        bool set = false;
    };

    void startUpResult(bool signedIn);
    void logInResult(bool signedIn);
    void refreshSocialScreen();

    // A LogIn waits for its result: another press starts no second sign-in.
    bool logInWaiting_ = false;
};

}  // namespace quibbix
