#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "engine/LayoutFrame.h"
#include "engine/Ref.h"
#include "engine/Reflection.h"
#include "engine/Vec.h"

namespace quibbix {

class Button;
class Runtime;

// A node of the scene tree: owns its children and its components.
class GameObject {
public:
    GameObject(Runtime& runtime, std::string name);
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    const std::string& name() const { return name_; }
    std::string path() const;
    GameObject* parent() const { return parent_; }
    const std::vector<std::unique_ptr<GameObject>>& children() const { return children_; }
    GameObject* findChild(std::string_view name) const;
    Runtime& runtime() const { return *runtime_; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const;
    // Showing creates and enables what became active; hiding disables it and
    // stops every routine on and below this object.
    void setActive(bool active);

    bool isDestroyed() const { return destroyed_; }
    bool survivesLoads() const { return survivesLoads_; }
    // A marked object below the root is moved to the root when a scene loads.
    void markSurvivesLoads();

    const Vec3& localPosition() const { return localPosition_; }
    void setLocalPosition(const Vec3& position);
    const Vec3& localScale() const { return localScale_; }
    void setLocalScale(const Vec3& scale);

    // What places this object changed (its subtree is laid out again), or
    // only what it draws (its own draw commands are listed again). Setters
    // call these; a write they cannot see (a reflected field) calls the first.
    void notePlacementChanged();
    void noteLooksChanged();

    GameObject& addChild(std::string name);
    // Adds a child built elsewhere (the scene loader); it must not be live yet.
    void adoptChild(std::unique_ptr<GameObject> child);

    template <class T>
    T& addComponent() {
        auto component = std::make_unique<T>();
        T& result = *component;
        attach(std::move(component), typeInfoOf<T>());
        return result;
    }
    // Components created by the scene loader come with their type.
    Component& attach(std::unique_ptr<Component> component, const TypeInfo& type);

    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    template <class T>
    T* getComponent() const {
        for (const auto& component : components_) {
            if (auto* match = dynamic_cast<T*>(component.get()); match != nullptr && !match->isDestroyed()) {
                return match;
            }
        }
        return nullptr;
    }
    Component* getComponent(const TypeInfo& type) const;

    const std::shared_ptr<Anchor>& anchor() const { return anchor_; }

private:
    friend class Runtime;
    friend class Component;
    friend class DrawListBuilder;

    // Marks the way down from the root to here, up to the first ancestor
    // marked already.
    void noteChangedHere();

    std::unique_ptr<GameObject> releaseChild(GameObject& child);
    // Creation and enabling of everything that is active in hierarchy below here.
    void activateTree();
    void deactivateTree();
    // Creates the component if it is not yet, then enables it, unless its
    // awake hid or destroyed it.
    void bringUp(Component& component);
    void markDestroyed();
    void removeDestroyedChildren();

    Runtime* runtime_;
    std::string name_;
    GameObject* parent_ = nullptr;
    std::vector<std::unique_ptr<GameObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    std::shared_ptr<Anchor> anchor_;
    bool activeSelf_ = true;
    bool destroyed_ = false;
    bool survivesLoads_ = false;
    // False while the object is being built and not yet part of the live scene.
    bool live_ = false;

    Vec3 localPosition_{};
    Vec3 localScale_{1.0F, 1.0F, 1.0F};
    // Kept by the runtime's DrawListBuilder: what its last update made of
    // this object, and what changed since. Inside a hidden subtree these may
    // be stale: showing it lays the whole subtree out again.
    struct Built {
        LayoutFrame frame;
        // Its own button, or the nearest ancestor's.
        Button* button = nullptr;
        // Layout nodes and draw commands of the subtree, and its own commands.
        std::uint32_t nodes = 0;
        std::uint32_t commands = 0;
        std::uint32_t ownCommands = 0;
    };
    Built built_;
    bool placementChanged_ = true;
    bool looksChanged_ = true;
    bool changedBelow_ = false;
};

// Walks "Root/Child/Grandchild" down from a list of roots, skipping destroyed objects.
GameObject* findByPath(const std::vector<std::unique_ptr<GameObject>>& roots, std::string_view path);

template <class T>
T* findComponent(GameObject& object) {
    return object.getComponent<T>();
}

}  // namespace quibbix
