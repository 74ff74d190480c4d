#pragma once

#include <memory>
#include <vector>

namespace quibbix {

// The standard library leaves to each implementation the order in which
// clear() and erase() destroy elements (libstdc++ front to back, libc++ back
// to front). The destructors of scene objects and components are seen (a
// component lets go of its sounds, a test's journal records it), so the
// scene's lists say their order: front to back, which is tree order.
// Any element that lets go by reset() will do (an owner, an attachment).
template <class T>
void destroyInOrder(std::vector<T>& items) {
    for (auto& item : items) {
        item.reset();
    }
    items.clear();
}

// Destroys, front to back, the items `doomed` picks; the others keep their order.
template <class T, class Doomed>
void eraseInOrder(std::vector<std::unique_ptr<T>>& items, Doomed doomed) {
    auto kept = items.begin();
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (doomed(**it)) {
            it->reset();
            continue;
        }
        if (kept != it) {
            *kept = std::move(*it);
        }
        ++kept;
    }
    items.erase(kept, items.end());
}

}  // namespace quibbix
