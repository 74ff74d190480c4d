#include "app/HeadlessGame.h"

#include <cstdio>
#include <istream>
#include <ostream>

namespace quibbix {

HeadlessGame::HeadlessGame(Options options)
    : options_(std::move(options)),
      host_(hostOptionsOf(options_)),
      audio_(host_.runtime().events(), host_.runtime().timeSource()),
      addresses_(host_.runtime().events()),
      http_(host_.runtime().events()),
      ads_(host_.runtime().events()),
      bridge_(host_.runtime().events()),
      games_(host_.runtime().events()) {}

HeadlessGame::~HeadlessGame() {
    session_.reset();
    host_.tearDown();
}

bool HeadlessGame::start(const std::string& sceneNameOrFile, std::string& error) {
    if (!host_.open(sceneNameOrFile, error)) {
        return false;
    }
    begin();
    return true;
}

bool HeadlessGame::startFromText(const std::string& sceneJson, std::string& error) {
    if (!host_.openText(sceneJson, error)) {
        return false;
    }
    begin();
    return true;
}

void HeadlessGame::begin() {
    platform_.emplace(
        Platform{host_.preferences(), audio_, addresses_, options_.config, http_, ads_, bridge_, games_});
    session_ = std::make_unique<ControlSession>(host_.runtime(), host_.preferences(), options_.fps);
    session_->setHttp(http_);
    session_->setAds(&ads_);
    session_->addFrameInput([this] { ads_.deliver(); });
    session_->setBridge(bridge_);
    session_->setGamesService(&games_);
    session_->addFrameInput([this] {
        if (games_.awaitsDelivery()) {
            host_.runtime().queueInput([this] { games_.deliver(); });
        }
    });
    session_->setShutdownHook([this] {
        host_.shutDown();
        return host_.unsavedPreferences().value_or("");
    });
    host_.begin(*platform_);
    // No window to lose: the game has the focus from the start.
    host_.runtime().notifyFocus(true);
}

int HeadlessGame::run(std::istream& in, std::ostream& out) {
    std::string line;
    while (!finished() && std::getline(in, line)) {
        // A reply may echo bytes that are not UTF-8 (a bare-word string): they
        // become U+FFFD instead of aborting the run with preferences unsaved.
        out << execute(line).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
        // A script that sends ahead gets its replies in one write; one that
        // waits for each reply gets it before the next read blocks.
        if (in.rdbuf()->in_avail() <= 0) {
            out.flush();
        }
    }
    shutDown();
    // The reason is on stderr already, logged when the write failed.
    return unsavedPreferences() ? 1 : 0;
}

int HeadlessGame::runBot(const Bot::Options& bot, std::ostream& out) {
    host_.deferWrites();
    // Events are for a script to read; the bot reads the scene.
    host_.runtime().events().setEnabled(false);
    Bot player(host_.runtime(), *session_, bot);
    const Bot::Result result = player.play();
    shutDown();
    Bot::report(result, bot, out);
    if (!result.error.empty()) {
        std::fprintf(stderr, "quibbix: bot: %s\n", result.error.c_str());
        return 1;
    }
    return unsavedPreferences() ? 1 : 0;
}

}  // namespace quibbix
