#pragma once

#include <memory>
#include <type_traits>

namespace quibbix {

class GameObject;
class Component;

// What a weak reference points at; cleared the moment its target is destroyed.
struct Anchor {
    GameObject* object = nullptr;
    Component* component = nullptr;
};

// A weak handle to a scene object or a component. It reads as empty as soon as
// the target is destroyed, so it never dangles. Copying it allocates nothing.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}  // NOLINT(google-explicit-constructor): reads like a pointer
    Ref(T* target) {        // NOLINT(google-explicit-constructor)
        if (target != nullptr) {
            anchor_ = target->anchor();
        }
    }

    T* get() const {
        if (!anchor_) {
            return nullptr;
        }
        if constexpr (std::is_same_v<T, GameObject>) {
            return anchor_->object;
        } else {
            return static_cast<T*>(anchor_->component);
        }
    }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }
    bool operator==(const Ref& other) const { return get() == other.get(); }
    void reset() { anchor_.reset(); }

private:
    std::shared_ptr<Anchor> anchor_;
};

}  // namespace quibbix
