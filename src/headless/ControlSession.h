#pragma once

#include <functional>
#include <optional>
#include <string>

#include "engine/Reflection.h"
#include "engine/Runtime.h"
#include "headless/PathAccess.h"

namespace quibbix {

class MemoryPreferenceStore;

// The headless control protocol: one command in, one JSON reply out.
class ControlSession {
public:
    ControlSession(Runtime& runtime, MemoryPreferenceStore& preferences, double framesPerSecond);

    // One reply per command; `finished()` turns true after `quit`.
    Json execute(const std::string& line);
    bool finished() const { return finished_; }
    bool gameQuit() const { return gameQuit_; }
    // Flushes what must survive and records the quit; called once at the end.
    void shutDown();
    void setShutdownHook(std::function<void()> hook) { shutdownHook_ = std::move(hook); }
    // A front end's own commands (the window's `click`, `screenshot`): asked
    // first; no reply means the command is not one of its own.
    using ExtraCommands = std::function<std::optional<Json>(const std::string& command, const std::string& rest)>;
    void setExtraCommands(ExtraCommands extra) { extra_ = std::move(extra); }

private:
    Json runFrames(std::uint64_t frames);
    Json runSeconds(double seconds);
    Json press(const std::string& call);
    Json call(const std::string& call, const std::string& argument, bool hasArgument);
    Json pref(const std::string& rest);
    Json clock() const;

    Runtime& runtime_;
    MemoryPreferenceStore& preferences_;
    PathAccess access_;
    double frameSeconds_;
    bool finished_ = false;
    bool gameQuit_ = false;
    bool shutDown_ = false;
    std::function<void()> shutdownHook_;
    ExtraCommands extra_;
};

// A bare word is a string; anything that parses as JSON is that value.
Json parseArgument(const std::string& text);

}  // namespace quibbix
