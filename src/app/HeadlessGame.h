#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/AppConfig.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/SceneLoader.h"
#include "headless/ControlSession.h"
#include "services/MemoryPreferenceStore.h"

namespace quibbix {

class FilePreferenceStore;
class HeadlessAudioOutput;

// The game wired for the headless front end: fixed clock, recording services,
// the control protocol. The executable and the end-to-end tests share it.
class HeadlessGame {
public:
    struct Options {
        std::uint64_t seed = 1;
        double fps = 60.0;
        std::filesystem::path scenesFolder;
        // Empty: an in-memory store (tests); otherwise the preference file.
        std::filesystem::path preferencesFile;
        bool echoLogToStderr = true;
        AppConfig config;
        // Registers classes beyond the game's own (test-only components).
        std::function<void(TypeRegistry&)> extraTypes;
    };

    explicit HeadlessGame(Options options);
    ~HeadlessGame();
    HeadlessGame(const HeadlessGame&) = delete;
    HeadlessGame& operator=(const HeadlessGame&) = delete;

    // Reads the whole start scene before anything is written; "none" loads nothing.
    bool start(const std::string& sceneNameOrFile, std::string& error);
    bool startFromText(const std::string& sceneJson, std::string& error);

    Json execute(const std::string& line) { return session_->execute(line); }
    bool finished() const { return session_->finished(); }
    void shutDown() { session_->shutDown(); }

    Runtime& runtime() { return *runtime_; }
    MemoryPreferenceStore& preferences() { return *preferences_; }
    Log& log() { return log_; }
    const AppConfig& config() const { return options_.config; }

private:
    bool openPreferences(std::unique_ptr<SceneData> scene);

    Options options_;
    Log log_;
    TypeRegistry types_;
    std::unique_ptr<Runtime> runtime_;
    std::unique_ptr<SceneLoader> loader_;
    std::unique_ptr<MemoryPreferenceStore> preferences_;
    FilePreferenceStore* filePreferences_ = nullptr;
    std::unique_ptr<HeadlessAudioOutput> audio_;
    std::unique_ptr<ControlSession> session_;
};

}  // namespace quibbix
