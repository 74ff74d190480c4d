#include "engine/Runtime.h"

#include <algorithm>

#include "engine/InOrder.h"
#include "engine/JsonInput.h"
#include "engine/widgets/Button.h"

namespace quibbix {

Runtime::Runtime(const TypeRegistry& types, Log& log) : types_(types), log_(log), routines_(*this) {
    events_.setClock(&time_, &frame_);
}

Runtime::~Runtime() {
    // Routine frames first: their locals may still refer to their components.
    routines_.clear();
    destroyInOrder(roots_);
    // Then the runtime's own data, in the order it was made.
    for (auto& slot : locals_) {
        slot.value.reset();
    }
}

std::string Runtime::version() {
    return QUIBBIX_VERSION;
}

void Runtime::frame(double frameSeconds) {
    // Input first, before the clock moves: a routine it starts waits from the
    // same time as one started by input delivered between frames.
    if (!pendingInput_.empty()) {
        auto input = std::move(pendingInput_);
        pendingInput_.clear();
        for (auto& action : input) {
            action();
        }
    }
    ++frame_;
    time_ += frameSeconds;
    deltaTime_ = static_cast<float>(frameSeconds);

    // Index loops: a hook may add roots while they run.
    if (startsPending_) {
        startsPending_ = false;  // set again by an enable during the walk: next frame
        for (std::size_t i = 0; i < roots_.size(); ++i) {
            runStarts(*roots_[i], activityEpoch_);
        }
    }
    runUpdates();
    changesSeenByUpdates_ = changes_;
    routines_.resumeDue();
    tweens_.advance(deltaTime_, frame_);

    sweepDestroyed();
    performPendingLoad();
    if (endOfFrame_) {
        endOfFrame_();
    }
    // This frame has read them.
    if (!pressedKeys_.empty()) {
        pressedKeys_.clear();
    }
}

double Runtime::idleSeconds() const {
    if (!pendingInput_.empty() || startsPending_ || destroyPending_ || !pendingLoad_.empty() || quitRequested_ ||
        !heldKeys_.empty() || !pressedKeys_.empty() || tweens_.count() > 0) {
        return 0.0;
    }
    // An update may follow what changed after it ran (a bar's colour its fill).
    if (changes_ != changesSeenByUpdates_ && !updaters_.empty()) {
        return 0.0;
    }
    return routines_.idleSeconds();
}

// A hook may hide or destroy any object, so each call re-checks its object's
// ancestors, but only when something was shown, hidden or destroyed since
// they were last seen shown.
void Runtime::runStarts(GameObject& object, std::uint64_t checkedAt) {
    if (object.destroyed_ || !object.activeSelf_) {
        return;
    }
    for (std::size_t i = 0; i < object.components_.size(); ++i) {
        Component& component = *object.components_[i];
        if (component.started_ || !component.enabledOnce_ || component.destroyed_) {
            continue;
        }
        if (checkedAt != activityEpoch_) {
            if (!object.activeInHierarchy()) {
                return;
            }
            checkedAt = activityEpoch_;
        }
        component.started_ = true;
        if (component.updates_) {
            updatersStale_ = true;
        }
        component.start();
    }
    for (std::size_t i = 0; i < object.children_.size(); ++i) {
        runStarts(*object.children_[i], checkedAt);
    }
}

// From a list in walk order rather than by walking the tree: a timed
// question has two updating components among a hundred objects.
void Runtime::runUpdates() {
    if (updatersStale_) {
        updatersStale_ = false;
        updaters_.clear();
        for (auto& root : roots_) {
            collectUpdaters(*root);
        }
        updaterShown_.resize(updaters_.size());
        updatersCheckedAt_ = activityEpoch_ - 1;
    }
    for (std::size_t i = 0; i < updaters_.size(); ++i) {
        if (updatersCheckedAt_ != activityEpoch_) {
            updatersCheckedAt_ = activityEpoch_;
            for (std::size_t j = i; j < updaters_.size(); ++j) {
                const Component& component = *updaters_[j];
                updaterShown_[j] =
                    !component.destroyed_ && !component.object_->destroyed_ && component.object_->activeInHierarchy();
            }
        }
        // A destroyed component moves no epoch: looked at each time.
        if (updaterShown_[i] && !updaters_[i]->destroyed_) {
            updaters_[i]->update();
        }
    }
}

void Runtime::collectUpdaters(GameObject& object) {
    if (object.destroyed_) {
        return;
    }
    for (const auto& component : object.components_) {
        if (component->updates_ && component->started_ && !component->destroyed_) {
            updaters_.push_back(component.get());
        }
    }
    for (auto& child : object.children_) {
        collectUpdaters(*child);
    }
}

GameObject& Runtime::createObject(std::string name) {
    auto object = std::make_unique<GameObject>(*this, std::move(name));
    object->live_ = true;
    GameObject& result = *object;
    roots_.push_back(std::move(object));
    noteRootsChanged();
    return result;
}

void Runtime::destroy(GameObject& object) {
    if (!object.destroyed_) {
        object.markDestroyed();
        destroyPending_ = true;
        if (object.parent_ != nullptr) {
            object.parent_->notePlacementChanged();
        } else {
            noteRootsChanged();
        }
    }
}

void Runtime::destroy(Component& component) {
    if (component.markDestroyed()) {
        destroyPending_ = true;
        if (component.object_ != nullptr) {
            component.object_->notePlacementChanged();
        }
    }
}

void Runtime::sweepDestroyed() {
    if (!destroyPending_) {
        return;
    }
    destroyPending_ = false;
    updatersStale_ = true;
    // A destroyed child's parent was marked when it went.
    const std::size_t rootsBefore = roots_.size();
    eraseInOrder(roots_, [](const GameObject& root) { return root.destroyed_; });
    if (roots_.size() != rootsBefore) {
        noteRootsChanged();
    }
    for (auto& root : roots_) {
        root->removeDestroyedChildren();
    }
}

GameObject* Runtime::findObject(std::string_view path) const {
    return findByPath(roots_, path);
}

void Runtime::forEachObject(const std::function<void(GameObject&)>& visit) const {
    std::function<void(GameObject&)> walk = [&](GameObject& object) {
        if (object.destroyed_) {
            return;
        }
        visit(object);
        for (std::size_t i = 0; i < object.children_.size(); ++i) {
            walk(*object.children_[i]);
        }
    };
    for (std::size_t i = 0; i < roots_.size(); ++i) {
        walk(*roots_[i]);
    }
}

namespace {

// Stops at the first find: a popup's button sound looks its player up on
// every close.
Component* firstInTree(GameObject& object, const TypeInfo& type) {
    if (object.isDestroyed()) {
        return nullptr;
    }
    if (Component* found = object.getComponent(type); found != nullptr) {
        return found;
    }
    for (const auto& child : object.children()) {
        if (Component* found = firstInTree(*child, type); found != nullptr) {
            return found;
        }
    }
    return nullptr;
}

}  // namespace

Component* Runtime::findFirst(const TypeInfo& type) const {
    for (std::size_t i = 0; i < roots_.size(); ++i) {
        if (Component* found = firstInTree(*roots_[i], type); found != nullptr) {
            return found;
        }
    }
    return nullptr;
}

std::vector<Component*> Runtime::findAll(const TypeInfo& type) const {
    std::vector<Component*> found;
    forEachObject([&](GameObject& object) {
        for (const auto& component : object.components()) {
            if (&component->type() == &type && !component->isDestroyed()) {
                found.push_back(component.get());
            }
        }
    });
    return found;
}

void Runtime::clearForFreshStart(std::uint64_t seed) {
    for (auto& root : roots_) {
        root->markDestroyed();
    }
    eraseInOrder(roots_, [](const GameObject& root) { return root.destroyed_; });
    // After the objects: their handles are kept there.
    locals_.clear();
    heldKeys_.clear();
    pressedKeys_.clear();
    pendingLoad_.clear();
    random_.reseed(seed);
    updatersStale_ = true;
    noteRootsChanged();
}

void Runtime::adoptScene(std::unique_ptr<SceneData> scene) {
    // Survivors below the root move up first, then the old scene goes entirely
    // before the new one is created, so that a single-instance component of the
    // new scene finds its predecessor gone.
    std::vector<std::unique_ptr<GameObject>> survivors;
    std::function<void(GameObject&)> collect = [&](GameObject& object) {
        for (std::size_t i = 0; i < object.children_.size();) {
            GameObject& child = *object.children_[i];
            if (child.survivesLoads_ && !child.destroyed_) {
                survivors.push_back(object.releaseChild(child));
                survivors.back()->parent_ = nullptr;
            } else {
                collect(child);
                ++i;
            }
        }
    };
    for (std::size_t i = 0; i < roots_.size(); ++i) {
        if (!roots_[i]->survivesLoads_) {
            collect(*roots_[i]);
        }
    }
    for (auto& survivor : survivors) {
        roots_.push_back(std::move(survivor));
        // Hidden only through its old parent, it is shown now at the root.
        if (roots_.back()->activeSelf_) {
            roots_.back()->activateTree();
        }
    }
    for (auto& root : roots_) {
        if (!root->survivesLoads_) {
            root->markDestroyed();
        }
    }
    eraseInOrder(roots_, [](const GameObject& root) { return root.destroyed_; });
    for (auto& root : roots_) {
        root->removeDestroyedChildren();
    }

    updatersStale_ = true;
    noteRootsChanged();
    activeScene_ = scene->name;
    activeSource_ = scene->source;
    const std::size_t first = roots_.size();
    for (auto& root : scene->roots) {
        roots_.push_back(std::move(root));
    }
    std::function<void(GameObject&)> makeLive = [&](GameObject& object) {
        object.live_ = true;
        for (auto& child : object.children_) {
            makeLive(*child);
        }
    };
    for (std::size_t i = first; i < roots_.size(); ++i) {
        makeLive(*roots_[i]);
    }
    const std::size_t last = roots_.size();
    for (std::size_t i = first; i < last && i < roots_.size(); ++i) {
        GameObject& root = *roots_[i];
        if (!root.destroyed_ && root.activeSelf_) {
            root.activateTree();
        }
    }
    if (sceneLoaded_) {
        sceneLoaded_(activeScene_);
    }
}

void Runtime::performPendingLoad() {
    if (pendingLoad_.empty()) {
        return;
    }
    std::string name = std::move(pendingLoad_);
    pendingLoad_.clear();
    if (!sceneSource_) {
        log_.error("cannot load scene " + quotedName(name) + ": no scene source");
        return;
    }
    std::string error;
    std::unique_ptr<SceneData> scene = sceneSource_(name, error);
    if (!scene) {
        // A broken scene file must not take the running scene with it.
        log_.error(error);
        return;
    }
    adoptScene(std::move(scene));
}

void Runtime::refreshLayout(bool listing) {
    const bool everything = rootsChanged_ || (listing && listStale_);
    if (everything || sceneChanged_) {
        view_.update(roots_, everything, listing);
        rootsChanged_ = false;
        sceneChanged_ = false;
        listStale_ = !listing;
    }
}

const std::vector<LayoutNode>& Runtime::layout() {
    // Headless, nothing is drawn: a tap lays out and lists nothing.
    refreshLayout(!listStale_);
    return view_.layout();
}

const DrawList& Runtime::drawList() {
    refreshLayout(true);
    return view_.drawList();
}

HitResult Runtime::hitTest(float x, float y) {
    return quibbix::hitTest(layout(), x, y);
}

HitResult Runtime::tap(float x, float y) {
    const HitResult hit = hitTest(x, y);
    tap(hit);
    return hit;
}

void Runtime::tap(const HitResult& hit) {
    if (hit.pressed != nullptr) {
        hit.pressed->press();
    }
}

void Runtime::setKeyHeld(const std::string& key, bool held) {
    if (held) {
        // A repeat of a key still held is no new press.
        if (heldKeys_.insert(key).second) {
            pressedKeys_.insert(key);
        }
    } else {
        heldKeys_.erase(key);
    }
}

void Runtime::notifyFocus(bool hasFocus) {
    focus_ = hasFocus;
    forEachObject([&](GameObject& object) {
        for (std::size_t i = 0; i < object.components_.size(); ++i) {
            Component& component = *object.components_[i];
            if (component.created_ && component.isActiveAndEnabled()) {
                component.onApplicationFocus(hasFocus);
            }
        }
    });
}

}  // namespace quibbix
