/*
 * Keeps a tree of objects with their components and carries changes of placement, visibility and
 * lifetime through it. Setters mark the object and the way down to it from the root, so an update
 * can find what changed. Showing and hiding walk the live subtree and run the component hooks on
 * the way. Destruction takes two steps: markDestroyed() flags a subtree and clears its anchors at
 * once, and removeDestroyedChildren() frees the memory later.
 */
#include "engine/GameObject.h"

#include <algorithm>

#include "engine/InOrder.h"
#include "engine/Runtime.h"

namespace quibbix {

GameObject::GameObject(Runtime& runtime, std::string name)
    : runtime_(&runtime), name_(std::move(name)), anchor_(std::make_shared<Anchor>()) {
    anchor_->object = this;
}

GameObject::~GameObject() {
    // The anchor is shared and can outlive this object. It is cleared first, so that destructors
    // run below already read null through it.
    anchor_->object = nullptr;
    // Children go first so that no component outlives the object it sits on.
    destroyInOrder(children_);
    destroyInOrder(components_);
}

std::string GameObject::path() const {
    return parent_ != nullptr ? parent_->path() + "/" + name_ : name_;
}

GameObject* GameObject::findChild(std::string_view childName) const {
    for (const auto& child : children_) {
        if (!child->destroyed_ && child->name_ == childName) {
            return child.get();
        }
    }
    return nullptr;
}

bool GameObject::activeInHierarchy() const {
    for (const GameObject* node = this; node != nullptr; node = node->parent_) {
        if (!node->activeSelf_) {
            return false;
        }
    }
    return true;
}

void GameObject::setLocalPosition(const Vec3& position) {
    // Writing an equal value marks nothing, so it causes no new layout.
    if (!(localPosition_ == position)) {
        localPosition_ = position;
        notePlacementChanged();
    }
}

void GameObject::setLocalScale(const Vec3& scale) {
    if (!(localScale_ == scale)) {
        localScale_ = scale;
        notePlacementChanged();
    }
}

void GameObject::notePlacementChanged() {
    placementChanged_ = true;
    noteChangedHere();
}

void GameObject::noteLooksChanged() {
    looksChanged_ = true;
    noteChangedHere();
}

void GameObject::noteChangedHere() {
    runtime_->noteChange();
    GameObject* above = parent_;
    // A marked ancestor has its own ancestors marked too, so the climb may end there. In Root/A/B,
    // a first change to B marks A and then Root; a second one finds A marked and stops at once.
    while (above != nullptr && !above->changedBelow_) {
        above->changedBelow_ = true;
        above = above->parent_;
    }
    // Stopped below the root: an earlier change marked the rest of the way.
    if (above == nullptr) {
        runtime_->noteSceneChanged();
    }
}

void GameObject::setActive(bool active) {
    if (activeSelf_ == active || destroyed_) {
        return;
    }
    const bool parentActive = parent_ == nullptr || parent_->activeInHierarchy();
    activeSelf_ = active;
    notePlacementChanged();
    if (live_) {
        runtime_->noteActiveChanged();
    }
    // Under a hidden parent only the flag changes. The parent's own activateTree() reads
    // activeSelf_ later and brings this object up then.
    if (!live_ || !parentActive) {
        return;
    }
    if (active) {
        activateTree();
    } else {
        deactivateTree();
    }
}

void GameObject::activateTree() {
    // Hooks may add components, hide this object or destroy it: re-check each time.
    for (std::size_t i = 0; i < components_.size(); ++i) {
        if (destroyed_ || !activeInHierarchy()) {
            return;
        }
        Component& component = *components_[i];
        // Enabled already: added by an earlier hook of this same pass.
        if (!component.destroyed_ && !component.enabled_) {
            bringUp(component);
        }
    }
    for (std::size_t i = 0; i < children_.size(); ++i) {
        GameObject& child = *children_[i];
        if (destroyed_ || !activeInHierarchy()) {
            return;
        }
        if (!child.destroyed_ && child.activeSelf_) {
            child.activateTree();
        }
    }
}

void GameObject::deactivateTree() {
    for (std::size_t i = 0; i < components_.size(); ++i) {
        Component& component = *components_[i];
        // A component that was not created has not been enabled through bringUp() either, so there
        // is nothing to disable.
        if (!component.destroyed_ && component.created_) {
            component.disable();
        }
    }
    for (std::size_t i = 0; i < children_.size(); ++i) {
        GameObject& child = *children_[i];
        // A child hidden by its own flag is skipped with its whole subtree, as activateTree()
        // skips it.
        if (!child.destroyed_ && child.activeSelf_) {
            child.deactivateTree();
        }
    }
}

void GameObject::bringUp(Component& component) {
    if (!component.created_) {
        component.create();
        // Its awake may have hidden or destroyed it.
        if (component.destroyed_ || destroyed_ || !activeInHierarchy()) {
            return;
        }
    }
    component.enable();
}

void GameObject::markSurvivesLoads() {
    survivesLoads_ = true;
}

GameObject& GameObject::addChild(std::string childName) {
    auto child = std::make_unique<GameObject>(*runtime_, std::move(childName));
    GameObject& result = *child;
    // Nothing is activated here, as the new child has no components yet. It needs the live flag so
    // that attach() brings up the ones it is given later.
    child->live_ = live_;
    adoptChild(std::move(child));
    if (destroyed_) {
        result.markDestroyed();  // it goes with its parent at the end of the frame
    }
    return result;
}

void GameObject::adoptChild(std::unique_ptr<GameObject> child) {
    child->parent_ = this;
    children_.push_back(std::move(child));
    notePlacementChanged();
}

// Passes ownership to the caller, or gives null when `child` is not directly below this object.
// The parent pointer is left for the next owner to set, as adoptChild() does.
std::unique_ptr<GameObject> GameObject::releaseChild(GameObject& child) {
    auto it = std::find_if(children_.begin(), children_.end(), [&](const auto& c) { return c.get() == &child; });
    if (it == children_.end()) {
        return nullptr;
    }
    std::unique_ptr<GameObject> released = std::move(*it);
    children_.erase(it);
    return released;
}

Component& GameObject::attach(std::unique_ptr<Component> component, const TypeInfo& type) {
    Component& result = *component;
    // The owner and the type must be in place before bringUp(), which runs the component's hooks.
    component->object_ = this;
    component->type_ = &type;
    component->updates_ = type.updates;
    components_.push_back(std::move(component));
    // A rectangle or a button places the subtree; anything else may draw.
    notePlacementChanged();
    // Otherwise the component waits, not created, until activateTree() reaches it.
    if (live_ && !destroyed_ && activeInHierarchy()) {
        bringUp(result);
    }
    return result;
}

Component* GameObject::getComponent(const TypeInfo& type) const {
    for (const auto& component : components_) {
        // Matches this exact type only, whereas the template version uses dynamic_cast and accepts
        // derived types too.
        if (component->type_ == &type && !component->destroyed_) {
            return component.get();
        }
    }
    return nullptr;
}

void GameObject::markDestroyed() {
    if (destroyed_) {
        return;
    }
    destroyed_ = true;
    // References through the anchor turn null now, although the object stays in memory until it is
    // removed.
    anchor_->object = nullptr;
    if (live_) {
        runtime_->noteActiveChanged();
    }
    for (auto& component : components_) {
        component->markDestroyed();
    }
    for (auto& child : children_) {
        child->markDestroyed();
    }
}

void GameObject::removeDestroyedChildren() {
    // Removing first means that the recursion below visits survivors only.
    eraseInOrder(children_, [](const GameObject& child) { return child.destroyed_; });
    eraseInOrder(components_, [](const Component& component) { return component.destroyed_; });
    for (auto& child : children_) {
        child->removeDestroyedChildren();
    }
}

GameObject* findByPath(const std::vector<std::unique_ptr<GameObject>>& roots, std::string_view path) {
    GameObject* current = nullptr;
    std::size_t begin = 0;
    while (true) {
        // For "Menu/Play" the first turn finds the slash at 4 and looks for "Menu" among the
        // roots. The next begins at 5, finds no slash and returns the child "Play", or null. Among
        // equal names the first in tree order wins.
        const std::size_t end = path.find('/', begin);
        const std::string_view name =
            path.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
        if (current == nullptr) {
            auto it = std::find_if(roots.begin(), roots.end(),
                                   [&](const auto& root) { return !root->isDestroyed() && root->name() == name; });
            current = it == roots.end() ? nullptr : it->get();
        } else {
            current = current->findChild(name);
        }
        if (current == nullptr || end == std::string_view::npos) {
            return current;
        }
        begin = end + 1;
    }
}

}  // namespace quibbix
