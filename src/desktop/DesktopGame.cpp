#include "desktop/DesktopGame.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <new>
#include <unordered_map>

#include "desktop/AndroidJavaBridge.h"
#include "desktop/CurlHttpClient.h"
#include "desktop/DesktopAddressOpener.h"
#include "desktop/DesktopJavaBridge.h"
#include "desktop/Icon.h"
#include "desktop/KeyMap.h"
#include "desktop/SdlAudioOutput.h"
#include "desktop/ShownSize.h"
#include "desktop/WindowCommands.h"
#include "engine/HitTest.h"
#include "engine/JsonInput.h"
#include "engine/widgets/Widgets.h"
#include "game/data/GameGlobal.h"
#include "game/data/PlayerRecord.h"
#include "headless/CommandWords.h"
#include "headless/ControlLines.h"
#include "host/RecordedHttpClient.h"
#include "services/headless/HeadlessAddressOpener.h"
#include "services/headless/HeadlessAudioOutput.h"
#include "services/headless/HeadlessGamesService.h"
#include "services/headless/HeadlessHttpClient.h"
#include "services/headless/HeadlessJavaBridge.h"
#include "services/local/HouseAdsSdk.h"
#include "services/local/LocalServiceTypes.h"

namespace quibbix {

namespace {

constexpr double kLongestFrame = 0.1;
// An opener's end is polled for this often while one runs.
constexpr double kOpenerPoll = 0.25;
// Idle, the window still runs a frame this often: a recorded frame is never
// longer than a replay's may be.
constexpr double kLongestSleep = kLongestReplayFrame;
constexpr int kIconSize = 128;

// A sleep is worth it only for a few frames or more; NaN never sleeps.
bool worthSleeping(double idle, double period) {
    return idle - period > 2.0 * period;
}

Json refusal(const std::string& error) {
    return {{"ok", false}, {"error", error}};
}

std::string sdlError(const std::string& what) {
    return what + ": " + SDL_GetError();
}

// Without a display SDL falls back to a driver that draws nowhere, and the
// game would run unseen until killed; only one asked for by name may do so.
// Before SDL starts (driver null): is there a display to try? After: did
// SDL reach it? Only where the display is named by DISPLAY or
// WAYLAND_DISPLAY.
std::string missingDisplay([[maybe_unused]] const char* driver) {
#if defined(__linux__) && !defined(__ANDROID__)
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (asked != nullptr && *asked != '\0') {
        return {};
    }
    std::string named;
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            named += (named.empty() ? "" : " or ") + quotedName(value) + " (" + variable + ")";
        }
    }
    const std::string instead = "; without one, run quibbix --headless --control";
    if (named.empty()) {
        return "the window needs a display (DISPLAY or WAYLAND_DISPLAY is not set)" + instead;
    }
    const std::string_view used = driver != nullptr ? driver : "";
    if (used == "offscreen" || used == "dummy" || used == "evdev") {
        return "the window cannot reach the display " + named + instead;
    }
#endif
    return {};
}

// A portrait window as tall as most of the display, or half the canvas.
void defaultWindowSize(int& width, int& height) {
    width = 540;
    height = 960;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 200) {
        height = std::min(static_cast<int>(usable.h * 0.9), 1920);
        width = height * 9 / 16;
    }
}

void mix(std::uint64_t& h, std::uint64_t value) {
    h ^= value + 0x9e3779b97f4a7c15ULL + (h << 6U) + (h >> 2U);
}

std::uint64_t bits(float value) {
    std::uint32_t out = 0;
    static_assert(sizeof(out) == sizeof(value));
    std::memcpy(&out, &value, sizeof(out));
    return out;
}

GameHost::Options desktopHostOptions(const DesktopGame::Options& options) {
    GameHost::Options host = options.host;
    host.extraTypes = [extra = options.host.extraTypes](TypeRegistry& types) {
        registerLocalServiceTypes(types);
        if (extra) {
            extra(types);
        }
    };
    return host;
}

// The same for the games service: each result becomes the `games` answer
// that a headless run's service gives at the same frame.
class RecordedGamesService final : public GamesService {
public:
    RecordedGamesService(GamesService& inner, std::function<void(const std::string&)> record)
        : inner_(inner), record_(std::move(record)) {}
    void initialize() override { inner_.initialize(); }
    void enableDebugLog(bool enabled) override { inner_.enableDebugLog(enabled); }
    void activate() override { inner_.activate(); }
    void signIn(Outcome done) override {
        inner_.signIn([this, done = std::move(done)](bool signedIn) {
            record_(signedIn ? "games signedin true" : "games signedin false");
            record_(signedIn ? "games signin ok" : "games signin fail");
            if (done) {
                done(signedIn);
            }
        });
    }
    void signOut() override { inner_.signOut(); }
    bool isSignedIn() override { return inner_.isSignedIn(); }
    void reportScore(std::int64_t score, const std::string& leaderboard, Outcome done) override {
        inner_.reportScore(score, leaderboard, [this, done = std::move(done)](bool accepted) {
            record_(accepted ? "games report ok" : "games report fail");
            if (done) {
                done(accepted);
            }
        });
    }
    void showLeaderboard() override { inner_.showLeaderboard(); }
    void deliver() override { inner_.deliver(); }
    bool awaitsDelivery() const override { return inner_.awaitsDelivery(); }

private:
    GamesService& inner_;
    std::function<void(const std::string&)> record_;
};

// One leaderboard file in the data folder, beside the preferences; none (in
// memory) when the preferences are.
std::filesystem::path leaderboardFileFor(const std::filesystem::path& preferences) {
    return preferences.empty() ? std::filesystem::path() : preferences.parent_path() / "leaderboard.json";
}

}  // namespace

DesktopGame::DesktopGame(Options options)
    : options_(std::move(options)), host_(desktopHostOptions(options_)), input_(host_.runtime()) {
    host_.log().setEchoDiagnostics(options_.verbose);
    input_.setTapObserver([this](Vec2 point) {
        if (recorder_.isOpen()) {
            record("tap " + writeDecimal(point.x) + " " + writeDecimal(point.y));
        }
    });
    input_.setEditingObserver([this](bool editing) {
        // Typed text only while an input field has the focus.
        if (editing) {
            SDL_StartTextInput();
        } else {
            SDL_StopTextInput();
        }
        needsDraw_ = true;
    });
    input_.setTextObserver([this](InputField& field) { recordFieldText(field); });
}

DesktopGame::~DesktopGame() {
    shutDown();
    session_.reset();
    // The scene holds audio sources and handles: it goes before the services,
    // and the textures before the renderer.
    host_.tearDown();
    platform_.reset();
    ads_.reset();
    audio_.reset();
    addresses_.reset();
    // Its requests are the HTTP client's.
    leaderboard_.reset();
    http_.reset();
    bridge_.reset();
    recordedGames_.reset();
    answeredGames_.reset();
    games_.reset();
    renderer_.reset();
    fonts_.reset();
    if (sdlRenderer_ != nullptr) {
        SDL_DestroyRenderer(sdlRenderer_);
    }
    if (window_ != nullptr) {
        SDL_DestroyWindow(window_);
    }
    if (sdlStarted_) {
        SDL_Quit();
    }
}

bool DesktopGame::start(std::string& error) {
    // What can fail without a window is tried first, so a bad start never
    // flashes one.
    fonts_ = Fonts::open(options_.fontsFolder, error);
    if (!fonts_) {
        failure_ = Failure::Platform;
        return false;
    }
    const bool opened =
        options_.sceneText.empty() ? host_.open(options_.scene, error) : host_.openText(options_.sceneText, error);
    if (!opened) {
        failure_ = host_.preferencesInUse() ? Failure::PreferencesInUse : Failure::Scene;
        return false;
    }
    // A replay that cannot be written is a bad start, as headless.
    if (!prepare(error)) {
        failure_ = Failure::Scene;
        return false;
    }
    if (!openWindow(error)) {
        failure_ = Failure::Platform;
        return false;
    }
    HeadlessHttpClient* answeredHttp = nullptr;
    HeadlessJavaBridge* recordingBridge = nullptr;
    if (options_.control) {
        audio_ = std::make_unique<HeadlessAudioOutput>(host_.runtime().events(), host_.runtime().timeSource());
        addresses_ = std::make_unique<HeadlessAddressOpener>(host_.runtime().events());
        auto http = std::make_unique<HeadlessHttpClient>(host_.runtime().events());
        answeredHttp = http.get();
        http_ = std::move(http);
        auto recording = std::make_unique<HeadlessJavaBridge>(host_.runtime().events());
        recordingBridge = recording.get();
        bridge_ = std::move(recording);
    } else {
        auto audio = std::make_unique<SdlAudioOutput>(host_.log());
        sdlAudio_ = audio.get();
        audio_ = std::move(audio);
        auto opener = std::make_unique<DesktopAddressOpener>(host_.log());
        desktopAddresses_ = opener.get();
        addresses_ = std::move(opener);
        http_ = std::make_unique<CurlHttpClient>(CurlHttpClient::Limits{}, &host_.log());
        if (!options_.recordFile.empty()) {
            http_ = std::make_unique<RecordedHttpClient>(std::move(http_),
                                                         [this](const std::string& answer) { record(answer); });
        }
#ifdef __ANDROID__
        bridge_ = makeAndroidJavaBridge(host_.log());
#else
        bridge_ =
            std::make_unique<DesktopJavaBridge>(host_.log(), [this](const std::string& text) { showNotice(text); });
#endif
    }
    ads_ = std::make_unique<HouseAdsSdk>(host_.runtime(), *addresses_, options_.config.otherAppStoreUrl);
    // The local games service also under the protocol: its overlay is what a
    // window run shows, and its results come on the frame clock all the same.
    games_ = std::make_unique<LocalGamesService>(host_.runtime(), leaderboardFileFor(options_.host.preferencesFile),
                                                 [this] { return PlayerRecord::playerName(host_.preferences()); });
    if (!options_.config.leaderboardServer.empty()) {
        // Its calls go past any recording: they are not the game's input.
        leaderboard_ = std::make_unique<LeaderboardClient>(*http_, host_.preferences(), host_.log(),
                                                           options_.config.leaderboardServer,
                                                           PlayerRecord::playerName(host_.preferences()));
        leaderboard_->setMode(LeaderboardClient::modeOf(host_.preferences().getString(GameGlobal::GAMETYPE)));
        games_->setOnline(leaderboard_.get(), [this] {
            return LeaderboardClient::modeOf(host_.preferences().getString(GameGlobal::GAMETYPE));
        });
        leaderboard_->signIn();
    }
    GamesService* games = games_.get();
    if (!options_.control && !options_.recordFile.empty()) {
        recordedGames_ =
            std::make_unique<RecordedGamesService>(*games_, [this](const std::string& answer) { record(answer); });
        games = recordedGames_.get();
    }
    if (options_.control && options_.answeredGames) {
        answeredGames_ = std::make_unique<HeadlessGamesService>(host_.runtime().events());
        games = answeredGames_.get();
    }
    platform_.emplace(
        Platform{host_.preferences(), *audio_, *addresses_, options_.config, *http_, *ads_, *bridge_, *games});
    if (options_.control) {
        session_ = std::make_unique<ControlSession>(host_.runtime(), input_, host_.preferences(), options_.fps);
        session_->setHttp(*answeredHttp);
        session_->addFrameInput([this] { ads_->deliver(); });
        session_->setBridge(*recordingBridge);
        session_->addFrameInput([this] { queueServiceResults(); });
        session_->setShutdownHook([this] {
            host_.shutDown();
            return host_.unsavedPreferences().value_or("");
        });
        session_->setGamesService(answeredGames_.get());
        addWindowCommands(*session_, *this);
    }
    host_.begin(*platform_);
    // The window's focus events only tell changes: the game learns the state
    // it starts in. Under the protocol focus comes from `focus` commands.
    const bool focused = options_.control || (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0;
    host_.runtime().notifyFocus(focused);
    if (!focused) {
        // A replay starts with the focus, as the headless game does.
        record("focus false");
    }
    refreshLayout();
    return true;
}

bool DesktopGame::prepare(std::string& error) {
    if (options_.startPreferences) {
        for (const auto& [key, value] : options_.startPreferences->items()) {
            if (value.is_string()) {
                host_.preferences().setString(key, value.get<std::string>());
            } else {
                host_.preferences().setInt(key, value.get<std::int32_t>());
            }
        }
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
    header.preferences = host_.preferences().toJson();
    return recorder_.open(options_.recordFile, header, error);
}

void DesktopGame::record(const std::string& command) {
    if (recorder_.isOpen()) {
        recorder_.record(host_.runtime().frameCount(), command);
    }
}

void DesktopGame::holdKey(const std::string& key, bool held) {
    record("key " + key + (held ? " down" : " up"));
    host_.runtime().setKeyHeld(key, held);
}

void DesktopGame::recordFieldText(InputField& field) {
    if (!recorder_.isOpen()) {
        return;
    }
    const auto fields = host_.runtime().findAll(typeInfoOf<InputField>());
    const auto at = std::find(fields.begin(), fields.end(), &field);
    if (at != fields.end()) {
        record("set InputField[" + std::to_string(at - fields.begin()) + "].text " + Json(field.text()).dump());
    }
}

bool DesktopGame::openWindow(std::string& error) {
    // The software renderer draws into the window's own framebuffer, not
    // through an emulated GL: a third of the CPU, a seventh of the memory.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, options_.accelerated ? "1" : "0");
    // Mouse events stay mouse events; a touch's own mouse copy is skipped below.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (error = missingDisplay(nullptr); !error.empty()) {
        return false;
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = sdlError("cannot start SDL's video");
        return false;
    }
    sdlStarted_ = true;
    if (error = missingDisplay(SDL_GetCurrentVideoDriver()); !error.empty()) {
        return false;
    }
    int width = options_.windowWidth;
    int height = options_.windowHeight;
    if (width <= 0 || height <= 0) {
        defaultWindowSize(width, height);
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options_.fullscreen) {
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    window_ = SDL_CreateWindow("Quibbix", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (window_ == nullptr) {
        error = sdlError("cannot open the window");
        return false;
    }
    const RgbaImage icon = drawIcon(kIconSize, *fonts_);
    if (!icon.pixels.empty()) {
        SDL_Surface* surface =
            SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(icon.pixels.data()), icon.width, icon.height,
                                               32, icon.width * 4, SDL_PIXELFORMAT_RGBA32);
        if (surface != nullptr) {
            SDL_SetWindowIcon(window_, surface);
            SDL_FreeSurface(surface);
        }
    }
    if (options_.accelerated) {
        sdlRenderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (sdlRenderer_ == nullptr) {
            error = sdlError("cannot start the accelerated renderer");
            return false;
        }
        renderer_ = std::make_unique<Renderer>(sdlRenderer_, *fonts_);
    } else if (!makeSoftwareRenderer(error)) {
        return false;
    }
    // Typed text only while an input field has the focus.
    SDL_StopTextInput();
    updateLetterbox();
    return true;
}

bool DesktopGame::makeSoftwareRenderer(std::string& error) {
    // The renderer and its textures hold the old surface, which SDL frees
    // when it hands out the next one: they go first.
    renderer_.reset();
    if (sdlRenderer_ != nullptr) {
        SDL_DestroyRenderer(sdlRenderer_);
        sdlRenderer_ = nullptr;
    }
    surface_ = SDL_GetWindowSurface(window_);
    if (surface_ == nullptr) {
        error = sdlError("cannot get the window's surface");
        return false;
    }
    sdlRenderer_ = SDL_CreateSoftwareRenderer(surface_);
    if (sdlRenderer_ == nullptr) {
        surface_ = nullptr;
        error = sdlError("cannot start the renderer");
        return false;
    }
    renderer_ = std::make_unique<Renderer>(sdlRenderer_, *fonts_, [surface = surface_] { return surface; });
    return true;
}

void DesktopGame::sizeChanged() {
    if (!options_.accelerated) {
        std::string error;
        if (!makeSoftwareRenderer(error)) {
            // Nothing is drawn until a size SDL can make a surface for.
            host_.log().error(error);
        }
    }
    updateLetterbox();
}

void DesktopGame::present() {
    if (surface_ == nullptr) {
        SDL_RenderPresent(sdlRenderer_);
        return;
    }
    if (renderer_->drewAll()) {
        SDL_UpdateWindowSurface(window_);
        return;
    }
    // Only what changed goes to the screen; the rest of the window keeps
    // the pixels it was last given. The renderer draws from the surface's
    // top left corner (`shown_`).
    const auto rects = renderer_->drawnRects();
    if (!rects.empty()) {
        SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
    }
}

void DesktopGame::updateLetterbox() {
    needsDraw_ = true;
    // A new size, full screen, a restore: the window is given all of it.
    if (renderer_ != nullptr) {
        renderer_->redrawAll();
    }
    int w = 0;
    int h = 0;
    int dw = 0;
    int dh = 0;
    SDL_GetWindowSize(window_, &w, &h);
    if (sdlRenderer_ == nullptr || SDL_GetRendererOutputSize(sdlRenderer_, &dw, &dh) != 0) {
        box_ = Letterbox();
        return;
    }
    // Where the window is smaller on the screen than SDL takes it to be, the
    // frame fills the part that shows: the top of a surface, the bottom of
    // an OpenGL drawable, whose rows count from there.
    const int outputHeight = dh;
    const auto shown = options_.shownSize ? options_.shownSize(window_) : shownWindowSize(window_);
    if (shown && w > 0 && h > 0 && (shown->x < w || shown->y < h)) {
        const int sw = std::min(shown->x, w);
        const int sh = std::min(shown->y, h);
        dw = static_cast<int>(static_cast<long long>(dw) * sw / w);
        dh = static_cast<int>(static_cast<long long>(dh) * sh / h);
        w = sw;
        h = sh;
    }
    shown_ = SDL_Rect{0, surface_ != nullptr ? 0 : outputHeight - dh, dw, dh};
    box_ = minimised_ ? Letterbox() : Letterbox(w, h, dw, dh);
}

void DesktopGame::refreshLayout() {
    list_ = host_.runtime().drawList();
    input_.mark(list_);
    addNotice();
}

void DesktopGame::addNotice() {
    if (notice_.empty()) {
        return;
    }
    // Over everything, low on the canvas, away from the answers.
    const float alpha = static_cast<float>(std::min(1.0, noticeLeft_ / kNoticeFadeSeconds));
    DrawCommand panel;
    panel.kind = DrawKind::Image;
    panel.rect = CanvasRect{140.0F, 1750.0F, 800.0F, 120.0F};
    panel.color = Color{0.141F, 0.2F, 0.353F, 0.95F * alpha};
    panel.cornerRadius = 30.0F;
    list_.commands.push_back(panel);
    DrawCommand text;
    text.kind = DrawKind::Text;
    text.rect = panel.rect;
    text.color = Color{1.0F, 1.0F, 1.0F, alpha};
    text.text = notice_;
    text.fontSize = 48.0F;
    list_.commands.push_back(text);
}

std::uint64_t DesktopGame::signature() const {
    std::uint64_t h = 1469598103934665603ULL;
    mix(h, static_cast<std::uint64_t>(box_.drawableWidth()) << 32U | static_cast<std::uint32_t>(box_.drawableHeight()));
    mix(h, bits(box_.scale()));
    // The caret's blink is a change only while a field shows it.
    const bool caretOn = options_.control || input_.caretOn();
    mix(h, input_.focused() != nullptr && caretOn ? 1U : 0U);
    for (const DrawCommand& c : list_.commands) {
        mix(h, static_cast<std::uint64_t>(c.kind) | static_cast<std::uint64_t>(c.alignment) << 8U |
                   static_cast<std::uint64_t>(c.direction) << 16U | static_cast<std::uint64_t>(c.bold) << 24U |
                   static_cast<std::uint64_t>(c.focused) << 25U | static_cast<std::uint64_t>(c.disabled) << 26U |
                   static_cast<std::uint64_t>(c.pressed) << 27U);
        for (const float f : {c.rect.x, c.rect.y, c.rect.w, c.rect.h, c.color.r, c.color.g, c.color.b, c.color.a,
                              c.cornerRadius, c.fontSize, c.fillAmount, c.value01, c.trackColor.a}) {
            mix(h, bits(f));
        }
        if (!c.text.empty()) {
            mix(h, std::hash<std::string_view>{}(c.text));
        }
    }
    return h;
}

unsigned long long DesktopGame::framesWithPixels() const {
    return renderer_ != nullptr ? static_cast<unsigned long long>(renderer_->framesWithPixels()) : 0ULL;
}

bool DesktopGame::redraw(bool force) {
    if (renderer_ == nullptr) {
        return false;
    }
    const std::uint64_t now = signature();
    if (!force && !needsDraw_ && now == drawnSignature_) {
        return false;
    }
    if (minimised_ || !box_.visible()) {
        // Nothing to see; draw in full once the window is back.
        needsDraw_ = true;
        return false;
    }
    Renderer::Looks looks;
    looks.caretOn = options_.control || input_.caretOn();
    SDL_RenderSetViewport(sdlRenderer_, &shown_);
    renderer_->draw(list_, box_, looks);
    present();
    drawnSignature_ = now;
    needsDraw_ = false;
    ++framesDrawn_;
    return true;
}

bool DesktopGame::capture(RgbaImage& image, std::string& error, Drawing drawing) {
    refreshLayout();
    if (renderer_ == nullptr || !box_.visible()) {
        error = "the window shows nothing to capture";
        return false;
    }
    image.width = box_.drawableWidth();
    image.height = box_.drawableHeight();
    try {
        image.pixels.assign(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4U, 0);
    } catch (const std::bad_alloc&) {
        image = RgbaImage();
        error = "not enough memory for a screenshot of " + std::to_string(box_.drawableWidth()) + "x" +
                std::to_string(box_.drawableHeight()) + " pixels";
        return false;
    }
    Renderer::Looks looks;
    looks.plain = drawing == Drawing::Plain;
    if (drawing != Drawing::AsShown) {
        renderer_->redrawAll();
    }
    SDL_RenderSetViewport(sdlRenderer_, &shown_);
    renderer_->draw(list_, box_, looks);
    const bool read =
        SDL_RenderReadPixels(sdlRenderer_, &shown_, SDL_PIXELFORMAT_RGBA32, image.pixels.data(), image.width * 4) == 0;
    present();
    drawnSignature_ = signature();
    needsDraw_ = false;
    ++framesDrawn_;
    if (!read) {
        error = sdlError("cannot read the frame");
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
    switch (event.type) {
    case SDL_QUIT:
        closed_ = true;
        break;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            sizeChanged();
            break;
        case SDL_WINDOWEVENT_RESIZED:
            updateLetterbox();
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            minimised_ = true;
            updateLetterbox();
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SHOWN:
            minimised_ = false;
            updateLetterbox();
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            // What the window showed may be gone: all of it again.
            needsDraw_ = true;
            if (renderer_ != nullptr) {
                renderer_->redrawAll();
            }
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // Under the protocol, focus changes come as `focus` commands only,
            // so that a run does not depend on the desktop.
            if (!options_.control) {
                const bool gained = event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
                record(gained ? "focus true" : "focus false");
                host_.runtime().notifyFocus(gained);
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
                box_.windowToCanvas(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
            if (event.type == SDL_MOUSEBUTTONDOWN) {
                pointerDown(pointer, point);
            } else {
                pointerUp(pointer, point);
            }
        }
        break;
    case SDL_FINGERDOWN:
        pointerDown(Pointer::touch(event.tfinger.fingerId), box_.normalizedToCanvas(event.tfinger.x, event.tfinger.y));
        break;
    case SDL_FINGERUP:
        pointerUp(Pointer::touch(event.tfinger.fingerId), box_.normalizedToCanvas(event.tfinger.x, event.tfinger.y));
        break;
    case SDL_KEYDOWN:
        keyDown(event.key);
        break;
    case SDL_KEYUP:
        keyUp(event.key);
        break;
    case SDL_TEXTINPUT:
        input_.type(event.text.text);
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
    input_.pointerDown(pointer, point);
    // The held button's look.
    refreshLayout();
}

void DesktopGame::pointerUp(Pointer pointer, std::optional<Vec2> point) {
    const HitResult hit = input_.pointerUp(pointer, point);
    if (hit.pressed != nullptr) {
        lastPressed_ = hit.target->path();
    }
    refreshLayout();
}

void DesktopGame::pressKey(std::string_view name) {
    const ButtonPress press = input_.pressKey(name);
    if (press.pressed()) {
        lastPressed_ = press.button->gameObject().path();
    }
    refreshLayout();
}

void DesktopGame::keyDown(const SDL_KeyboardEvent& key) {
    // Escape closes an overlay and goes no further, also while it is held
    // on: it never quits from one.
    if (key.keysym.sym == SDLK_ESCAPE) {
        if (escapeClosedOverlay_) {
            return;
        }
        const bool closedBoard = games_ != nullptr && games_->closeOverlay();
        if (closedBoard || (key.repeat == 0 && ads_->closeTopAd())) {
            // An ad's is the window's own: a replay in the window presses it
            // again. A replay shows no leaderboard, so that one is left out.
            if (!closedBoard) {
                record("keystroke Escape");
            }
            escapeClosedOverlay_ = true;
            refreshLayout();
            return;
        }
    }
    const std::string_view name = keyName(key.keysym.sym);
    if (input_.focused() != nullptr) {
        // Editing: the keys edit the field; Return (saves) and Escape
        // (cancels) end the editing, then press what they stand for.
        if (const ButtonPress press = input_.editKey(name, key.repeat != 0); press.pressed()) {
            lastPressed_ = press.button->gameObject().path();
        }
        refreshLayout();
        return;
    }
    if (name == "back") {
        // The phone's back key is the runtime's held `escape`. It closes a
        // full-screen ad first; only without one does it reach the game
        // (which quits on it).
        if (key.repeat == 0 && ads_->closeTopAd()) {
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
        toggleFullscreen();
    } else if (!name.empty()) {
        pressKey(name);
    }
}

void DesktopGame::keyUp(const SDL_KeyboardEvent& key) {
    if (key.keysym.sym == SDLK_ESCAPE && escapeClosedOverlay_) {
        escapeClosedOverlay_ = false;
        return;
    }
    if (keyName(key.keysym.sym) == "back") {
        backKeyTakenByAd_ = false;
        holdKey("escape", false);
    }
}

void DesktopGame::showNotice(const std::string& text) {
    notice_ = text;
    noticeLeft_ = kNoticeSeconds;
    needsDraw_ = true;
}

void DesktopGame::toggleFullscreen() {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    updateLetterbox();
}

void DesktopGame::resizeWindow(int width, int height) {
    SDL_SetWindowSize(window_, width, height);
    pumpEvents();
    updateLetterbox();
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
        host_.shutDown();
    }
}

int DesktopGame::run() {
    return options_.control ? runControl() : runPlay();
}

void DesktopGame::queueServiceResults() {
    if (games_ != nullptr && games_->awaitsDelivery()) {
        host_.runtime().queueInput([this] { games_->deliver(); });
    }
    if (answeredGames_ != nullptr && answeredGames_->awaitsDelivery()) {
        host_.runtime().queueInput([this] { answeredGames_->deliver(); });
    }
}

bool DesktopGame::advance(double seconds) {
    input_.advance(seconds);
    // Only while a request is out, so that an idle frame queues nothing.
    if (http_->busy()) {
        host_.runtime().queueInput([this] { http_->deliver(); });
    }
    // Between frames, after this pass's events: the input step.
    ads_->deliver();
    queueServiceResults();
    const std::uint64_t frame = host_.runtime().frameCount();
    if (leaderboard_ != nullptr) {
        leaderboard_->update(host_.runtime().time());
    }
    host_.frame(seconds);
    // After the frame: what its input step delivered (an HTTP result) goes
    // before it in the replay, where a headless run needs the answer.
    if (recorder_.isOpen()) {
        recorder_.recordFrame(frame, seconds);
    }
    if (host_.quitRequested()) {
        return false;
    }
    noticeLeft_ = std::max(0.0, noticeLeft_ - seconds);
    if (noticeLeft_ <= 0.0) {
        notice_.clear();
    }
    if (desktopAddresses_ != nullptr && desktopAddresses_->collectFinished() > 0) {
        showNotice(std::string(kOpenFailedNotice));
    }
    refreshLayout();
    return true;
}

double DesktopGame::idleSeconds() {
    if (http_->busy() || (answeredGames_ != nullptr && answeredGames_->awaitsDelivery())) {
        return 0.0;
    }
    double idle = std::min({host_.idleSeconds(), ads_->idleSeconds(), games_->idleSeconds()});
    if (!notice_.empty()) {
        idle = std::min(idle, std::max(0.0, noticeLeft_ - kNoticeFadeSeconds));
    }
    if (!options_.control) {
        idle = std::min(idle, input_.caretIdleSeconds());
    }
    if (desktopAddresses_ != nullptr && desktopAddresses_->waiting()) {
        idle = std::min(idle, kOpenerPoll);
    }
    return idle;
}

bool DesktopGame::sleepWhileIdle(double idle, double period, double& last, const std::function<double()>& now) {
    const double span = idle - period;
    double audioLeft = sdlAudio_ != nullptr ? sdlAudio_->settle() : kLongestSleep;
    if (!worthSleeping(idle, period)) {
        return true;
    }
    // Woken on time, the frame that ends the wait follows at once, with a
    // frame's length as if the window had woken a frame early: one wake-up
    // for the sleep and the frame that draws its end.
    const double wakeAt = last + (span <= kLongestSleep ? span + period : kLongestSleep);
    while (true) {
        const double left = wakeAt - now();
        if (left <= 0.0) {
            break;
        }
        // The sound device is paused as soon as it falls silent.
        const double wait = std::min(left, audioLeft);
        // Left in the queue for the frame to handle.
        if (SDL_WaitEventTimeout(nullptr, static_cast<int>(std::ceil(wait * 1000.0))) == 1) {
            break;
        }
        audioLeft = sdlAudio_ != nullptr ? sdlAudio_->settle() : left;
    }
    const double slept = std::min({now(), wakeAt, last + span}) - last;
    if (slept <= 0.0) {
        return true;
    }
    last += slept;
    return advance(slept);
}

bool DesktopGame::replay(const std::vector<ReplayStep>& steps, bool paced, std::string& error) {
    if (session_ == nullptr) {
        error = "a replay plays in the window under control only";
        return false;
    }
    redraw(true);
    // Paced, the recorded time not slept yet: the frames in which nothing can
    // change are slept through with the one that may, and played at once.
    double owed = 0.0;
    auto sleepOwed = [this, &owed] {
        if (owed > 0.0) {
            if (pacingSleep_) {
                pacingSleep_(owed);
            } else {
                SDL_Delay(static_cast<Uint32>(owed * 1000.0));
            }
        }
        owed = 0.0;
    };
    auto leftTheRecording = [&](std::size_t step) {
        const auto frame = host_.runtime().frameCount();
        if (frame == steps[step].frame) {
            return false;
        }
        error = replayLeftItsRecording(steps, step, frame);
        return true;
    };
    for (std::size_t i = 0; i < steps.size() && !finished(); ++i) {
        if (!steps[i].seconds) {
            if (leftTheRecording(i)) {
                return false;
            }
            sleepOwed();
            execute(steps[i].command);
            continue;
        }
        std::size_t last = i;
        if (paced) {
            // Margin over the runtime's tolerance on a routine's wait.
            const double quiet = idleSeconds() - 1e-5;
            double span = *steps[i].seconds;
            while (span < quiet && last + 1 < steps.size() && steps[last + 1].seconds) {
                owed += *steps[last].seconds;
                span += *steps[++last].seconds;
            }
        }
        for (std::size_t k = i; k <= last && !finished(); ++k) {
            if (leftTheRecording(k)) {
                return false;
            }
            session_->advance(*steps[k].seconds);
        }
        sleepOwed();
        i = last;
        refreshLayout();
        redraw(false);
        // Only closing and the window's own changes: a click now is not in
        // the recording.
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            if (event.type == SDL_QUIT || event.type == SDL_WINDOWEVENT) {
                handleEvent(event);
            }
        }
        if (closed_) {
            break;
        }
        if (paced) {
            owed = *steps[last].seconds;
        }
    }
    return true;
}

int DesktopGame::runPlay() {
    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    auto now = [frequency] { return static_cast<double>(SDL_GetPerformanceCounter()) / frequency; };
    SDL_DisplayMode mode;
    const int refresh =
        SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate >= 30 ? mode.refresh_rate : 60;
    const double period = 1.0 / refresh;
    double last = now();
    double deadline = last + period;
    redraw(true);
    const bool report = options_.verbose || options_.measureFrames > 0;
    if (report) {
        std::fprintf(stderr, "quibbix: first frame drawn\n");
    }
    std::string shownScene = host_.runtime().activeSceneName();
    double idle = idleSeconds();
    while (!closed_) {
        // Measurement runs draw every frame, as when something moves.
        if (options_.measureFrames == 0) {
            const double before = last;
            if (!sleepWhileIdle(idle, period, last, now)) {
                break;
            }
            if (last != before) {
                deadline = now() + period;
            }
        }
        pumpEvents();
        if (closed_) {
            break;
        }
        const double start = now();
        const double frameTime = std::clamp(start - last, 0.0, kLongestFrame);
        last = start;
        if (!advance(frameTime)) {
            break;
        }
        redraw(options_.measureFrames > 0);
        if (report && host_.runtime().activeSceneName() != shownScene) {
            // Tells a measurement when the splash has made way for the game.
            shownScene = host_.runtime().activeSceneName();
            std::fprintf(stderr, "quibbix: scene %s, frames drawn: %llu, with pixels: %llu\n", shownScene.c_str(),
                         static_cast<unsigned long long>(framesDrawn_), framesWithPixels());
        }
        if (options_.measureFrames > 0 && framesDrawn_ >= options_.measureFrames) {
            break;
        }
        // Paced by the clock, not by spinning: sleep to the next frame's time,
        // unless the next pass sleeps through an idle spell from this frame on.
        const double wait = deadline - now();
        idle = options_.measureFrames == 0 ? idleSeconds() : 0.0;
        if (wait > 0.0 && !worthSleeping(idle, period)) {
            SDL_Delay(static_cast<Uint32>(wait * 1000.0));
            deadline += period;
        } else {
            deadline = now() + period;
        }
    }
    shutDown();
    // The reason is on stderr already, logged when the write failed.
    return host_.unsavedPreferences() || !recorder_.failure().empty() ? 1 : 0;
}

int DesktopGame::runControl() {
    redraw(true);
    ControlLines pending;
    bool inputOpen = true;
    char buffer[4096];
    while (inputOpen && !finished()) {
        pumpEvents();
        redraw(false);
        pollfd in{STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&in, 1, 16);
        if (ready <= 0) {
            continue;
        }
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            inputOpen = false;
        } else {
            pending.add(std::string_view(buffer, static_cast<std::size_t>(got)));
        }
        for (auto line = pending.next(); line && !finished(); line = pending.next()) {
            // What the window was sent before this line was written (a key a
            // script pressed, then asked for `wait`) is played before it:
            // lines read in one go would otherwise all run before the
            // window's queue is read again, and the key land after the wait
            // meant to show it, or after the quit.
            pumpEvents();
            if (finished()) {
                break;
            }
            std::cout << execute(*line).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n'
                      << std::flush;
            redraw(false);
        }
        if (auto last = inputOpen ? std::nullopt : pending.rest(); last && !finished()) {
            std::cout << execute(*last).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n'
                      << std::flush;
        }
    }
    shutDown();
    // The reason is on stderr already, logged when the write failed.
    return host_.unsavedPreferences() ? 1 : 0;
}

}  // namespace quibbix
