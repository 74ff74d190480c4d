#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/SceneLoader.h"
#include "services/Platform.h"
#include "services/PreferenceStore.h"

namespace quibbix {

// The game's side of every front end: the type registry, the runtime, the
// scene source and the preference store with its flush each frame and at
// quit. The front-end kit (host/FrontEnd.h) holds one, with the platform
// around the host's preference store; the host's end is the scene's, so the
// platform and the log it is given outlive it there.
//
//   GameHost host(options, log);
//   host.open("MainScene", error);     // reads the scene, then the preferences
//   Platform platform{host.preferences(), audio, opener, settings, games};
//   host.begin(platform);              // the scene comes alive
//   while (...) host.frame(seconds);
//   host.shutDown();                   // the last flush
class GameHost {
public:
    struct Options {
        std::uint64_t seed = 1;
        std::filesystem::path scenesFolder;
        // Empty: an in-memory store (tests); otherwise the preference file.
        std::filesystem::path preferencesFile;
        // Given: the store itself, made once the start scene is read and used
        // instead of the file (a front end's own kind of storage). It gets
        // the same flushes as the file.
        std::function<std::unique_ptr<PreferenceStore>(Log&)> preferenceStore;
        bool echoLogToStderr = true;
        // Registers classes beyond the game's own (test-only components).
        std::function<void(TypeRegistry&)> extraTypes;
    };

    // `log` must outlive the host (and what the scene's services write to it).
    GameHost(Options options, Log& log);
    // Destroys the scene, so that the platform given to begin() must still
    // be there.
    ~GameHost();
    GameHost(const GameHost&) = delete;
    GameHost& operator=(const GameHost&) = delete;

    // Reads the whole start scene ("none": no scene) and only then opens the
    // preference file, so a bad scene leaves nothing written. Also fails when
    // another game holds the preference file (see preferencesInUse()).
    bool open(const std::string& sceneNameOrFile, std::string& error);
    bool openText(const std::string& sceneJson, std::string& error);
    // After a failed open(): the preference file was in use, not the scene bad.
    bool preferencesInUse() const { return preferencesInUse_; }

    // After open(): the store the platform must hand to the game.
    PreferenceStore& preferences() { return *preferences_; }

    // Hands the platform to the game and brings the start scene to life. The
    // platform must outlive the host.
    void begin(Platform& platform);
    // After begin(): the scene read afresh and started as a new run on `seed`
    // would start it, nothing of the running one kept; the clock goes on.
    bool startAfresh(const std::string& sceneName, std::uint64_t seed, std::string& error);
    // At the end of every frame, after the preferences' write (a front end's
    // own store to keep in step).
    void setAfterFrame(std::function<void()> hook) { afterFrame_ = std::move(hook); }

    void frame(double frameSeconds) { runtime_->frame(frameSeconds); }
    bool quitRequested() const { return runtime_->quitRequested(); }

    // No write at the end of each frame, only the last one: for a run that
    // plays many games in a burst (the bot).
    void deferWrites() { writesDeferred_ = true; }
    // Writes of the preference file tried so far.
    std::uint64_t preferenceWrites() const;
    // The last write of the preferences; later calls do nothing.
    void shutDown();
    // After shutDown(): why some preferences are not on disk, if they are not.
    std::optional<std::string> unsavedPreferences() const;

    Runtime& runtime() { return *runtime_; }
    // The runtime's idleSeconds(), and the preference file's next try.
    double idleSeconds() const;
    Log& log() { return log_; }
    const TypeRegistry& types() const { return types_; }

private:
    bool openPreferences(std::string& error);

    Options options_;
    Log& log_;
    TypeRegistry types_;
    std::unique_ptr<Runtime> runtime_;
    std::unique_ptr<SceneLoader> loader_;
    std::unique_ptr<SceneData> startScene_;
    std::unique_ptr<PreferenceStore> preferences_;
    std::function<void()> afterFrame_;
    Platform* platform_ = nullptr;
    bool shutDown_ = false;
    bool writesDeferred_ = false;
    bool preferencesInUse_ = false;
};

}  // namespace quibbix
