#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Layout.h"
#include "engine/Reflection.h"
#include "engine/Runtime.h"
#include "headless/PathAccess.h"

namespace quibbix {

class FrontEnd;
class HeadlessAdsSdk;
class HeadlessGamesService;
class HeadlessHttpClient;
class HeadlessJavaBridge;
class PlayerInput;
class PreferenceStore;

// What a command of the protocol is for, as a replay's reader sorts them.
enum class CommandUse {
    // What a player's hands and the platform's answers do: frames, taps,
    // presses, keys, focus, a service's result.
    PlayerInput,
    // A script's own reach into the game: calls, sets, loads, preferences.
    Scripting,
    // Only looks: a replay without it plays the same.
    Read,
    Quit,
};

// The headless control protocol: one command in, one JSON reply out, on the
// front end's assembly. Its `tap` and `press` go through the front end's
// input, as a pointer's would; each frame is the front end's step. The
// commands that answer for a service (`http`, `ads`, `bridge`, `games`)
// answer for the front end's recording one, where it has one.
class ControlSession {
public:
    ControlSession(FrontEnd& front, double framesPerSecond);

    // One reply per command. `finished()` turns true after `quit`, and after
    // the reply of the frame the game itself quit in: the run ends there.
    Json execute(const std::string& line);
    bool finished() const { return finished_ || gameQuit_; }
    bool gameQuit() const { return gameQuit_; }
    // Writes the preferences for the last time and records the quit; called
    // once at the end.
    void shutDown();
    // In place of the host's last write: a front end's own end (what it must
    // send first), giving the reason when something did not survive.
    void setShutdownHook(std::function<std::string()> hook) { shutdownHook_ = std::move(hook); }
    // A command's handler gets the words after the command's name.
    using Handler = std::function<Json(std::string& rest)>;
    // A front end's own command (the window's `click`, `screenshot`), in the
    // one table beside the protocol's. One that acts on the game
    // (`changesGame`) is refused once the game has quit.
    void addCommand(std::string name, bool changesGame, Handler run);
    // The protocol's own command a line starts with; nothing for an unknown
    // one (or a front end's own).
    static std::optional<CommandUse> useOf(std::string_view line);
    // The command's name: a line's first word.
    static std::string_view nameOf(std::string_view line);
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
    struct Builtin {
        std::string_view name;
        CommandUse use;
        bool changesGame;
        Json (ControlSession::*run)(std::string& rest);
    };
    static const std::vector<Builtin>& builtins();

    FrontEnd& front_;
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
    // The front end's services the protocol answers for; none where the
    // service answers by itself (the window's house ads, its local games
    // service) or has nothing to arm.
    HeadlessHttpClient* http_;
    HeadlessAdsSdk* ads_;
    HeadlessJavaBridge* bridge_;
    HeadlessGamesService* games_;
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
