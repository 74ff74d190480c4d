#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <SDL.h>

#include "app/GameHost.h"
#include "desktop/Letterbox.h"
#include "desktop/Png.h"
#include "desktop/Renderer.h"
#include "engine/DrawList.h"
#include "engine/DrawListBuilder.h"
#include "engine/Ref.h"
#include "headless/ControlSession.h"
#include "services/AddressOpener.h"
#include "services/AppConfig.h"
#include "services/AudioOutput.h"

namespace quibbix {

class Button;
class InputField;

// The game in a window: SDL2 video, the renderer, pointer, touch and keyboard
// input, frames paced to the clock. With `control` it also reads the control
// protocol from stdin, on the protocol's fixed clock, plus the window's own
// commands `click X Y`, `keystroke KEY`, `screenshot FILE.png` and
// `resize W H`.
class DesktopGame {
public:
    struct Options {
        std::uint64_t seed = 1;
        std::filesystem::path scenesFolder;
        // Empty: an in-memory store (tests); otherwise the preference file.
        std::filesystem::path preferencesFile;
        AppConfig config;
        std::string scene = "MainScene";
        // A scene given as text instead (tests).
        std::string sceneText;
        // Registers classes beyond the game's own (test-only components).
        std::function<void(TypeRegistry&)> extraTypes;
        bool fullscreen = false;
        // Window points; zero fits a portrait window to the display.
        int windowWidth = 0;
        int windowHeight = 0;
        bool accelerated = false;
        bool control = false;
        // The control protocol's frame rate; play measures real time.
        double fps = 60.0;
        // Where DejaVuSans.ttf and DejaVuSans-Bold.ttf are; empty: Debian's
        // fonts-dejavu-core folder.
        std::filesystem::path fontsFolder;
        bool echoLogToStderr = true;
        // Also the game's diagnostics on stderr (information lines and its
        // traces); without it only the faults. The protocol's `log` events
        // carry everything either way.
        bool verbose = false;
        // Measurement runs: draw every frame, as a moving scene does, say on
        // stderr when the first frame is shown, and quit after this many
        // drawn frames (0: play as usual).
        std::uint64_t measureFrames = 0;
    };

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
    // Draws when anything shown changed (or always with `force`); true if it drew.
    bool redraw(bool force);
    bool screenshot(const std::filesystem::path& file, std::string& error);
    bool capture(RgbaImage& image, std::string& error);

    const DrawList& drawList() const { return list_; }
    const Letterbox& letterbox() const { return box_; }
    Runtime& runtime() { return host_.runtime(); }
    SDL_Window* window() const { return window_; }
    std::uint64_t framesDrawn() const { return framesDrawn_; }
    const Renderer* renderer() const { return renderer_.get(); }

private:
    bool openWindow(std::string& error);
    void refreshLayout();
    void updateLetterbox();
    std::uint64_t signature() const;
    void pointerDown(std::optional<Vec2> point);
    void pointerUp(std::optional<Vec2> point);
    void keyDown(const SDL_KeyboardEvent& key);
    void keyUp(const SDL_KeyboardEvent& key);
    void focusField(InputField* field);
    void typeText(const char* utf8);
    // Taps the topmost shown button bound to one of `operations` that nothing
    // covers; false when there is none.
    bool pressTopmost(std::span<const std::string_view> operations);
    InputField* inputFieldAt(Vec2 point) const;
    void tap(Vec2 point);
    void toggleFullscreen();
    std::optional<Json> windowCommand(const std::string& command, const std::string& rest);
    int runPlay();
    int runControl();

    Options options_;
    GameHost host_;
    // Play sounds and opens addresses for real; under the protocol both are
    // recorded as events instead, so that a run is the same on any desktop.
    std::unique_ptr<AudioOutput> audio_;
    std::unique_ptr<AddressOpener> addresses_;
    std::optional<Platform> platform_;
    std::unique_ptr<ControlSession> session_;
    std::unique_ptr<Fonts> fonts_;

    bool sdlStarted_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* sdlRenderer_ = nullptr;
    std::unique_ptr<Renderer> renderer_;
    Letterbox box_;
    DrawListBuilder builder_;
    // The frame's list with the front end's own marks (the focused field).
    DrawList list_;
    std::uint64_t drawnSignature_ = 0;
    std::uint64_t framesDrawn_ = 0;
    bool needsDraw_ = true;
    bool minimised_ = false;

    // The press in progress: the button under the pointer when it went down,
    // and which pointer (a finger's id, or the mouse).
    Ref<Button> held_;
    bool holding_ = false;
    bool holdingTouch_ = false;
    SDL_FingerID finger_ = 0;
    // What the last click or key pressed, for the protocol's reply.
    std::string lastPressed_;

    Ref<InputField> focusedField_;
    double caretClock_ = 0.0;
    // The focused field's "length/limit", drawn under it.
    std::string lengthCounter_;

    bool closed_ = false;
    bool shutDown_ = false;
    Failure failure_ = Failure::None;
};

}  // namespace quibbix
