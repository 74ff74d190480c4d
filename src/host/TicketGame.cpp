/*
 * Plays one game on a server's ticket and builds its replay as text while it runs. A ticket waits
 * in pending_ until beforeFrame() hands it to start(), so the scene is replaced between frames and
 * not in the middle of a tap. From then on a set ticket_ means recording: commands and frames are
 * appended to replay_ until afterFrame() sees the game end and submits it, or abandon() drops the
 * recording and leaves the game local.
 */
#include "host/TicketGame.h"

#include <cstdio>

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/widgets/Button.h"
#include "game/data/GameGlobal.h"
#include "host/GameHost.h"
#include "host/PlayerInput.h"
#include "host/ReplayFormat.h"

namespace quibbix {

namespace {

// The fixed frames that bring the new scene to where Play can be pressed.
constexpr double kStartFrame = 1.0 / 60.0;
// At 1/60 s each, 120 frames give the new scene two seconds of game time to offer Play.
constexpr int kMostStartFrames = 120;

// A canvas point as the protocol reads it back to the same float.
std::string decimal(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.12f", static_cast<double>(value));
    std::string fixed = text;
    // 12.500000000000 becomes 12.5; 3.000000000000 becomes "3." and then 3. Negative zero would
    // come out as -0 and is written as 0.
    fixed.erase(fixed.find_last_not_of('0') + 1);
    if (fixed.back() == '.') {
        fixed.pop_back();
    }
    return fixed == "-0" ? "0" : fixed;
}

std::string currentMode(PreferenceStore& preferences) {
    return LeaderboardClient::modeOf(preferences.getString(GameGlobal::GAMETYPE));
}

}  // namespace

TicketGame::TicketGame(GameHost& host, PlayerInput& input, LeaderboardClient& client, Log& log,
                       std::function<void(bool)> holdAds)
    : host_(host), input_(input), client_(client), log_(log), holdAds_(std::move(holdAds)) {}

bool TicketGame::gate(const HitResult& hit, Vec2 point) {
    if (ticket_) {
        record("tap " + decimal(point.x) + " " + decimal(point.y));
        return false;
    }
    if (hit.pressed == nullptr || !hit.pressed->isBoundTo(kPlay) || pending_) {
        return false;
    }
    const auto& held = client_.ticket();
    if (!held || held->mode != currentMode(host_.preferences()) || held->version != Runtime::version()) {
        return false;
    }
    // The ticket leaves the client here, so it starts one game only. The tap is swallowed, and
    // start() presses Play again in the new scene.
    pending_ = client_.takeTicket();
    return true;
}

void TicketGame::record(const std::string& command) {
    if (!ticket_) {
        return;
    }
    // Replay frames count from the game's start: with firstFrame_ at 500, a command given at frame
    // 503 is written as frame 3.
    if (const auto text = replayCommandLine(host_.runtime().frameCount() - firstFrame_, command)) {
        line(*text);
    }
}

void TicketGame::line(const std::string& text) {
    replay_ += text;
    replay_ += '\n';
    if (replay_.size() > kLongestReplay) {
        // This clears ticket_, watch_ and replay_, so code that calls line() or record() must
        // check ticket_ again before using them.
        abandon("its replay is too long to send");
    }
}

void TicketGame::abandon(const std::string& why) {
    log_.info("the leaderboard game is played locally: " + why);
    ticket_.reset();
    watch_.reset();
    replay_.clear();
    holdAds_(false);
    client_.fetchTicket();
}

void TicketGame::beforeFrame() {
    if (!pending_ || ticket_) {
        return;
    }
    const Ticket ticket = *pending_;
    pending_.reset();
    if (!start(ticket)) {
        client_.fetchTicket();
    }
}

bool TicketGame::start(const Ticket& ticket) {
    // A daily ticket has not passed gate()'s mode check, and the mode may have changed since a tap
    // did.
    if (ticket.mode != currentMode(host_.preferences())) {
        log_.info("the ticket is for another mode than the one chosen: the game is local");
        return false;
    }
    Runtime& runtime = host_.runtime();
    // The preferences are where the server's run starts from, the client's
    // own keys aside (a replay is published).
    Replay header;
    header.seed = ticket.seed;
    header.version = Runtime::version();
    header.scene = "MainScene";
    header.madeBy = "window";
    header.preferences = host_.preferences().toJson();
    for (const char* key :
         {LeaderboardClient::kTokenKey, LeaderboardClient::kPlayerKey, LeaderboardClient::kQueueKey}) {
        header.preferences.erase(key);
    }
    std::string error;
    if (!host_.startAfresh(header.scene, ticket.seed, error)) {
        log_.error("cannot start the leaderboard game: " + error);
        return false;
    }
    holdAds_(true);
    // ticket_ must be set before the focus is recorded, since record() ignores commands without
    // it, and the header must be in replay_ first.
    ticket_ = ticket;
    watch_.emplace(runtime);
    replay_ = replayHeaderLine(header) + "\n";
    firstFrame_ = runtime.frameCount();
    // A new run starts with the focus; a window without it says so first.
    const bool focused = runtime.focus().value_or(true);
    runtime.notifyFocus(true);
    if (!focused) {
        record("focus false");
        runtime.notifyFocus(false);
    }
    // The player pressed Play already: the same press in the new scene, as
    // soon as it takes one.
    for (int i = 0; i < kMostStartFrames; ++i) {
        // These frames run inside beforeFrame(), so afterFrame() is called by hand to record them,
        // with the number read before the frame advances the count.
        const std::uint64_t frame = runtime.frameCount();
        host_.frame(kStartFrame);
        afterFrame(frame, kStartFrame);
        if (!ticket_) {
            return false;
        }
        if (input_.pressOperation(kPlay).pressed()) {
            log_.info(std::string(ticket.daily ? "today's challenge" : "a leaderboard game") +
                      " is played on its ticket");
            return true;
        }
    }
    abandon("its start could not press Play");
    return false;
}

void TicketGame::afterFrame(std::uint64_t frame, double seconds) {
    if (!ticket_) {
        // A ticket for the mode now chosen, fetched ahead of its game.
        if (const std::string mode = currentMode(host_.preferences()); mode != client_.mode()) {
            client_.setMode(mode);
        }
        return;
    }
    line(replayFrameLine(frame - firstFrame_, seconds));
    if (!ticket_) {
        return;
    }
    watch_->observe();
    if (!watch_->ended()) {
        return;
    }
    const std::int32_t score = watch_->score();
    log_.info("the leaderboard game has ended with a score of " + std::to_string(score));
    // Ticket and replay are taken out before the reset, so playing() is already false when the
    // client gets them.
    const Ticket ticket = *ticket_;
    const std::string replay = std::move(replay_);
    ticket_.reset();
    watch_.reset();
    replay_.clear();
    holdAds_(false);
    lastScore_ = score;
    client_.submit(ticket, replay, score);
}

}  // namespace quibbix
