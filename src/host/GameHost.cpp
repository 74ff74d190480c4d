/*
 * Owns the type registry, the runtime, the scene loader and the preference store, and joins them
 * into a running game. open() reads the start scene and keeps it aside, begin() attaches the
 * platform and gives that scene to the runtime, and a hook at the end of each frame writes changed
 * preferences. shutDown() makes the last write.
 */
#include "host/GameHost.h"

#include <algorithm>

#include "game/GameTypes.h"
#include "game/PlatformAccess.h"
#include "services/FilePreferenceStore.h"
#include "services/MemoryPreferenceStore.h"

namespace quibbix {

GameHost::GameHost(Options options, Log& log) : options_(std::move(options)), log_(log) {
    registerGameTypes(types_);
    // The extra types join the registry before the runtime and the loader are built.
    if (options_.extraTypes) {
        options_.extraTypes(types_);
    }
    log_.setEchoToStderr(options_.echoLogToStderr);
    runtime_ = std::make_unique<Runtime>(types_, log_);
    runtime_->random().reseed(options_.seed);
    runtime_->events().setEnabled(true);
    // Each log line also becomes a runtime event. The sink uses this object, so the destructor
    // removes it before the runtime goes.
    log_.setSink([this](Log::Level level, std::string_view text) {
        runtime_->events().emit("log", {{"level", Log::levelName(level)}, {"text", text}});
    });
    loader_ = std::make_unique<SceneLoader>(*runtime_, options_.scenesFolder);
}

GameHost::~GameHost() {
    // Components hold audio sources and handles: the scene goes first, while
    // the platform's services are still there.
    log_.setSink({});
    // Left to the declaration order, preferences_ would be destroyed before runtime_, while the
    // platform still refers to it. The explicit resets take the runtime down first.
    startScene_.reset();
    loader_.reset();
    runtime_.reset();
}

bool GameHost::open(const std::string& sceneNameOrFile, std::string& error) {
    if (sceneNameOrFile != "none") {
        startScene_ = loader_->load(sceneNameOrFile, error);
        if (!startScene_) {
            return false;
        }
    }
    return openPreferences(error);
}

bool GameHost::openText(const std::string& sceneJson, std::string& error) {
    startScene_ = loader_->parse(sceneJson, "(test scene)", error);
    if (!startScene_) {
        return false;
    }
    return openPreferences(error);
}

bool GameHost::openPreferences(std::string& error) {
    if (options_.preferenceStore) {
        preferences_ = options_.preferenceStore(log_);
        return true;
    }
    if (options_.preferencesFile.empty()) {
        preferences_ = std::make_unique<MemoryPreferenceStore>();
        return true;
    }
    auto file = std::make_unique<FilePreferenceStore>(options_.preferencesFile, log_);
    // On this failure preferences_ stays null, so preferences() must not be called; idleSeconds(),
    // shutDown() and the write queries check for it.
    if (file->inUse()) {
        error = *file->inUse();
        preferencesInUse_ = true;
        startScene_.reset();
        return false;
    }
    preferences_ = std::move(file);
    return true;
}

void GameHost::begin(Platform& platform) {
    platform_ = &platform;
    attachPlatform(*runtime_, platform);
    runtime_->setSceneSource(
        [this](const std::string& name, std::string& error) { return loader_->load(name, error); });
    runtime_->setSceneLoadedHook([this](const std::string& name) {
        runtime_->events().emit("scene", {{"name", name}});
    });
    // At most one write per frame, also in the frame that quits. The frame
    // clock paces retries, so a headless run retries at the same frames every time.
    runtime_->setEndOfFrameHook([this] {
        if (!writesDeferred_) {
            preferences_->flushIfDirty(runtime_->time());
        }
        // Looked at in each frame, so a hook set after begin() works too.
        if (afterFrame_) {
            afterFrame_();
        }
    });
    // Adopted last, with the platform and the hooks in place; the pointer is null after
    // open("none").
    if (startScene_) {
        runtime_->adoptScene(std::move(startScene_));
    }
}

bool GameHost::startAfresh(const std::string& sceneName, std::uint64_t seed, std::string& error) {
    // Read before anything is cleared, so a scene that fails to load leaves the running game as it
    // was.
    auto scene = loader_->load(sceneName, error);
    if (!scene || platform_ == nullptr) {
        return false;
    }
    runtime_->clearForFreshStart(seed);
    attachPlatform(*runtime_, *platform_);
    runtime_->adoptScene(std::move(scene));
    return true;
}

double GameHost::idleSeconds() const {
    const double idle = runtime_->idleSeconds();
    // With writes deferred, frames do not touch the store, so its next try is no reason to wake.
    if (preferences_ == nullptr || writesDeferred_) {
        return idle;
    }
    return std::min(idle, preferences_->idleSeconds(runtime_->time()));
}

void GameHost::shutDown() {
    if (shutDown_) {
        return;
    }
    shutDown_ = true;
    if (preferences_ != nullptr) {
        preferences_->flush();
    }
}

std::uint64_t GameHost::preferenceWrites() const {
    return preferences_ != nullptr ? preferences_->attempts() : 0;
}

std::optional<std::string> GameHost::unsavedPreferences() const {
    return preferences_ != nullptr ? preferences_->unsaved() : std::nullopt;
}

}  // namespace quibbix
