#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "host/GameHost.h"
#include "host/PlayerInput.h"
#include "host/TicketGame.h"
#include "services/AppConfig.h"
#include "services/Platform.h"
#include "services/online/LeaderboardClient.h"

namespace quibbix {

class HouseAdsSdk;

// The assembly every front end configures: the host, the player's input, the
// platform's services with the Platform made of them, one step for a frame,
// one idle time, the Escape rule, and the order it all goes in. A front end
// adds only what is its own (SDL's events and pixels, the page's exports, the
// protocol's stdin).
//
//   FrontEnd front(options);
//   front.open("MainScene", error);      // the scene, then the preferences
//   front.begin(services);               // the platform; the scene comes alive
//   while (...) front.step(seconds);
//   front.host().shutDown();             // the last write
class FrontEnd {
public:
    struct Options {
        GameHost::Options host;
        AppConfig config;
        // The local services' components (house ads, the leaderboard
        // overlay) beside the game's.
        bool localServices = false;
        // Driven by the control protocol, on its fixed clock: the caret shows
        // steadily instead of blinking, and the leaderboard client's queue
        // is sent in play only.
        bool controlled = false;
        // With a leaderboard server: play a game on a held ticket when Play
        // is pressed, and today's challenge from the leaderboard view
        // (host/TicketGame). Off for a session recorded whole (its replay
        // would not follow a scene started afresh).
        bool ticketGames = true;
    };

    // The platform's services, made once the host is open (they take its
    // runtime and log); every one is given.
    struct Services {
        std::unique_ptr<AudioOutput> audio;
        std::unique_ptr<AddressOpener> addresses;
        std::unique_ptr<HttpClient> http;
        std::unique_ptr<AdsSdk> ads;
        std::unique_ptr<JavaBridge> bridge;
        std::unique_ptr<GamesService> games;
        // The leaderboard client's own HTTP, where it is not `http` (the
        // window under the protocol, whose game's HTTP is answered by
        // commands, reaching a real server); polled every frame.
        std::unique_ptr<HttpClient> leaderboardHttp;
    };

    explicit FrontEnd(Options options);
    ~FrontEnd();
    FrontEnd(const FrontEnd&) = delete;
    FrontEnd& operator=(const FrontEnd&) = delete;

    // GameHost::open(): the whole scene is read before the preferences.
    bool open(const std::string& sceneNameOrFile, std::string& error) { return host_.open(sceneNameOrFile, error); }
    bool openText(const std::string& sceneJson, std::string& error) { return host_.openText(sceneJson, error); }
    // After open(), before begin(): values set over the store's own (a replay's start).
    void setPreferences(const nlohmann::json& values);
    // The simulated ads and games service (services/local), for a front end
    // that has no real ones. With the settings' leaderboardServer, the games
    // service also shows that server's boards and sends its games there,
    // through a client on `http` that signs in at once (leaderboard()).
    std::unique_ptr<AdsSdk> houseAds(AddressOpener& opener);
    std::unique_ptr<GamesService> localGames(std::filesystem::path leaderboardFile, HttpClient& http);
    // Hands the platform to the game and brings the scene to life.
    void begin(Services services);

    // One frame, `seconds` long: the HTTP client's poll, the ads' and the
    // games service's deliveries into the frame's input step, in play the
    // caret's clock and the leaderboard client's queue, then the frame. A
    // game on a ticket starts here, and while it lasts `seconds` goes as the
    // frames its replay can hold (TicketGame).
    void step(double seconds);
    // Input the front end gives each frame before the services deliver (a
    // replay's answers due at this frame).
    void addFrameInput(std::function<void()> input) { frameInputs_.push_back(std::move(input)); }
    // Runs in every step right before the frame, after the deliveries.
    void addBeforeFrame(std::function<void()> observer) { beforeFrame_.push_back(std::move(observer)); }
    // Frame time that can pass with nothing to do: the host's (the scene's,
    // the preferences' next try), the services' (a request's answer, an ad's
    // load, a sign-in) and, in play, the caret's next blink.
    double idleSeconds() const;
    // Whether the focused field's caret is drawn now.
    bool caretShown() const { return options_.controlled || input_.caretOn(); }

    // A player's input the front end hands the game itself rather than
    // through input(): a key held, a field's text (a replay command). A
    // leaderboard game records it.
    void noteInput(const std::string& command);
    // The window or page gained or lost the focus.
    void notifyFocus(bool focused);

    // Escape went down: it closes the leaderboard's overlay or a full-screen
    // ad and goes no further, also while held on after (`Held`); it never
    // reaches the game from one. A repeat closes no ad.
    enum class Escape { ToTheGame, Held, ClosedLeaderboard, ClosedAd };
    Escape escapeDown(bool repeat);
    // Escape went up: true when its down was taken by an overlay.
    bool escapeUp();

    GameHost& host() { return host_; }
    const GameHost& host() const { return host_; }
    Runtime& runtime() { return host_.runtime(); }
    PlayerInput& input() { return input_; }
    const PlayerInput& input() const { return input_; }
    PreferenceStore& preferences() { return host_.preferences(); }
    Log& log() { return log_; }
    const AppConfig& config() const { return options_.config; }
    AudioOutput& audio() { return *services_.audio; }
    AddressOpener& addresses() { return *services_.addresses; }
    // The HTTP client and games service as the front end gave them (the
    // game's may record their answers around them).
    HttpClient& http() { return *givenHttp_; }
    AdsSdk& ads() { return *services_.ads; }
    JavaBridge& bridge() { return *services_.bridge; }
    GamesService& games() { return *givenGames_; }
    // The leaderboard server's client, where localGames() made one.
    LeaderboardClient* leaderboard() { return leaderboard_.get(); }
    // The game on a ticket, where there is a leaderboard client.
    TicketGame* ticketGame() { return ticketGame_.get(); }

private:
    void frame(double seconds);

    // Declared in the order they must outlive each other, the last going
    // first: the scene (the host) goes before the services its components
    // hold sources, requests and handles of, and the log outlives anything
    // that may still write to it.
    Options options_;
    Log log_;
    Services services_;
    // Its requests are the HTTP client's.
    std::unique_ptr<LeaderboardClient> leaderboard_;
    std::unique_ptr<TicketGame> ticketGame_;
    HouseAdsSdk* houseAds_ = nullptr;
    HttpClient* givenHttp_ = nullptr;
    GamesService* givenGames_ = nullptr;
    std::optional<Platform> platform_;
    GameHost host_;
    PlayerInput input_;
    std::vector<std::function<void()>> frameInputs_;
    std::vector<std::function<void()>> beforeFrame_;
    bool escapeTaken_ = false;
};

}  // namespace quibbix
