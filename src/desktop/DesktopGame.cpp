#include "desktop/DesktopGame.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "desktop/AndroidJavaBridge.h"
#include "desktop/CurlHttpClient.h"
#include "desktop/DesktopAddressOpener.h"
#include "desktop/DesktopJavaBridge.h"
#include "desktop/KeyMap.h"
#include "desktop/PlayLoop.h"
#include "desktop/SdlAudioOutput.h"
#include "desktop/WindowCommands.h"
#include "engine/DrawSignature.h"
#include "engine/widgets/Widgets.h"
#include "headless/CommandWords.h"
#include "host/RecordedGamesService.h"
#include "host/RecordedHttpClient.h"
#include "services/headless/HeadlessAddressOpener.h"
#include "services/headless/HeadlessAudioOutput.h"
#include "services/headless/HeadlessGamesService.h"
#include "services/headless/HeadlessHttpClient.h"
#include "services/headless/HeadlessJavaBridge.h"

namespace quibbix {

namespace {

// An opener's end is polled for this often while one runs.
constexpr double kOpenerPoll = 0.25;

Json refusal(const std::string& error) {
    return {{"ok", false}, {"error", error}};
}

FrontEnd::Options frontEndOptions(const DesktopOptions& options) {
    FrontEnd::Options front;
    front.host = options.host;
    front.config = options.config;
    front.localServices = true;
    front.controlled = options.control;
    front.ticketGames = options.recordFile.empty();
    return front;
}

// One leaderboard file in the data folder, beside the preferences; none (in
// memory) when the preferences are.
std::filesystem::path leaderboardFileFor(const std::filesystem::path& preferences) {
    return preferences.empty() ? std::filesystem::path() : preferences.parent_path() / "leaderboard.json";
}

}  // namespace

DesktopGame::DesktopGame(Options options) : options_(std::move(options)), front_(frontEndOptions(options_)) {
    front_.log().setEchoDiagnostics(options_.verbose);
    PlayerInput& input = front_.input();
    input.setTapObserver([this](Vec2 point) {
        if (recorder_.isOpen()) {
            record("tap " + writeDecimal(point.x) + " " + writeDecimal(point.y));
        }
    });
    input.setEditingObserver([this](bool editing) {
        // Typed text only while an input field has the focus.
        if (editing) {
            SDL_StartTextInput();
        } else {
            SDL_StopTextInput();
        }
        window_.needDraw();
    });
    input.setTextObserver([this](InputField& field) { recordFieldText(field); });
}

DesktopGame::~DesktopGame() {
    shutDown();
}

bool DesktopGame::start(std::string& error) {
    // What can fail without a window is tried first, so a bad start never
    // flashes one.
    if (!window_.loadFonts(options_.fontsFolder, error)) {
        failure_ = Failure::Platform;
        return false;
    }
    const bool opened =
        options_.sceneText.empty() ? front_.open(options_.scene, error) : front_.openText(options_.sceneText, error);
    if (!opened) {
        failure_ = front_.host().preferencesInUse() ? Failure::PreferencesInUse : Failure::Scene;
        return false;
    }
    // A replay that cannot be written is a bad start, as headless.
    if (!prepare(error)) {
        failure_ = Failure::Scene;
        return false;
    }
    DesktopWindow::Options window;
    window.fullscreen = options_.fullscreen;
    window.width = options_.windowWidth;
    window.height = options_.windowHeight;
    window.accelerated = options_.accelerated;
    window.shownSize = options_.shownSize;
    if (!window_.open(window, front_.log(), error)) {
        failure_ = Failure::Platform;
        return false;
    }
    front_.begin(services());
    if (options_.control) {
        session_ = std::make_unique<ControlSession>(front_, options_.fps);
        addWindowCommands(*session_, *this);
    }
    // The window's focus events only tell changes: the game learns the state
    // it starts in. Under the protocol focus comes from `focus` commands.
    const bool focused = options_.control || window_.focused();
    front_.runtime().notifyFocus(focused);
    if (!focused) {
        // A replay starts with the focus, as the headless game does.
        record("focus false");
    }
    refreshLayout();
    return true;
}

FrontEnd::Services DesktopGame::services() {
    Runtime& runtime = front_.runtime();
    Log& log = front_.log();
    FrontEnd::Services services;
    if (options_.control) {
        // Sounds, opened addresses, HTTP and shares are recorded as events
        // instead, so that a run is the same on any desktop.
        services.audio = std::make_unique<HeadlessAudioOutput>(runtime.events(), runtime.timeSource());
        services.addresses = std::make_unique<HeadlessAddressOpener>(runtime.events());
        services.http = std::make_unique<HeadlessHttpClient>(runtime.events());
        services.bridge = std::make_unique<HeadlessJavaBridge>(runtime.events());
    } else {
        auto audio = std::make_unique<SdlAudioOutput>(log);
        sdlAudio_ = audio.get();
        services.audio = std::move(audio);
        auto opener = std::make_unique<DesktopAddressOpener>(log);
        desktopAddresses_ = opener.get();
        services.addresses = std::move(opener);
        services.http = std::make_unique<CurlHttpClient>(CurlHttpClient::Limits{}, &log);
        if (!options_.recordFile.empty()) {
            services.http = std::make_unique<RecordedHttpClient>(
                std::move(services.http), [this](const std::string& answer) { record(answer); });
        }
#ifdef __ANDROID__
        services.bridge = makeAndroidJavaBridge(log);
#else
        services.bridge = std::make_unique<DesktopJavaBridge>(log, [this](const std::string& text) { showNotice(text); });
#endif
    }
    // House ads, also under the protocol: they run on the frame clock.
    services.ads = front_.houseAds(*services.addresses);
    if (options_.control && options_.answeredGames) {
        // A replay's: the games service answers only as the `games` commands say.
        services.games = std::make_unique<HeadlessGamesService>(runtime.events());
    } else {
        // The local games service also under the protocol: its overlay is
        // what a window run shows, and its results come on the frame clock
        // all the same.
        // With a leaderboard server, its client's calls go past any
        // recording: they are not the game's input.
        HttpClient* leaderboardHttp = services.http.get();
        if (options_.control && options_.online) {
            services.leaderboardHttp = std::make_unique<CurlHttpClient>(CurlHttpClient::Limits{}, &log);
            leaderboardHttp = services.leaderboardHttp.get();
        }
        services.games = front_.localGames(leaderboardFileFor(options_.host.preferencesFile), *leaderboardHttp);
        if (!options_.control && !options_.recordFile.empty()) {
            services.games = std::make_unique<RecordedGamesService>(
                std::move(services.games), [this](const std::string& answer) { record(answer); });
        }
    }
    return services;
}

bool DesktopGame::prepare(std::string& error) {
    if (options_.startPreferences) {
        front_.setPreferences(*options_.startPreferences);
    }
    if (options_.recordFile.empty() || options_.control) {
        return true;
    }
    Replay header;
    header.seed = options_.host.seed;
    header.fps = options_.fps;
    header.version = Runtime::version();
    header.scene = options_.sceneText.empty() ? options_.scene : "none";
    header.madeBy = "window";
    header.preferences = front_.preferences().toJson();
    return recorder_.open(options_.recordFile, header, error);
}

void DesktopGame::record(const std::string& command) {
    if (recorder_.isOpen()) {
        recorder_.record(front_.runtime().frameCount(), command);
    }
}

void DesktopGame::holdKey(const std::string& key, bool held) {
    const std::string command = "key " + key + (held ? " down" : " up");
    record(command);
    front_.noteInput(command);
    front_.runtime().setKeyHeld(key, held);
}

void DesktopGame::recordFieldText(InputField& field) {
    const auto fields = front_.runtime().findAll(typeInfoOf<InputField>());
    const auto at = std::find(fields.begin(), fields.end(), &field);
    if (at != fields.end()) {
        const std::string command =
            "set InputField[" + std::to_string(at - fields.begin()) + "].text " + Json(field.text()).dump();
        record(command);
        front_.noteInput(command);
    }
}

void DesktopGame::refreshLayout() {
    list_ = front_.runtime().drawList();
    front_.input().mark(list_);
    notice_.addTo(list_);
}

std::uint64_t DesktopGame::signature() const {
    const Letterbox& box = window_.letterbox();
    std::uint64_t h = drawSignature(list_, front_.caretShown());
    h = mixSignature(h, static_cast<std::uint64_t>(box.drawableWidth()) << 32U |
                            static_cast<std::uint32_t>(box.drawableHeight()));
    return mixSignature(h, box.scale());
}

unsigned long long DesktopGame::framesWithPixels() const {
    const Renderer* renderer = window_.renderer();
    return renderer != nullptr ? static_cast<unsigned long long>(renderer->framesWithPixels()) : 0ULL;
}

bool DesktopGame::redraw(bool force) {
    if (window_.renderer() == nullptr) {
        return false;
    }
    const std::uint64_t now = signature();
    if (!force && !window_.needsDraw() && now == drawnSignature_) {
        return false;
    }
    if (!window_.showing()) {
        // Nothing to see; draw in full once the window is back.
        window_.needDraw();
        return false;
    }
    Renderer::Looks looks;
    looks.caretOn = front_.caretShown();
    window_.render(list_, looks);
    window_.present();
    if (const std::string& scene = runtime().activeSceneName(); scene != drawnScene_) {
        // The old scene's labels are gone from the screen: freed now rather
        // than ten seconds on (the splash's counter alone leaves a hundred).
        drawnScene_ = scene;
        window_.renderer()->texts().dropUnused();
    }
    drawnSignature_ = now;
    ++framesDrawn_;
    return true;
}

bool DesktopGame::capture(RgbaImage& image, std::string& error, Drawing drawing) {
    refreshLayout();
    const Letterbox& box = window_.letterbox();
    if (window_.renderer() == nullptr || !box.visible()) {
        error = "the window shows nothing to capture";
        return false;
    }
    image.width = box.drawableWidth();
    image.height = box.drawableHeight();
    try {
        image.pixels.assign(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4U, 0);
    } catch (const std::bad_alloc&) {
        image = RgbaImage();
        error = "not enough memory for a screenshot of " + std::to_string(box.drawableWidth()) + "x" +
                std::to_string(box.drawableHeight()) + " pixels";
        return false;
    }
    Renderer::Looks looks;
    looks.plain = drawing == Drawing::Plain;
    window_.render(list_, looks, drawing != Drawing::AsShown);
    const bool read = window_.read(image);
    window_.present();
    drawnSignature_ = signature();
    ++framesDrawn_;
    if (!read) {
        error = std::string("cannot read the frame: ") + SDL_GetError();
        return false;
    }
    // The window has no transparency: what is shown is opaque.
    for (std::size_t i = 3; i < image.pixels.size(); i += 4) {
        image.pixels[i] = 255;
    }
    return true;
}

bool DesktopGame::screenshot(const std::filesystem::path& file, std::string& error) {
    RgbaImage image;
    return capture(image, error) && writePng(file, image, error);
}

void DesktopGame::handleEvent(const SDL_Event& event) {
    const Letterbox& box = window_.letterbox();
    switch (event.type) {
    case SDL_QUIT:
        closed_ = true;
        break;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            window_.sizeChanged();
            break;
        case SDL_WINDOWEVENT_RESIZED:
            window_.resized();
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            window_.setMinimised(true);
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SHOWN:
            window_.setMinimised(false);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            window_.exposed();
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // Under the protocol, focus changes come as `focus` commands only,
            // so that a run does not depend on the desktop.
            if (!options_.control) {
                const bool gained = event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
                record(gained ? "focus true" : "focus false");
                front_.notifyFocus(gained);
            }
            break;
        default:
            break;
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT) {
            const Pointer pointer =
                event.button.which == SDL_TOUCH_MOUSEID ? Pointer::mouseCopyOfTouch() : Pointer::mouse();
            const auto point =
                box.windowToCanvas(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
            if (event.type == SDL_MOUSEBUTTONDOWN) {
                pointerDown(pointer, point);
            } else {
                pointerUp(pointer, point);
            }
        }
        break;
    case SDL_FINGERDOWN:
        pointerDown(Pointer::touch(event.tfinger.fingerId), box.normalizedToCanvas(event.tfinger.x, event.tfinger.y));
        break;
    case SDL_FINGERUP:
        pointerUp(Pointer::touch(event.tfinger.fingerId), box.normalizedToCanvas(event.tfinger.x, event.tfinger.y));
        break;
    case SDL_KEYDOWN:
        keyDown(event.key);
        break;
    case SDL_KEYUP:
        keyUp(event.key);
        break;
    case SDL_TEXTINPUT:
        front_.input().type(event.text.text);
        refreshLayout();
        break;
    default:
        break;
    }
}

void DesktopGame::pumpEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        handleEvent(event);
    }
}

void DesktopGame::pointerDown(Pointer pointer, std::optional<Vec2> point) {
    front_.input().pointerDown(pointer, point);
    // The held button's look.
    refreshLayout();
}

void DesktopGame::pointerUp(Pointer pointer, std::optional<Vec2> point) {
    const HitResult hit = front_.input().pointerUp(pointer, point);
    if (hit.pressed != nullptr) {
        lastPressed_ = hit.target->path();
    }
    refreshLayout();
}

void DesktopGame::pressKey(std::string_view name) {
    const ButtonPress press = front_.input().pressKey(name);
    if (press.pressed()) {
        lastPressed_ = press.button->gameObject().path();
    }
    refreshLayout();
}

void DesktopGame::keyDown(const SDL_KeyboardEvent& key) {
    if (key.keysym.sym == SDLK_ESCAPE) {
        const FrontEnd::Escape taken = front_.escapeDown(key.repeat != 0);
        if (taken != FrontEnd::Escape::ToTheGame) {
            // An ad's close is the window's own: a replay in the window
            // presses it again. A replay shows no leaderboard, so that one
            // is left out.
            if (taken == FrontEnd::Escape::ClosedAd) {
                record("keystroke Escape");
            }
            if (taken != FrontEnd::Escape::Held) {
                refreshLayout();
            }
            return;
        }
    }
    const std::string_view name = keyName(key.keysym.sym);
    PlayerInput& input = front_.input();
    if (input.focused() != nullptr) {
        // Editing: the keys edit the field; Return (saves) and Escape
        // (cancels) end the editing, then press what they stand for.
        if (const ButtonPress press = input.editKey(name, key.repeat != 0); press.pressed()) {
            lastPressed_ = press.button->gameObject().path();
        }
        refreshLayout();
        return;
    }
    if (name == "back") {
        // The phone's back key is the runtime's held `escape`. It closes a
        // full-screen ad first; only without one does it reach the game
        // (which quits on it).
        if (key.repeat == 0 && front_.ads().closeTopAd()) {
            record(std::string("keystroke ") + SDL_GetKeyName(key.keysym.sym));
            backKeyTakenByAd_ = true;
            refreshLayout();
            return;
        }
        // Its repeats while still held would be a new press.
        if (!backKeyTakenByAd_) {
            holdKey("escape", true);
        }
        return;
    }
    if (key.repeat != 0) {
        return;
    }
    if (name == "f11") {
        window_.toggleFullscreen();
    } else if (!name.empty()) {
        pressKey(name);
    }
}

void DesktopGame::keyUp(const SDL_KeyboardEvent& key) {
    if (key.keysym.sym == SDLK_ESCAPE && front_.escapeUp()) {
        return;
    }
    if (keyName(key.keysym.sym) == "back") {
        backKeyTakenByAd_ = false;
        holdKey("escape", false);
    }
}

void DesktopGame::showNotice(const std::string& text) {
    notice_.show(text);
    window_.needDraw();
}

void DesktopGame::resizeWindow(int width, int height) {
    window_.resize(width, height);
    pumpEvents();
    window_.resized();
}

Json DesktopGame::execute(const std::string& line) {
    if (session_ == nullptr) {
        return refusal("not under control");
    }
    Json reply = session_->execute(line);
    refreshLayout();
    return reply;
}

void DesktopGame::shutDown() {
    if (shutDown_) {
        return;
    }
    shutDown_ = true;
    if (options_.verbose || options_.measureFrames > 0) {
        // For bench/run.py: a drawn frame's cost is counted over the frames that changed a pixel.
        std::fprintf(stderr, "quibbix: frames drawn: %llu, with pixels: %llu\n",
                     static_cast<unsigned long long>(framesDrawn_), framesWithPixels());
    }
    if (session_ != nullptr) {
        session_->shutDown();
    } else {
        front_.host().shutDown();
    }
}

int DesktopGame::run() {
    return options_.control ? runControl(*this) : runPlay(*this);
}

bool DesktopGame::advance(double seconds) {
    const std::uint64_t frame = front_.runtime().frameCount();
    front_.step(seconds);
    // After the frame: what its input step delivered (an HTTP result) goes
    // before it in the replay, where a headless run needs the answer.
    if (recorder_.isOpen()) {
        recorder_.recordFrame(frame, seconds);
    }
    if (front_.host().quitRequested()) {
        return false;
    }
    notice_.advance(seconds);
    if (desktopAddresses_ != nullptr && desktopAddresses_->collectFinished() > 0) {
        showNotice(std::string(kOpenFailedNotice));
    }
    refreshLayout();
    return true;
}

double DesktopGame::idleSeconds() {
    double idle = std::min(front_.idleSeconds(), notice_.idleSeconds());
    if (desktopAddresses_ != nullptr && desktopAddresses_->waiting()) {
        idle = std::min(idle, kOpenerPoll);
    }
    return idle;
}

double DesktopGame::settleAudio(double otherwise) {
    return sdlAudio_ != nullptr ? sdlAudio_->settle() : otherwise;
}

void DesktopGame::pace(double seconds) {
    if (seconds <= 0.0) {
        return;
    }
    if (pacingSleep_) {
        pacingSleep_(seconds);
    } else {
        SDL_Delay(static_cast<Uint32>(seconds * 1000.0));
    }
}

bool DesktopGame::replay(const std::vector<ReplayStep>& steps, bool paced, std::string& error) {
    return playReplay(*this, steps, paced, error);
}

}  // namespace quibbix
