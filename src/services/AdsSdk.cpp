/*
 * Keeps the rewarded video's handlers in a list, each under its own id; the Attachment handed back
 * removes its handler by that id. Events are raised by id too, so handlers may change the list
 * while it is walked. An Attachment holds a plain pointer, so the ad must outlive it.
 */
#include "services/AdsSdk.h"

#include <algorithm>

namespace quibbix {

std::string_view rewardedVideoEventName(RewardedVideoEvent event) {
    switch (event) {
    case RewardedVideoEvent::Loaded:
        return "loaded";
    case RewardedVideoEvent::FailedToLoad:
        return "failed";
    case RewardedVideoEvent::Rewarded:
        return "rewarded";
    case RewardedVideoEvent::Closed:
        return "closed";
    }
    return "?";
}

RewardedVideoAd::Attachment& RewardedVideoAd::Attachment::operator=(Attachment&& other) noexcept {
    if (this != &other) {
        // Detaches the handler held so far; clearing the other's owner then leaves one Attachment
        // to detach the new one.
        reset();
        owner_ = other.owner_;
        id_ = other.id_;
        other.owner_ = nullptr;
    }
    return *this;
}

void RewardedVideoAd::Attachment::reset() {
    if (owner_ != nullptr) {
        owner_->detach(id_);
        owner_ = nullptr;
    }
}

RewardedVideoAd::Attachment RewardedVideoAd::attach(RewardedVideoEvent event, Handler handler) {
    const std::uint64_t id = nextId_++;
    handlers_.push_back(Entry{id, event, std::move(handler)});
    attached(event, true);
    return Attachment(this, id);
}

void RewardedVideoAd::detach(std::uint64_t id) {
    const auto entry = std::find_if(handlers_.begin(), handlers_.end(), [id](const Entry& e) { return e.id == id; });
    if (entry != handlers_.end()) {
        // Copied out first, because erasing invalidates `entry`.
        const RewardedVideoEvent event = entry->event;
        handlers_.erase(entry);
        attached(event, false);
    }
}

void RewardedVideoAd::raise(RewardedVideoEvent event, const RewardedVideoEventArgs& args) {
    // A handler may end its owner (and so detach handlers) or attach new ones:
    // the list is walked by id, each one looked up again before it is called.
    std::vector<std::uint64_t> due;
    for (const Entry& entry : handlers_) {
        if (entry.event == event) {
            due.push_back(entry.id);
        }
    }
    for (const std::uint64_t id : due) {
        const auto entry =
            std::find_if(handlers_.begin(), handlers_.end(), [id](const Entry& e) { return e.id == id; });
        if (entry != handlers_.end()) {
            // Called through a copy: a handler that detaches itself would otherwise destroy the
            // function while it runs.
            const Handler handler = entry->handler;
            handler(*this, args);
        }
    }
}

}  // namespace quibbix
