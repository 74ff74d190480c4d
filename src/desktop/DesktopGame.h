#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <SDL.h>

#include "desktop/DesktopOptions.h"
#include "desktop/Letterbox.h"
#include "desktop/Png.h"
#include "desktop/Renderer.h"
#include "engine/DrawList.h"
#include "engine/DrawListBuilder.h"
#include "engine/Ref.h"
#include "host/GameHost.h"
#include "headless/ControlSession.h"
#include "headless/Replay.h"
#include "host/PlayerInput.h"
#include "services/AddressOpener.h"
#include "services/AppConfig.h"
#include "services/AudioOutput.h"
#include "services/HttpClient.h"
#include "services/JavaBridge.h"
#include "services/local/LocalGamesService.h"
#include "services/online/LeaderboardClient.h"

namespace quibbix {

class DesktopAddressOpener;
class HeadlessGamesService;
class HouseAdsSdk;
class InputField;
class SdlAudioOutput;

// The game in a window: SDL2 video, the renderer, pointer, touch and keyboard
// input, frames paced to the clock. With `control` it also reads the control
// protocol from stdin, on the protocol's fixed clock, plus the window's own
// commands `click X Y`, `keystroke KEY`, `screenshot FILE.png` and
// `resize W H`.
class DesktopGame {
public:
    using Options = DesktopOptions;

    // The most points a window side takes, from the command line or `resize`.
    static constexpr int kLargestWindowSide = DesktopOptions::kLargestWindowSide;
    // How long a notice stays, the last part of it fading.
    static constexpr double kNoticeSeconds = 2.5;
    static constexpr double kNoticeFadeSeconds = 0.5;
    static constexpr std::string_view kOpenFailedNotice = "Could not open the page";

    // How start-up failed: the platform (SDL, the fonts) is status 1, a bad
    // scene file status 2 as in the headless game, a preference file held by
    // another game status 1.
    enum class Failure { None, Platform, Scene, PreferencesInUse };

    explicit DesktopGame(Options options);
    ~DesktopGame();
    DesktopGame(const DesktopGame&) = delete;
    DesktopGame& operator=(const DesktopGame&) = delete;

    bool start(std::string& error);
    Failure failure() const { return failure_; }

    // Until the window closes or the game quits (play), or until the
    // protocol's input ends (control). Returns the exit status.
    int run();

    // The pieces of a frame, for the loops and for tests.
    void handleEvent(const SDL_Event& event);
    void pumpEvents();
    Json execute(const std::string& line);
    bool finished() const { return closed_ || (session_ != nullptr && session_->finished()); }
    void shutDown();
    // One frame of play, `seconds` long: the game, the caret's blink, the
    // layout. False once the game asked to quit.
    bool advance(double seconds);
    // Frame time that can pass without a frame and nothing shown or heard
    // change: 0 while anything moves or must be polled, else the time to
    // the next deadline (a routine's wait, an ad's load, a sign-in, the
    // caret's blink, the notice's fade), or infinity. Play sleeps that long.
    double idleSeconds();
    // Under control: runs a replay's steps, each at its recorded frame, a
    // window's frames (`paced`) as long as they were played; false, with the
    // reason, where the run has left the recording.
    bool replay(const std::vector<ReplayStep>& steps, bool paced, std::string& error);
    // Tests pace a replay on a clock of their own: `sleep` stands for the wait.
    void setPacingSleep(std::function<void(double)> sleep) { pacingSleep_ = std::move(sleep); }
    // Draws when anything shown changed (or always with `force`); true if it drew.
    bool redraw(bool force);
    bool screenshot(const std::filesystem::path& file, std::string& error);
    // How `capture` draws the frame it reads: as the window would (only what
    // changed since the last frame), the whole frame, or the whole frame the
    // slow, obvious way, to check the quick ways against.
    enum class Drawing { AsShown, Whole, Plain };
    bool capture(RgbaImage& image, std::string& error, Drawing drawing = Drawing::AsShown);

    const DrawList& drawList() const { return list_; }
    const Letterbox& letterbox() const { return box_; }
    Runtime& runtime() { return host_.runtime(); }
    SDL_Window* window() const { return window_; }
    std::uint64_t framesDrawn() const { return framesDrawn_; }
    // Of those, the ones that changed a pixel, since the window's last new size.
    unsigned long long framesWithPixels() const;
    const Renderer* renderer() const { return renderer_.get(); }
    const std::string& notice() const { return notice_; }
    // The button the last click or key pressed, for a command's reply.
    const std::string& lastPressed() const { return lastPressed_; }
    void forgetLastPressed() { lastPressed_.clear(); }
    // The window's new size in points, as if its edge had been dragged.
    void resizeWindow(int width, int height);

private:
    bool openWindow(std::string& error);
    // The software renderer, made anew on the window's current surface.
    bool makeSoftwareRenderer(std::string& error);
    // After SDL reports a new size: the surface is made again.
    void sizeChanged();
    void present();
    void refreshLayout();
    void addNotice();
    void updateLetterbox();
    std::uint64_t signature() const;
    void pointerDown(Pointer pointer, std::optional<Vec2> point);
    void pointerUp(Pointer pointer, std::optional<Vec2> point);
    void keyDown(const SDL_KeyboardEvent& key);
    void keyUp(const SDL_KeyboardEvent& key);
    // The button bound to a key that went down: a press to remember for the
    // protocol's reply.
    void pressKey(std::string_view name);
    void toggleFullscreen();
    void showNotice(const std::string& text);
    int runPlay();
    // Play, nothing moving for `idle` seconds (idleSeconds()): waits for an
    // event or for the deadline, then runs one frame over the time slept
    // less a period, which nothing would have changed; the frame that ends
    // the wait comes next. `last` is when the last frame began; false once
    // the game asked to quit.
    bool sleepWhileIdle(double idle, double period, double& last, const std::function<double()>& now);
    int runControl();
    // Before each frame: the services' results go into its input step.
    void queueServiceResults();
    // Between the open and the scene's start: the start preferences, the recording.
    bool prepare(std::string& error);
    void record(const std::string& command);
    void holdKey(const std::string& key, bool held);
    // The field's text as the game now has it, for the replay.
    void recordFieldText(InputField& field);

    Options options_;
    GameHost host_;
    // Presses, typing and the keys' buttons, as every front end has them.
    PlayerInput input_;
    // Play sounds and opens addresses for real; under the protocol both are
    // recorded as events instead, so that a run is the same on any desktop.
    std::unique_ptr<AudioOutput> audio_;
    // The same in play, paused while silent.
    SdlAudioOutput* sdlAudio_ = nullptr;
    std::unique_ptr<AddressOpener> addresses_;
    std::unique_ptr<HttpClient> http_;
    // House ads, also under the protocol: they run on the frame clock.
    std::unique_ptr<HouseAdsSdk> ads_;
    // The same, in play: polled each frame for openers that ended.
    DesktopAddressOpener* desktopAddresses_ = nullptr;
    // Seconds the notice still shows.
    double noticeLeft_ = 0.0;
    // Shares go to the clipboard in play (through JNI on Android), to events
    // under the protocol.
    std::unique_ptr<JavaBridge> bridge_;
    std::unique_ptr<LocalGamesService> games_;
    std::unique_ptr<LeaderboardClient> leaderboard_;
    // In a recorded play: the one the game talks to, recording its results.
    std::unique_ptr<GamesService> recordedGames_;
    std::unique_ptr<HeadlessGamesService> answeredGames_;
    std::optional<Platform> platform_;
    std::unique_ptr<ControlSession> session_;
    std::unique_ptr<Fonts> fonts_;

    bool sdlStarted_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* sdlRenderer_ = nullptr;
    // The window's surface the software renderer draws on; null with the
    // accelerated renderer, or when SDL could not make one.
    SDL_Surface* surface_ = nullptr;
    std::unique_ptr<Renderer> renderer_;
    Letterbox box_;
    // The part of the renderer's output the window shows, which the frame fills.
    SDL_Rect shown_{0, 0, 0, 0};
    // The frame's list with the front end's own marks (the focused field).
    DrawList list_;
    std::uint64_t drawnSignature_ = 0;
    std::uint64_t framesDrawn_ = 0;
    std::function<void(double)> pacingSleep_;
    bool needsDraw_ = true;
    bool minimised_ = false;

    // What the last click or key pressed, for the protocol's reply.
    std::string lastPressed_;

    // The back key's press closed an ad: it is not the game's until released.
    bool backKeyTakenByAd_ = false;
    // The Escape that closed an overlay, until it is let go.
    bool escapeClosedOverlay_ = false;

    // A short line over the game that goes by itself (a share on the
    // clipboard, a page that did not open).
    std::string notice_;

    ReplayRecorder recorder_;

    bool closed_ = false;
    bool shutDown_ = false;
    Failure failure_ = Failure::None;
};

}  // namespace quibbix
