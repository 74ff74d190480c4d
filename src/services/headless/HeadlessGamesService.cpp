/*
 * Records each call on the game service as a `games` event and keeps the handlers of sign-ins and
 * score reports until a command answers them. An answer moves the oldest handler of its kind, with
 * its result, into arrived_; deliver() then runs those handlers in the order of the answers.
 */
#include "services/headless/HeadlessGamesService.h"

namespace quibbix {

void HeadlessGamesService::signIn(Outcome done) {
    record("signin");
    signIns_.push_back(std::move(done));
}

bool HeadlessGamesService::isSignedIn() {
    record("signedin");
    return signedIn_;
}

void HeadlessGamesService::reportScore(std::int64_t score, const std::string& leaderboard, Outcome done) {
    if (events_.enabled()) {
        events_.emit("games", {{"op", "report"}, {"score", score}, {"leaderboard", leaderboard}});
    }
    // A script that never answers (the bot's) would keep every game's report.
    if (reports_.size() == kMaxReportsWaiting) {
        // At the cap the oldest handler is dropped without being called, so with 100 waiting the
        // 101st report takes the first one's place.
        reports_.pop_front();
    }
    reports_.push_back(std::move(done));
}

std::string HeadlessGamesService::answerSignIn(bool signedIn) {
    if (signIns_.empty()) {
        return "games signin: no sign-in is waiting for its result";
    }
    arrived_.emplace_back(std::move(signIns_.front()), signedIn);
    signIns_.pop_front();
    return {};
}

std::string HeadlessGamesService::answerReport(bool accepted) {
    if (reports_.empty()) {
        return "games report: no score report is waiting for its result";
    }
    arrived_.emplace_back(std::move(reports_.front()), accepted);
    reports_.pop_front();
    return {};
}

void HeadlessGamesService::deliver() {
    // A handler may make new requests; they wait for commands of their own.
    auto arrived = std::move(arrived_);
    // Emptied before the handlers run, so whatever they cause to be queued is kept for the next
    // deliver().
    arrived_.clear();
    for (auto& [done, outcome] : arrived) {
        if (done) {
            done(outcome);
        }
    }
}

}  // namespace quibbix
