#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "engine/EventStream.h"
#include "services/GamesService.h"

namespace quibbix {

// No client: every call becomes a `games` event, and the control commands
// `games signin ok|fail` and `games report ok|fail` answer the oldest request
// still waiting of their kind. `games signedin true|false` is the client's
// answer to the signed-in query from then on (false at first).
class HeadlessGamesService final : public GamesService {
public:
    // The oldest report beyond these goes unanswered, as by a client that
    // gave up on it.
    static constexpr std::size_t kMaxReportsWaiting = 100;

    explicit HeadlessGamesService(EventStream& events) : events_(events) {}

    void initialize() override { record("initialize"); }
    void enableDebugLog(bool /*enabled*/) override { record("debuglog"); }
    void activate() override { record("activate"); }
    void signIn(Outcome done) override;
    void signOut() override { record("signout"); }
    bool isSignedIn() override;
    void reportScore(std::int64_t score, const std::string& leaderboard, Outcome done) override;
    void showLeaderboard() override { record("show"); }
    void deliver() override;
    bool awaitsDelivery() const override { return !arrived_.empty(); }

    // The result commands; an error naming what is missing when nothing of
    // that kind waits, empty otherwise. The result reaches its handler in
    // the next frame's input step.
    std::string answerSignIn(bool signedIn);
    std::string answerReport(bool accepted);
    void setSignedIn(bool signedIn) { signedIn_ = signedIn; }

private:
    void record(const char* op) {
        if (events_.enabled()) {
            events_.emit("games", {{"op", op}});
        }
    }

    EventStream& events_;
    std::deque<Outcome> signIns_;
    std::deque<Outcome> reports_;
    std::vector<std::pair<Outcome, bool>> arrived_;
    bool signedIn_ = false;
};

}  // namespace quibbix
