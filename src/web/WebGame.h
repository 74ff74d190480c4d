#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "engine/DrawList.h"
#include "headless/ControlSession.h"
#include "host/FrontEnd.h"
#include "host/GameHost.h"
#include "services/AppConfig.h"
#include "web/DrawListExport.h"
#include "web/StorageMirror.h"

namespace quibbix {

class FetchHttpClient;

// The game in a web page: the page hands it pointer input, keys and the
// wall clock, and draws the draw list it gives back (web/renderer.js).
//
// In play the page runs a frame when the game has something to do now,
// sleeps until its next timed wait otherwise, or until input, and asks
// nextFrameIn() after every frame and input. In manual mode (the page's
// `?manual`) frames run only when the page's test interface says, each 1/60
// s, through the control protocol (docs/headless.md); HTTP, shares and opened
// addresses are then recorded as events, as headless, so a run is the same
// every time.
class WebGame {
public:
    struct Options {
        GameHost::Options host;
        AppConfig config;
        std::string scene = "SplashScene";
        bool manual = false;
        // Where the preferences and the leaderboard are kept in localStorage.
        std::string preferencesKey = "quibbix.preferences";
        std::string leaderboardKey = "quibbix.leaderboard";
        // The leaderboard's file in the page's memory, mirrored to its key.
        std::filesystem::path leaderboardFile = "/data/leaderboard.json";
    };

    // A frame of play lasts at most this long, however long the page slept
    // while something moved (a hidden tab).
    static constexpr double kLongestFrame = 0.1;
    static constexpr double kFrameSeconds = 1.0 / 60.0;
    static constexpr double kManualFps = 60.0;

    explicit WebGame(Options options);
    ~WebGame();
    WebGame(const WebGame&) = delete;
    WebGame& operator=(const WebGame&) = delete;

    // Reads the scene before anything is written; false with a one-line reason.
    bool start(std::string& error);

    // Play: the frame at wall-clock time `now` (seconds). False once the
    // game has ended (the exit confirmation's Yes, the back key).
    bool frame(double now);
    // Seconds until the next frame of play is needed: 0 for the next
    // animation frame, infinity when only input or an HTTP answer changes
    // anything. The page then sleeps, and the next frame catches the clock up.
    double nextFrameIn();
    // Manual: one command of the control protocol.
    Json command(const std::string& line);

    // Canvas points (the 1080 x 1920 reference canvas), none off the
    // canvas; the press rule is the shared one (host/PlayerInput.h).
    void pointerDown(int pointer, std::optional<Vec2> point, double now);
    void pointerUp(int pointer, std::optional<Vec2> point, double now);
    void pointerCancel(int pointer);
    // A key by its scene name (isKeyName: "a", "1", "space", "escape", ...),
    // not a repeat unless `repeat`; typed text while a field has the keyboard.
    void keyDown(std::string_view name, bool repeat, double now);
    void keyUp(std::string_view name);
    void type(std::string_view utf8, double now);
    // Whether an input field has the keyboard (the page then takes typing).
    bool editing() const;
    // A hidden tab or a window that lost the focus.
    void focus(bool focused, double now);
    // From the page: how an HTTP request ended.
    void httpFinished(std::uint32_t id, int status, const std::string& error, const std::string& body);

    // The frame as it is now, laid out again when anything changed.
    const DrawListExport& drawn();
    const DrawList& drawList();
    Json drawListJson();
    bool ended() const { return ended_; }
    // After the end: why some preferences are not kept, if they are not.
    const std::string& unsaved() const { return unsaved_; }

    Runtime& runtime() { return front_.runtime(); }
    PreferenceStore& preferences() { return front_.preferences(); }

private:
    FrontEnd::Services services();
    // Before input in play: the time slept counts, up to the timed wait it
    // slept towards, so the wait ends when it would have.
    void catchUp(double now);
    void runFrame(double seconds);
    // A sleep through to a timed wait's end, `seconds` long.
    void runSleep(double seconds);
    void finish();
    void refreshLayout();

    Options options_;
    FrontEnd front_;
    // The leaderboard's file kept in localStorage, by the games service that
    // writes it.
    StorageMirror* leaderboardMirror_ = nullptr;
    std::unique_ptr<ControlSession> session_;
    // In play: the fetch client the page's answers go to.
    FetchHttpClient* fetch_ = nullptr;

    DrawList list_;
    DrawListExport export_;
    bool layoutStale_ = true;

    // The wall clock at the last frame of play, and how long the frame time
    // may jump when the page wakes from a sleep towards a timed wait.
    std::optional<double> lastNow_;
    bool sleeping_ = false;
    double untilDue_ = std::numeric_limits<double>::infinity();

    bool started_ = false;
    bool ended_ = false;
    std::string unsaved_;
};

}  // namespace quibbix
