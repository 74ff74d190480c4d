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
#include "desktop/DesktopWindow.h"
#include "desktop/Notice.h"
#include "engine/DrawList.h"
#include "headless/ControlSession.h"
#include "headless/Replay.h"
#include "host/FrontEnd.h"

namespace quibbix {

class DesktopAddressOpener;
class InputField;
class SdlAudioOutput;

// The game in a window: SDL's events in, pixels and sound out. Pointer,
// touch and keyboard events become the shared input's presses and keys; the
// frame's draw list goes to the window when anything on it changed. With
// `control` it reads the control protocol instead, on the protocol's fixed
// clock and services, plus the window's own commands (desktop/WindowCommands).
// The loops that drive it are desktop/PlayLoop's.
class DesktopGame {
public:
    using Options = DesktopOptions;

    // The most points a window side takes, from the command line or `resize`.
    static constexpr int kLargestWindowSide = DesktopOptions::kLargestWindowSide;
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
    bool closed() const { return closed_; }
    bool finished() const { return closed_ || (session_ != nullptr && session_->finished()); }
    void shutDown();
    // The exit status once shut down: 1 when the preferences could not be
    // saved or the recording stopped short (the reason is on stderr already,
    // logged when the write failed).
    int exitStatus() const {
        return front_.host().unsavedPreferences() || !recorder_.failure().empty() ? 1 : 0;
    }
    // One frame of play, `seconds` long: the game, the caret's blink, the
    // notice, the layout. False once the game asked to quit.
    bool advance(double seconds);
    // Frame time that can pass without a frame and nothing shown or heard
    // change: 0 while anything moves or must be polled, else the time to
    // the next deadline (a routine's wait, an ad's load, a sign-in, the
    // caret's blink, the notice's fade), or infinity. Play sleeps that long.
    double idleSeconds();
    // Play: the sound device paused once it has fallen silent; the seconds
    // until it should be asked again, or `otherwise` without a device.
    double settleAudio(double otherwise);
    // Under control: runs a replay's steps, each at its recorded frame, a
    // window's frames (`paced`) as long as they were played; false, with the
    // reason, where the run has left the recording.
    bool replay(const std::vector<ReplayStep>& steps, bool paced, std::string& error);
    // Tests pace a replay on a clock of their own: `sleep` stands for the wait.
    void setPacingSleep(std::function<void(double)> sleep) { pacingSleep_ = std::move(sleep); }
    void pace(double seconds);
    // Draws when anything shown changed (or always with `force`); true if it drew.
    bool redraw(bool force);
    bool screenshot(const std::filesystem::path& file, std::string& error);
    // How `capture` draws the frame it reads: as the window would (only what
    // changed since the last frame), the whole frame, or the whole frame the
    // slow, obvious way, to check the quick ways against.
    enum class Drawing { AsShown, Whole, Plain };
    bool capture(RgbaImage& image, std::string& error, Drawing drawing = Drawing::AsShown);
    // The frame's list laid out again, with the input's marks and the notice.
    void refreshLayout();

    const Options& options() const { return options_; }
    const DrawList& drawList() const { return list_; }
    const Letterbox& letterbox() const { return window_.letterbox(); }
    Runtime& runtime() { return front_.runtime(); }
    FrontEnd& frontEnd() { return front_; }
    ControlSession* session() { return session_.get(); }
    SDL_Window* window() const { return window_.window(); }
    int refreshRate() const { return window_.refreshRate(); }
    std::uint64_t framesDrawn() const { return framesDrawn_; }
    // Of those, the ones that changed a pixel, since the window's last new size.
    unsigned long long framesWithPixels() const;
    const Renderer* renderer() const { return window_.renderer(); }
    const std::string& notice() const { return notice_.text(); }
    // The button the last click or key pressed, for a command's reply.
    const std::string& lastPressed() const { return lastPressed_; }
    void forgetLastPressed() { lastPressed_.clear(); }
    // The window's new size in points, as if its edge had been dragged.
    void resizeWindow(int width, int height);

private:
    FrontEnd::Services services();
    std::uint64_t signature() const;
    void pointerDown(Pointer pointer, std::optional<Vec2> point);
    void pointerUp(Pointer pointer, std::optional<Vec2> point);
    void keyDown(const SDL_KeyboardEvent& key);
    void keyUp(const SDL_KeyboardEvent& key);
    // The button bound to a key that went down: a press to remember for the
    // protocol's reply.
    void pressKey(std::string_view name);
    void showNotice(const std::string& text);
    // Between the open and the scene's start: the start preferences, the recording.
    bool prepare(std::string& error);
    void record(const std::string& command);
    void holdKey(const std::string& key, bool held);
    // The field's text as the game now has it, for the replay.
    void recordFieldText(InputField& field);

    Options options_;
    // Declared in the order they must outlive each other, the last going
    // first: the session, then the game with its services (among them the
    // sound device), then the window with its renderer and SDL's video.
    DesktopWindow window_;
    FrontEnd front_;
    std::unique_ptr<ControlSession> session_;

    // In play, the services that need the window's attention: the sound
    // device, paused while silent, and the opener, polled for openers that
    // ended.
    SdlAudioOutput* sdlAudio_ = nullptr;
    DesktopAddressOpener* desktopAddresses_ = nullptr;

    // The frame's list with the front end's own marks (the focused field).
    DrawList list_;
    std::uint64_t drawnSignature_ = 0;
    // The scene of the last drawn frame: a new one drops the old one's labels.
    std::string drawnScene_;
    std::uint64_t framesDrawn_ = 0;
    std::function<void(double)> pacingSleep_;

    // What the last click or key pressed, for the protocol's reply.
    std::string lastPressed_;
    // The back key's press closed an ad: it is not the game's until released.
    bool backKeyTakenByAd_ = false;
    Notice notice_;

    ReplayRecorder recorder_;

    bool closed_ = false;
    bool shutDown_ = false;
    Failure failure_ = Failure::None;
};

}  // namespace quibbix
