#pragma once

#include <string>
#include <utility>

#include "engine/Ref.h"
#include "engine/Routine.h"

namespace quibbix {

class GameObject;
class Runtime;
struct TypeInfo;

// Behaviour attached to a scene object. The runtime calls the hooks in the
// order documented in docs/runtime.md.
class Component {
public:
    Component();
    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    // Once, when the object is first active.
    virtual void awake() {}
    // Each time the component becomes active in hierarchy.
    virtual void onEnable() {}
    // Each time it stops being active in hierarchy after an enable; a destroy
    // makes no further calls.
    virtual void onDisable() {}
    // Once, before the first every-frame call.
    virtual void start() {}
    virtual void update() {}
    virtual void onApplicationFocus(bool /*hasFocus*/) {}

    GameObject& gameObject() const { return *object_; }
    Runtime& runtime() const;
    const TypeInfo& type() const { return *type_; }
    bool isDestroyed() const { return destroyed_; }
    bool isActiveAndEnabled() const;

    // Runs the routine's first step at once, up to its first wait.
    void startRoutine(Routine routine);
    // Also safe from inside one of this component's routines: that routine
    // finishes its current step and is then dropped.
    void stopAllRoutines();

    const std::shared_ptr<Anchor>& anchor() const { return anchor_; }

protected:
    // For the widgets' setters: a field that places the object (and so its
    // subtree), or one that only changes what it draws, tells the layout
    // when its value really changes.
    template <class T, class V>
    void placementField(T& field, V&& value) {
        if (!(field == value)) {
            field = std::forward<V>(value);
            notePlacementChanged();
        }
    }
    template <class T, class V>
    void looksField(T& field, V&& value) {
        if (!(field == value)) {
            field = std::forward<V>(value);
            noteLooksChanged();
        }
    }
    void notePlacementChanged();
    void noteLooksChanged();

private:
    friend class GameObject;
    friend class Runtime;

    // The lifecycle transitions, each written once; GameObject and Runtime
    // decide when they apply.
    void create();
    void enable();
    // Stops the routines first; an onDisable only follows an onEnable.
    void disable();
    // False when it was destroyed already.
    bool markDestroyed();

    GameObject* object_ = nullptr;
    const TypeInfo* type_ = nullptr;
    std::shared_ptr<Anchor> anchor_;
    // It overrides update(): only such components are visited every frame.
    bool updates_ = false;
    bool created_ = false;
    bool started_ = false;
    bool enabledOnce_ = false;
    // Between an onEnable and its onDisable: keeps the two paired when hooks
    // hide the object or add components while a tree is being shown.
    bool enabled_ = false;
    bool destroyed_ = false;
};

}  // namespace quibbix
