#include "app/HeadlessGame.h"

#include "game/GameTypes.h"
#include "services/FilePreferenceStore.h"
#include "services/headless/HeadlessAudioOutput.h"

namespace quibbix {

HeadlessGame::HeadlessGame(Options options) : options_(std::move(options)) {
    registerGameTypes(types_);
    if (options_.extraTypes) {
        options_.extraTypes(types_);
    }
    log_.setEchoToStderr(options_.echoLogToStderr);
    runtime_ = std::make_unique<Runtime>(types_, log_);
    runtime_->random().reseed(options_.seed);
    runtime_->events().setEnabled(true);
    log_.setSink([this](Log::Level level, std::string_view text) {
        runtime_->events().emit("log", {{"level", Log::levelName(level)}, {"text", text}});
    });
    loader_ = std::make_unique<SceneLoader>(*runtime_, options_.scenesFolder);
    audio_ = std::make_unique<HeadlessAudioOutput>(runtime_->events());
}

HeadlessGame::~HeadlessGame() {
    // Components hold audio sources: the scene goes before the services.
    session_.reset();
    runtime_.reset();
}

bool HeadlessGame::start(const std::string& sceneNameOrFile, std::string& error) {
    std::unique_ptr<SceneData> scene;
    if (sceneNameOrFile != "none") {
        scene = loader_->load(sceneNameOrFile, error);
        if (!scene) {
            return false;
        }
    }
    return openPreferences(std::move(scene));
}

bool HeadlessGame::startFromText(const std::string& sceneJson, std::string& error) {
    auto scene = loader_->parse(sceneJson, "(test scene)", error);
    if (!scene) {
        return false;
    }
    return openPreferences(std::move(scene));
}

bool HeadlessGame::openPreferences(std::unique_ptr<SceneData> scene) {
    if (options_.preferencesFile.empty()) {
        preferences_ = std::make_unique<MemoryPreferenceStore>();
    } else {
        auto file = std::make_unique<FilePreferenceStore>(options_.preferencesFile, log_);
        filePreferences_ = file.get();
        preferences_ = std::move(file);
    }
    runtime_->setServices(Services{preferences_.get(), audio_.get()});
    runtime_->setSceneSource(
        [this](const std::string& name, std::string& error) { return loader_->load(name, error); });
    runtime_->setSceneLoadedHook([this](const std::string& name) {
        runtime_->events().emit("scene", {{"name", name}});
    });
    runtime_->setEndOfFrameHook([this] {
        if (filePreferences_ != nullptr) {
            filePreferences_->flushIfDirty();
        }
    });
    session_ = std::make_unique<ControlSession>(*runtime_, *preferences_, options_.fps);
    session_->setShutdownHook([this] {
        if (filePreferences_ != nullptr) {
            filePreferences_->flush();
        }
    });
    if (scene) {
        runtime_->adoptScene(std::move(scene));
    }
    return true;
}

}  // namespace quibbix
