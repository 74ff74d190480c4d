#include "web/WebGame.h"

#include <algorithm>
#include <cmath>

#include "engine/widgets/Widgets.h"
#include "game/data/GameGlobal.h"
#include "game/data/PlayerRecord.h"
#include "services/headless/HeadlessAddressOpener.h"
#include "services/headless/HeadlessHttpClient.h"
#include "services/headless/HeadlessJavaBridge.h"
#include "services/local/HouseAdsSdk.h"
#include "services/local/LocalGamesService.h"
#include "services/online/LeaderboardClient.h"
#include "services/local/LocalServiceTypes.h"
#include "web/FetchHttpClient.h"
#include "web/StorageMirror.h"
#include "web/WebAddressOpener.h"
#include "web/WebAudioOutput.h"
#include "web/WebPreferenceStore.h"

namespace quibbix {

namespace {

GameHost::Options webHostOptions(const WebGame::Options& options) {
    GameHost::Options host = options.host;
    // The page keeps the preferences itself, in localStorage.
    host.preferencesFile.clear();
    host.extraTypes = [extra = options.host.extraTypes](TypeRegistry& types) {
        registerLocalServiceTypes(types);
        if (extra) {
            extra(types);
        }
    };
    return host;
}

// Only a score report writes the leaderboard's file (the read before it may
// move a bad file aside), or a delivery that writes a report kept for a later
// try, so the mirror looks at the file only after one.
class MirroredGamesService final : public GamesService {
public:
    MirroredGamesService(GamesService& games, StorageMirror& mirror) : games_(games), mirror_(mirror) {}

    void initialize() override { games_.initialize(); }
    void enableDebugLog(bool enabled) override { games_.enableDebugLog(enabled); }
    void activate() override { games_.activate(); }
    void signIn(Outcome done) override { games_.signIn(std::move(done)); }
    void signOut() override { games_.signOut(); }
    bool isSignedIn() override { return games_.isSignedIn(); }
    void reportScore(std::int64_t score, const std::string& leaderboard, Outcome done) override {
        games_.reportScore(score, leaderboard, std::move(done));
        mirror_.markWritten();
    }
    void showLeaderboard() override { games_.showLeaderboard(); }
    // A report kept for a later try is written in a delivery.
    void deliver() override {
        games_.deliver();
        mirror_.markWritten();
    }
    bool awaitsDelivery() const override { return games_.awaitsDelivery(); }

private:
    GamesService& games_;
    StorageMirror& mirror_;
};

}  // namespace

WebGame::WebGame(Options options) : options_(std::move(options)), host_(webHostOptions(options_)) {
    // Only the test interface reads events; in play they would be dropped.
    host_.runtime().events().setEnabled(options_.manual);
    host_.log().setEchoDiagnostics(options_.manual);
}

WebGame::~WebGame() {
    finish();
    session_.reset();
    // The scene holds audio sources and requests: it goes before the services.
    host_.tearDown();
    platform_.reset();
    ads_.reset();
    mirroredGames_.reset();
    games_.reset();
    leaderboard_.reset();
    audio_.reset();
    addresses_.reset();
    http_.reset();
    bridge_.reset();
}

bool WebGame::start(std::string& error) {
    if (!host_.open(options_.scene, error)) {
        return false;
    }
    preferences_ = std::make_unique<WebPreferenceStore>(options_.preferencesKey, host_.log());
    Runtime& runtime = host_.runtime();
    audio_ = std::make_unique<WebAudioOutput>(runtime.events(), runtime.timeSource());
    if (options_.manual) {
        addresses_ = std::make_unique<HeadlessAddressOpener>(runtime.events());
        auto http = std::make_unique<HeadlessHttpClient>(runtime.events());
        answeredHttp_ = http.get();
        http_ = std::move(http);
    } else {
        addresses_ = std::make_unique<WebAddressOpener>(host_.log());
        auto http = std::make_unique<FetchHttpClient>();
        fetch_ = http.get();
        http_ = std::move(http);
    }
    auto bridge = std::make_unique<HeadlessJavaBridge>(runtime.events());
    recordingBridge_ = bridge.get();
    bridge_ = std::move(bridge);
    ads_ = std::make_unique<HouseAdsSdk>(runtime, *addresses_, options_.config.otherAppStoreUrl);
    leaderboardMirror_ = std::make_unique<StorageMirror>(options_.leaderboardFile, options_.leaderboardKey, host_.log());
    leaderboardMirror_->restore();
    games_ = std::make_unique<LocalGamesService>(runtime, options_.leaderboardFile,
                                                 [this] { return PlayerRecord::playerName(*preferences_); });
    leaderboardMirror_->sync();
    if (!options_.config.leaderboardServer.empty()) {
        // The page's own server, as a rule: one origin. Its token and unsent
        // games live with the preferences, in localStorage.
        leaderboard_ = std::make_unique<LeaderboardClient>(*http_, *preferences_, host_.log(),
                                                           options_.config.leaderboardServer,
                                                           PlayerRecord::playerName(*preferences_));
        leaderboard_->setMode(LeaderboardClient::modeOf(preferences_->getString(GameGlobal::GAMETYPE)));
        games_->setOnline(leaderboard_.get(), [this] {
            return LeaderboardClient::modeOf(preferences_->getString(GameGlobal::GAMETYPE));
        });
        leaderboard_->signIn();
    }
    mirroredGames_ = std::make_unique<MirroredGamesService>(*games_, *leaderboardMirror_);
    platform_.emplace(
        Platform{*preferences_, *audio_, *addresses_, options_.config, *http_, *ads_, *bridge_, *mirroredGames_});
    if (options_.manual) {
        session_ = std::make_unique<ControlSession>(runtime, input_, *preferences_, kManualFps);
        session_->setHttp(*answeredHttp_);
        session_->setBridge(*recordingBridge_);
        session_->addFrameInput([this] { ads_->deliver(); });
        session_->addFrameInput([this] { queueServiceResults(); });
        session_->setShutdownHook([this] {
            finish();
            return unsaved_;
        });
    }
    host_.begin(*platform_);
    // After the host's own hook, which has no file to write here.
    runtime.setEndOfFrameHook([this] { endOfFrame(); });
    // The page starts focused; a hidden tab tells otherwise.
    runtime.notifyFocus(true);
    started_ = true;
    return true;
}

void WebGame::endOfFrame() {
    preferences_->flushIfDirty(host_.runtime().time());
    leaderboardMirror_->sync();
    layoutStale_ = true;
}

void WebGame::queueServiceResults() {
    if (games_->awaitsDelivery()) {
        host_.runtime().queueInput([this] { games_->deliver(); });
    }
}

void WebGame::runFrame(double seconds) {
    // Only while a request is out, so that an idle frame queues nothing.
    if (http_->busy()) {
        host_.runtime().queueInput([this] { http_->deliver(); });
    }
    ads_->deliver();
    queueServiceResults();
    input_.advance(seconds);
    if (leaderboard_ != nullptr) {
        leaderboard_->update(host_.runtime().time());
    }
    host_.frame(seconds);
    if (host_.quitRequested()) {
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
    // A request in flight needs no frame: its answer comes as input.
    const bool answered = fetch_ != nullptr && fetch_->hasResults();
    untilDue_ = answered || games_->awaitsDelivery()
                    ? 0.0
                    : std::min({host_.idleSeconds(), ads_->idleSeconds(), games_->idleSeconds(),
                                input_.caretIdleSeconds()});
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
    if (session_->gameQuit()) {
        finish();
    }
    return reply;
}

void WebGame::pointerDown(int pointer, std::optional<Vec2> point, double now) {
    if (!started_ || ended_) {
        return;
    }
    catchUp(now);
    // A browser's pointer events never copy a touch as a mouse's.
    input_.pointerDown(Pointer::touch(pointer), point);
    layoutStale_ = true;
}

void WebGame::pointerUp(int pointer, std::optional<Vec2> point, double now) {
    if (!started_ || ended_) {
        return;
    }
    catchUp(now);
    input_.pointerUp(Pointer::touch(pointer), point);
    layoutStale_ = true;
    if (host_.quitRequested()) {
        // Asked between frames: it takes effect at the end of the next one.
        sleeping_ = false;
    }
}

void WebGame::pointerCancel(int pointer) {
    // An up off every button: nothing is tapped and the press ends.
    input_.pointerUp(Pointer::touch(pointer), std::nullopt);
    layoutStale_ = true;
}

void WebGame::keyDown(std::string_view name, bool repeat, double now) {
    if (!started_ || ended_) {
        return;
    }
    catchUp(now);
    layoutStale_ = true;
    // Escape closes an overlay and goes no further, also while held on.
    if (name == "escape") {
        if (escapeClosedOverlay_) {
            return;
        }
        if (games_->closeOverlay() || (!repeat && ads_->closeTopAd())) {
            escapeClosedOverlay_ = true;
            return;
        }
    }
    if (input_.focused() != nullptr) {
        input_.editKey(name, repeat);
    } else if (!repeat && !name.empty()) {
        input_.pressKey(name);
    }
    if (host_.quitRequested()) {
        sleeping_ = false;
    }
}

void WebGame::keyUp(std::string_view name) {
    if (name == "escape") {
        escapeClosedOverlay_ = false;
    }
}

void WebGame::type(std::string_view utf8, double now) {
    if (!started_ || ended_ || input_.focused() == nullptr) {
        return;
    }
    catchUp(now);
    input_.type(utf8);
    layoutStale_ = true;
}

void WebGame::focus(bool focused, double now) {
    if (!started_ || ended_) {
        return;
    }
    catchUp(now);
    host_.runtime().notifyFocus(focused);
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
    list_ = host_.runtime().drawList();
    input_.mark(list_);
}

const DrawList& WebGame::drawList() {
    refreshLayout();
    return list_;
}

const DrawListExport& WebGame::drawn() {
    refreshLayout();
    export_.encode(list_, options_.manual || input_.caretOn());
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
    if (!preferences_->flush()) {
        unsaved_ = "the browser refused to keep the preferences";
    }
    leaderboardMirror_->sync();
}

}  // namespace quibbix
