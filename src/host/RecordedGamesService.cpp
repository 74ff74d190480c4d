/*
 * Both calls go on to the wrapped service with a callback that records the result before handing
 * it to the caller's, so the answer precedes anything the caller does with it. An empty callback
 * still gets its result recorded.
 */
#include "host/RecordedGamesService.h"

namespace quibbix {

void RecordedGamesService::signIn(Outcome done) {
    ForwardingGamesService::signIn([this, done = std::move(done)](bool signedIn) {
        record_(signedIn ? "games signedin true" : "games signedin false");
        record_(signedIn ? "games signin ok" : "games signin fail");
        if (done) {
            done(signedIn);
        }
    });
}

void RecordedGamesService::reportScore(std::int64_t score, const std::string& leaderboard, Outcome done) {
    ForwardingGamesService::reportScore(score, leaderboard, [this, done = std::move(done)](bool accepted) {
        record_(accepted ? "games report ok" : "games report fail");
        if (done) {
            done(accepted);
        }
    });
}

}  // namespace quibbix
