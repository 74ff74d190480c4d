#pragma once

#include <algorithm>
#include <memory>
#include <vector>

namespace quibbix {

// An ordered list of callbacks. Subscribe and unsubscribe swap in a new list
// in one step, so a callback that changes the list while it is raised cannot
// disturb the raise in progress.
template <class... Args>
class ProfileEvent {
public:
    using Callback = void (*)(Args...);

    void subscribe(Callback callback) {
        auto next = std::make_shared<std::vector<Callback>>(*callbacks_);
        next->push_back(callback);
        callbacks_ = std::move(next);
    }
    // Removes the most recently added equal callback; nothing when there is none.
    void unsubscribe(Callback callback) {
        auto it = std::find(callbacks_->rbegin(), callbacks_->rend(), callback);
        if (it == callbacks_->rend()) {
            return;
        }
        auto next = std::make_shared<std::vector<Callback>>(*callbacks_);
        next->erase(next->begin() + (std::distance(it, callbacks_->rend()) - 1));
        callbacks_ = std::move(next);
    }
    void raise(Args... args) const {
        auto snapshot = callbacks_;
        for (Callback callback : *snapshot) {
            callback(args...);
        }
    }
    const std::vector<Callback>& callbacks() const { return *callbacks_; }

private:
    std::shared_ptr<const std::vector<Callback>> callbacks_ = std::make_shared<const std::vector<Callback>>();
};

}  // namespace quibbix
