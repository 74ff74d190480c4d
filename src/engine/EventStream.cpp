/*
 * Buffers events between the code that reports them and the reader that asks for them. emit()
 * packs and stamps an event, then trims the queue from the front, and drain() unpacks the rest in
 * order and empties it. Both share the queue and the drop counters, which drain() resets.
 */
#include "engine/EventStream.h"

#include <utility>

namespace quibbix {

void EventStream::emit(std::string_view kind, nlohmann::json fields) {
    if (!enabled_) {
        return;
    }
    // The fields win over the stamp, as they always have.
    if (!fields.is_object()) {
        fields = nlohmann::json::object();
    }
    if (!fields.contains("kind")) {
        fields["kind"] = kind;
    }
    Queued event;
    event.time = time_ != nullptr ? *time_ : 0.0;
    event.frame = frame_ != nullptr ? *frame_ : 0;
    nlohmann::json::to_cbor(fields, event.packed);
    pending_.push_back(std::move(event));
    while (pending_.size() > limit_) {
        const Queued& oldest = pending_.front();
        droppedTime_ = oldest.time;
        droppedFrame_ = oldest.frame;
        ++dropped_;
        pending_.pop_front();
    }
}

nlohmann::json EventStream::drain() {
    nlohmann::json out = nlohmann::json::array();
    if (dropped_ > 0) {
        // Goes in first because dropped events are older than those still queued.
        out.push_back({{"t", droppedTime_}, {"frame", droppedFrame_}, {"kind", "dropped"}, {"count", dropped_}});
        dropped_ = 0;
    }
    for (const Queued& queued : pending_) {
        nlohmann::json event = nlohmann::json::from_cbor(queued.packed);
        // A `t` or `frame` given by the emitter stays.
        if (!event.contains("t")) {
            event["t"] = queued.time;
        }
        if (!event.contains("frame")) {
            event["frame"] = queued.frame;
        }
        out.push_back(std::move(event));
    }
    pending_.clear();
    return out;
}

}  // namespace quibbix
