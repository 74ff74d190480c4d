#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_set>
#include <vector>

#include "engine/DrawListBuilder.h"
#include "engine/EventStream.h"
#include "engine/GameObject.h"
#include "engine/HitTest.h"
#include "engine/InOrder.h"
#include "engine/Layout.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Reflection.h"
#include "engine/RoutineScheduler.h"
#include "engine/Tweens.h"

namespace quibbix {

// A scene read from its file and built, not yet live.
struct SceneData {
    SceneData() = default;
    ~SceneData() { destroyInOrder(roots); }
    SceneData(const SceneData&) = delete;
    SceneData& operator=(const SceneData&) = delete;

    std::string name;
    // What it was loaded from (a name or a file), so a reload finds it again.
    std::string source;
    std::vector<std::unique_ptr<GameObject>> roots;
};

// The scene tree and the frame loop. Time is an argument: only a front end
// reads a clock.
class Runtime {
public:
    using SceneSource = std::function<std::unique_ptr<SceneData>(const std::string& name, std::string& error)>;

    Runtime(const TypeRegistry& types, Log& log);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // One frame: queued input (at the time of the frame boundary), clock,
    // first enables, every-frame calls, routines, tweens, then pending
    // destroys and scene loads.
    void frame(double frameSeconds);

    double time() const { return time_; }
    float deltaTime() const { return deltaTime_; }
    std::uint64_t frameCount() const { return frame_; }
    const double* timeSource() const { return &time_; }

    Random& random() { return random_; }
    Log& log() { return log_; }
    EventStream& events() { return events_; }
    // Data that belongs to this runtime rather than to the process (the game's
    // class-wide values), made on first use and dropped with the runtime, so
    // two runtimes in one process share nothing.
    template <class T>
    T& local() {
        for (const auto& slot : locals_) {
            if (slot.type == std::type_index(typeid(T))) {
                return *static_cast<T*>(slot.value.get());
            }
        }
        auto value = std::make_shared<T>();
        T& result = *value;
        locals_.push_back(LocalSlot{std::type_index(typeid(T)), std::move(value)});
        return result;
    }
    const TypeRegistry& types() const { return types_; }
    RoutineScheduler& routines() { return routines_; }
    Tweens& tweens() { return tweens_; }
    void startTween(GameObject& object, TweenProperty property, float target, float durationSeconds) {
        tweens_.start(object, property, target, durationSeconds, frame_);
    }

    // Objects. A new root is live at once; its components are created when added.
    GameObject& createObject(std::string name);
    void destroy(GameObject& object);
    void destroy(Component& component);
    const std::vector<std::unique_ptr<GameObject>>& roots() const { return roots_; }
    GameObject* findObject(std::string_view path) const;
    // Pre-order over every live object, shown or hidden.
    void forEachObject(const std::function<void(GameObject&)>& visit) const;
    Component* findFirst(const TypeInfo& type) const;
    std::vector<Component*> findAll(const TypeInfo& type) const;
    template <class T>
    T* findFirst() const {
        return static_cast<T*>(findFirst(typeInfoOf<T>()));
    }

    // Scenes: loads happen at the end of the frame.
    void setSceneSource(SceneSource source) { sceneSource_ = std::move(source); }
    void loadScene(std::string name) { pendingLoad_ = std::move(name); }
    void reloadScene() { pendingLoad_ = activeSource_.empty() ? activeScene_ : activeSource_; }
    const std::string& activeSceneName() const { return activeScene_; }
    // Replaces the scene now (start-up, or the end of a frame).
    void adoptScene(std::unique_ptr<SceneData> scene);
    // Takes away every object (those that survive loads too), the runtime's
    // own data and the held keys, and reseeds: what a new run on the same
    // clock would find before its first scene.
    void clearForFreshStart(std::uint64_t seed);
    void setSceneLoadedHook(std::function<void(const std::string&)> hook) { sceneLoaded_ = std::move(hook); }

    // How long the scene can go without a frame and miss nothing, in frame
    // time: 0 when the next frame has work however long it is (input, a
    // start, a destroy or a load pending, a key held, a tween running, a
    // routine waiting for a frame or a condition), else the time until the
    // earliest routine's wait ends, or infinity. Front ends that sleep while
    // nothing moves ask it. `update()` is taken to react to input and to
    // what frames change, never to time alone: what moves with time moves in
    // a routine or a tween.
    double idleSeconds() const;

    void quit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }
    void setEndOfFrameHook(std::function<void()> hook) { endOfFrame_ = std::move(hook); }

    // Input. A key that goes down is also latched as pressed until the end of
    // the next frame, so a press and release between two frames (one event
    // pump, as a phone delivers its back key) still reaches the game.
    void setKeyHeld(const std::string& key, bool held);
    // Asked every frame, mostly with no key down: no string is made.
    bool isKeyHeld(std::string_view key) const { return !heldKeys_.empty() && heldKeys_.contains(key); }
    // Went down since the previous frame ended, whether held still or not.
    bool wasKeyPressed(std::string_view key) const { return !pressedKeys_.empty() && pressedKeys_.contains(key); }
    // Tells every created, shown component, and remembers it for those first
    // enabled later. Front ends deliver the state they start in.
    void notifyFocus(bool hasFocus);
    // The last notification's state; none before the first.
    std::optional<bool> focus() const { return focus_; }
    // Front ends queue input to be delivered in the next frame's input phase;
    // input delivered at once between frames is the same thing.
    void queueInput(std::function<void()> action) { pendingInput_.push_back(std::move(action)); }
    // The scene as it is drawn and tapped now: each call first lays out
    // again only what changed since the last one (nothing, when nothing did),
    // so input delivered a moment ago is already in it.
    const std::vector<LayoutNode>& layout();
    const DrawList& drawList();

    // What a tap at a canvas point (pixels, y down) would reach now.
    HitResult hitTest(float x, float y);
    // A tap: presses the topmost shown, interactable button under the point,
    // unless something that takes taps lies over it. The result is what was
    // hit before the press; a press may destroy it, but its memory stays
    // until the next frame ends.
    HitResult tap(float x, float y);
    // The same tap for a caller that has hit-tested `layout()` itself;
    // nothing may run between.
    void tap(const HitResult& hit);

    static std::string version();

private:
    friend class GameObject;
    friend class Component;
    // The every-frame walks, pre-order. `checkedAt` is the activity epoch at
    // which the object's ancestors were last known to be shown.
    void runStarts(GameObject& object, std::uint64_t checkedAt);
    void runUpdates();
    void collectUpdaters(GameObject& object);
    void sweepDestroyed();
    void performPendingLoad();
    void noteStartPending() { startsPending_ = true; }
    // Any object shown, hidden or destroyed: a walk re-checks the ancestors.
    void noteActiveChanged() { ++activityEpoch_; }
    // Something below a root changed how the scene is laid out or drawn.
    void noteSceneChanged() { sceneChanged_ = true; }
    // Anything shown changed, for the updates of the next frame to see.
    void noteChange() { ++changes_; }
    // Roots came or went: the next layout does everything again.
    void noteRootsChanged() { rootsChanged_ = true; }
    // A tap needs the layout alone: the draw list is listed too only when a
    // front end keeps it current by drawing.
    void refreshLayout(bool listing);

    struct LocalSlot {
        std::type_index type;
        std::shared_ptr<void> value;
    };

    const TypeRegistry& types_;
    Log& log_;
    // Declared before the scene: it may hold handles to scene objects.
    std::vector<LocalSlot> locals_;
    EventStream events_;
    Random random_;
    RoutineScheduler routines_;
    Tweens tweens_;
    std::vector<std::unique_ptr<GameObject>> roots_;

    double time_ = 0.0;
    float deltaTime_ = 0.0F;
    std::uint64_t frame_ = 0;

    SceneSource sceneSource_;
    std::string activeScene_;
    std::string activeSource_;
    std::string pendingLoad_;
    std::function<void(const std::string&)> sceneLoaded_;
    std::function<void()> endOfFrame_;
    std::vector<std::function<void()>> pendingInput_;
    DrawListBuilder view_;
    bool sceneChanged_ = true;
    std::uint64_t changes_ = 0;
    std::uint64_t changesSeenByUpdates_ = 0;
    bool rootsChanged_ = true;
    // The draw list lags the layout: the next listing does everything again.
    bool listStale_ = true;
    // Looked up by a string_view without making a string.
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };
    using KeySet = std::unordered_set<std::string, KeyHash, std::equal_to<>>;
    KeySet heldKeys_;
    KeySet pressedKeys_;
    std::optional<bool> focus_;
    bool quitRequested_ = false;
    bool destroyPending_ = false;
    bool startsPending_ = false;
    // The started components with an every-frame call, pre-order, made again
    // when one starts or leaves the tree; and whether each was shown as of
    // the activity epoch `updatersCheckedAt_`.
    std::vector<Component*> updaters_;
    std::vector<char> updaterShown_;
    bool updatersStale_ = true;
    std::uint64_t updatersCheckedAt_ = 0;
    std::uint64_t activityEpoch_ = 0;
};

}  // namespace quibbix
