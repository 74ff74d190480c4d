#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/Layout.h"
#include "engine/Reflection.h"
#include "engine/Runtime.h"
#include "headless/PathAccess.h"

namespace quibbix {

class HeadlessJavaBridge;
class PreferenceStore;
class HeadlessHttpClient;
class HeadlessAdsSdk;
class HeadlessGamesService;
class PlayerInput;

// The headless control protocol: one command in, one JSON reply out. Its
// `tap` and `press` go through the front end's input, as a pointer's would.
class ControlSession {
public:
    ControlSession(Runtime& runtime, PlayerInput& input, PreferenceStore& preferences, double framesPerSecond);

    // One reply per command. `finished()` turns true after `quit`, and after
    // the reply of the frame the game itself quit in: the run ends there.
    Json execute(const std::string& line);
    bool finished() const { return finished_ || gameQuit_; }
    bool gameQuit() const { return gameQuit_; }
    // Flushes what must survive and records the quit; called once at the end.
    void shutDown();
    // The hook saves what must survive and gives the reason when it could not.
    void setShutdownHook(std::function<std::string()> hook) { shutdownHook_ = std::move(hook); }
    // A command's handler gets the words after the command's name.
    using Handler = std::function<Json(std::string& rest)>;
    // A front end's own command (the window's `click`, `screenshot`), in the
    // one table beside the protocol's. One that acts on the game
    // (`changesGame`) is refused once the game has quit.
    void addCommand(std::string name, bool changesGame, Handler run);
    // Answered by `http STATUS [BODY]|fail`.
    void setHttp(HeadlessHttpClient& http) { http_ = &http; }
    // Run between frames, right before each one, after the commands' own
    // input: where services deliver what has arrived.
    void addFrameInput(std::function<void()> input) { frameInputs_.push_back(std::move(input)); }
    // The ads whose results `ads ...` gives; none: the command is refused.
    void setAds(HeadlessAdsSdk* ads) { ads_ = ads; }
    // The recording bridge that `bridge fail` arms.
    void setBridge(HeadlessJavaBridge& bridge) { bridge_ = &bridge; }
    // The games service the `games` result commands answer for; none on a
    // front end whose games service is a real one.
    void setGamesService(HeadlessGamesService* games) { games_ = games; }
    // One frame, as `step` runs it, for a driver in process; false once the
    // game has quit.
    bool advance();
    // The same, `seconds` long: a window's frame played back.
    bool advance(double seconds);
    PlayerInput& input() { return input_; }

private:
    Json runFrames(std::uint64_t frames);
    Json runSeconds(double seconds);
    // The protocol's commands, each given the words after its name.
    Json step(std::string& rest);
    Json wait(std::string& rest);
    Json press(std::string& rest);
    Json tap(std::string& rest);
    Json call(std::string& rest);
    Json get(std::string& rest);
    Json set(std::string& rest);
    Json pref(std::string& rest);
    Json key(std::string& rest);
    Json focus(std::string& rest);
    Json load(std::string& rest);
    Json http(std::string& rest);
    Json ads(std::string& rest);
    Json bridge(std::string& rest);
    Json games(std::string& rest);
    Json events(std::string& rest);
    Json state(std::string& rest);
    Json draw(std::string& rest);
    Json quit(std::string& rest);
    Json clock() const;

    struct Command {
        std::string name;
        bool changesGame;
        Handler run;
    };

    Runtime& runtime_;
    PlayerInput& input_;
    PreferenceStore& preferences_;
    PathAccess access_;
    double frameSeconds_;
    bool finished_ = false;
    bool gameQuit_ = false;
    bool shutDown_ = false;
    std::function<std::string()> shutdownHook_;
    std::string shutdownError_;
    std::vector<Command> commands_;
    HeadlessHttpClient* http_ = nullptr;
    std::vector<std::function<void()>> frameInputs_;
    HeadlessAdsSdk* ads_ = nullptr;
    HeadlessJavaBridge* bridge_ = nullptr;
    HeadlessGamesService* games_ = nullptr;
};

// A bare word is a string; anything that parses as JSON is that value.
Json parseArgument(const std::string& text);
// The same, refusing a value nested deeper than the JSON limit (which would
// otherwise be read as a bare word).
std::optional<Json> parseArgument(const std::string& text, std::string& error);

// The most frames one `step` or `wait` runs, so that no command keeps the
// session busy for long: at 60 fps over four and a half hours of game time.
inline constexpr std::uint64_t kMaxFramesPerCommand = 1000000;

}  // namespace quibbix
