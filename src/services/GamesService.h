#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

namespace quibbix {

// The platform's games service: a client that signs a player in, takes score
// reports for a leaderboard and shows its own leaderboard view.
//
// Results are never handed back from inside a request: they wait until the
// front end calls deliver() in a frame's input step, on the main thread. A
// caller whose life may end first (a component, ended by a replay) guards its
// handler itself, with a weak handle, so a late result is dropped.
class GamesService {
public:
    // Called once with the outcome: true when signed in, or when the score was taken.
    using Outcome = std::function<void(bool)>;

    virtual ~GamesService() = default;

    // Configuration, once per process: the default client configuration is
    // built and handed to the client, its debug log switched on and the
    // client made the active platform.
    virtual void initialize() = 0;
    virtual void enableDebugLog(bool enabled) = 0;
    virtual void activate() = 0;

    // The interactive sign-in: the client may show its own interface first.
    virtual void signIn(Outcome done) = 0;
    // Signed out when it returns; nothing is reported.
    virtual void signOut() = 0;
    // The client's own view, at once.
    virtual bool isSignedIn() = 0;
    virtual void reportScore(std::int64_t score, const std::string& leaderboard, Outcome done) = 0;
    // The client's leaderboard view, of every leaderboard of the app.
    virtual void showLeaderboard() = 0;

    // Hands what has arrived to its handlers. The front end calls it in the
    // input step of every frame before which awaitsDelivery() said so.
    virtual void deliver() = 0;
    // Something is on its way: a result, or a view to show.
    virtual bool awaitsDelivery() const = 0;
    // Frame time until deliver() has something to do: 0 when it has now,
    // infinity when nothing is under way. A front end that sleeps asks it.
    virtual double idleSeconds() const { return awaitsDelivery() ? 0.0 : std::numeric_limits<double>::infinity(); }
    // Escape over the service's own view drawn over the game (the local
    // leaderboard's overlay): true when it closed one, and the key goes no
    // further. A service whose view is the platform's has none.
    virtual bool closeOverlay() { return false; }
};

}  // namespace quibbix
