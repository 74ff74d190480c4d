#include "web/WebGame.h"

#include <algorithm>
#include <cmath>

#include "services/ForwardingGamesService.h"
#include "services/headless/HeadlessAddressOpener.h"
#include "services/headless/HeadlessHttpClient.h"
#include "services/headless/HeadlessJavaBridge.h"
#include "web/FetchHttpClient.h"
#include "web/WebAddressOpener.h"
#include "web/WebAudioOutput.h"
#include "web/WebPreferenceStore.h"

namespace quibbix {

namespace {

FrontEnd::Options frontEndOptions(const WebGame::Options& options) {
    FrontEnd::Options front;
    front.host = options.host;
    // The page keeps the preferences itself, in localStorage, written as the
    // preference file would be.
    front.host.preferencesFile.clear();
    front.host.preferenceStore = [key = options.preferencesKey](Log& log) {
        return std::make_unique<WebPreferenceStore>(key, log);
    };
    front.config = options.config;
    front.localServices = true;
    front.controlled = options.manual;
    return front;
}

// The local games service with its leaderboard's file kept in localStorage.
// Only a score report writes the file (the read before it may move a bad
// file aside), or a delivery that writes a report kept for a later try, so
// the mirror looks at the file only after one.
class MirroredGamesService final : public ForwardingGamesService {
public:
    MirroredGamesService(std::unique_ptr<GamesService> games, std::unique_ptr<StorageMirror> mirror)
        : ForwardingGamesService(std::move(games)), mirror_(std::move(mirror)) {}

    void reportScore(std::int64_t score, const std::string& leaderboard, Outcome done) override {
        ForwardingGamesService::reportScore(score, leaderboard, std::move(done));
        mirror_->markWritten();
    }
    void deliver() override {
        ForwardingGamesService::deliver();
        mirror_->markWritten();
    }

private:
    std::unique_ptr<StorageMirror> mirror_;
};

}  // namespace

WebGame::WebGame(Options options) : options_(std::move(options)), front_(frontEndOptions(options_)) {
    // Only the test interface reads events; in play they would be dropped.
    front_.runtime().events().setEnabled(options_.manual);
    front_.log().setEchoDiagnostics(options_.manual);
}

WebGame::~WebGame() {
    finish();
}

bool WebGame::start(std::string& error) {
    if (!front_.open(options_.scene, error)) {
        return false;
    }
    front_.host().setAfterFrame([this] {
        leaderboardMirror_->sync();
        layoutStale_ = true;
    });
    front_.begin(services());
    if (options_.manual) {
        session_ = std::make_unique<ControlSession>(front_, kManualFps);
    }
    // The page starts focused; a hidden tab tells otherwise.
    front_.runtime().notifyFocus(true);
    started_ = true;
    return true;
}

FrontEnd::Services WebGame::services() {
    Runtime& runtime = front_.runtime();
    FrontEnd::Services services;
    services.audio = std::make_unique<WebAudioOutput>(runtime.events(), runtime.timeSource());
    if (options_.manual) {
        services.addresses = std::make_unique<HeadlessAddressOpener>(runtime.events());
        services.http = std::make_unique<HeadlessHttpClient>(runtime.events());
    } else {
        services.addresses = std::make_unique<WebAddressOpener>(front_.log());
        auto fetch = std::make_unique<FetchHttpClient>();
        fetch_ = fetch.get();
        services.http = std::move(fetch);
    }
    services.bridge = std::make_unique<HeadlessJavaBridge>(runtime.events());
    services.ads = front_.houseAds(*services.addresses);
    auto mirror = std::make_unique<StorageMirror>(options_.leaderboardFile, options_.leaderboardKey, front_.log());
    leaderboardMirror_ = mirror.get();
    leaderboardMirror_->restore();
    // With a leaderboard server, the page's own as a rule (one origin): its
    // token and unsent games live with the preferences, in localStorage.
    auto games = front_.localGames(options_.leaderboardFile, *services.http);
    leaderboardMirror_->sync();
    services.games = std::make_unique<MirroredGamesService>(std::move(games), std::move(mirror));
    return services;
}

void WebGame::runFrame(double seconds) {
    front_.step(seconds);
    if (front_.host().quitRequested()) {
        finish();
    }
}

void WebGame::runSleep(double seconds) {
    // The sleep goes by in one frame that stops a frame short of the wait's
    // end, and the frame that reaches it is a frame long, as in the window:
    // a step scaled by the frame's length (the timer bar's) moves as far as
    // when no frame is slept through.
    const double last = std::min(seconds, kFrameSeconds);
    if (seconds > last) {
        runFrame(seconds - last);
    }
    runFrame(last);
}

bool WebGame::frame(double now) {
    if (!started_ || ended_ || options_.manual) {
        return !ended_;
    }
    const double raw = lastNow_ ? std::max(0.0, now - *lastNow_) : 0.0;
    // Woken at a timed wait's end: the frames reach it, however long the
    // sleep was. Otherwise a long gap (a hidden tab) is one short frame.
    const bool woken = sleeping_ && std::isfinite(untilDue_);
    lastNow_ = now;
    sleeping_ = false;
    if (woken) {
        runSleep(std::min(raw, std::max(kLongestFrame, untilDue_)));
    } else {
        runFrame(std::min(raw, kLongestFrame));
    }
    return !ended_;
}

void WebGame::catchUp(double now) {
    if (options_.manual || !sleeping_) {
        return;
    }
    if (lastNow_ && std::isfinite(untilDue_)) {
        const double slept = std::clamp(now - *lastNow_, 0.0, untilDue_);
        if (slept >= untilDue_) {
            runSleep(slept);
        } else if (slept > 0.0) {
            runFrame(slept);
        }
    }
    lastNow_ = now;
    sleeping_ = false;
}

double WebGame::nextFrameIn() {
    if (!started_ || ended_ || options_.manual) {
        return std::numeric_limits<double>::infinity();
    }
    untilDue_ = front_.idleSeconds();
    // Anything due within a frame is run by the next animation frame.
    if (untilDue_ <= 1.0 / 60.0) {
        sleeping_ = false;
        return 0.0;
    }
    sleeping_ = true;
    return untilDue_;
}

Json WebGame::command(const std::string& line) {
    if (session_ == nullptr) {
        return Json{{"ok", false}, {"error", "the page is not in manual mode (?manual)"}};
    }
    Json reply = session_->execute(line);
    layoutStale_ = true;
    if (session_->finished()) {
        finish();
    }
    return reply;
}

bool WebGame::editing() const {
    return front_.input().focused() != nullptr;
}

void WebGame::pointerDown(int pointer, std::optional<Vec2> point, double now) {
    if (!started_ || ended_) {
        return;
    }
    catchUp(now);
    // A browser's pointer events never copy a touch as a mouse's.
    front_.input().pointerDown(Pointer::touch(pointer), point);
    layoutStale_ = true;
}

void WebGame::pointerUp(int pointer, std::optional<Vec2> point, double now) {
    if (!started_ || ended_) {
        return;
    }
    catchUp(now);
    front_.input().pointerUp(Pointer::touch(pointer), point);
    layoutStale_ = true;
    if (front_.host().quitRequested()) {
        // Asked between frames: it takes effect at the end of the next one.
        sleeping_ = false;
    }
}

void WebGame::pointerCancel(int pointer) {
    if (!started_ || ended_) {
        return;
    }
    // An up off every button: nothing is tapped and the press ends.
    front_.input().pointerUp(Pointer::touch(pointer), std::nullopt);
    layoutStale_ = true;
}

void WebGame::keyDown(std::string_view name, bool repeat, double now) {
    if (!started_ || ended_) {
        return;
    }
    catchUp(now);
    layoutStale_ = true;
    if (name == "escape" && front_.escapeDown(repeat) != FrontEnd::Escape::ToTheGame) {
        return;
    }
    PlayerInput& input = front_.input();
    if (input.focused() != nullptr) {
        input.editKey(name, repeat);
    } else if (!repeat && !name.empty()) {
        input.pressKey(name);
    }
    if (front_.host().quitRequested()) {
        sleeping_ = false;
    }
}

void WebGame::keyUp(std::string_view name) {
    if (name == "escape") {
        front_.escapeUp();
    }
}

void WebGame::type(std::string_view utf8, double now) {
    if (!started_ || ended_ || front_.input().focused() == nullptr) {
        return;
    }
    catchUp(now);
    front_.input().type(utf8);
    layoutStale_ = true;
}

void WebGame::focus(bool focused, double now) {
    if (!started_ || ended_) {
        return;
    }
    catchUp(now);
    front_.notifyFocus(focused);
}

void WebGame::httpFinished(std::uint32_t id, int status, const std::string& error, const std::string& body) {
    if (fetch_ != nullptr) {
        fetch_->finished(id, status, error, body);
    }
}

void WebGame::refreshLayout() {
    if (!layoutStale_) {
        return;
    }
    layoutStale_ = false;
    list_ = front_.runtime().drawList();
    front_.input().mark(list_);
}

const DrawList& WebGame::drawList() {
    refreshLayout();
    return list_;
}

const DrawListExport& WebGame::drawn() {
    refreshLayout();
    export_.encode(list_, front_.caretShown());
    return export_;
}

Json WebGame::drawListJson() {
    refreshLayout();
    return DrawListExport::toJson(list_);
}

void WebGame::finish() {
    if (ended_ || !started_) {
        return;
    }
    ended_ = true;
    front_.host().shutDown();
    unsaved_ = front_.host().unsavedPreferences().value_or("");
    leaderboardMirror_->sync();
}

}  // namespace quibbix
