#include "engine/EventStream.h"

namespace quibbix {

void EventStream::emit(std::string_view kind, nlohmann::json fields) {
    if (!enabled_) {
        return;
    }
    nlohmann::json event = nlohmann::json::object();
    event["t"] = time_ != nullptr ? *time_ : 0.0;
    event["frame"] = frame_ != nullptr ? *frame_ : 0;
    event["kind"] = kind;
    for (auto& [key, value] : fields.items()) {
        event[key] = std::move(value);
    }
    pending_.push_back(std::move(event));
    while (pending_.size() > limit_) {
        const nlohmann::json& oldest = pending_.front();
        droppedTime_ = oldest["t"].get<double>();
        droppedFrame_ = oldest["frame"].get<std::uint64_t>();
        ++dropped_;
        pending_.pop_front();
    }
}

nlohmann::json EventStream::drain() {
    nlohmann::json out = nlohmann::json::array();
    if (dropped_ > 0) {
        out.push_back({{"t", droppedTime_}, {"frame", droppedFrame_}, {"kind", "dropped"}, {"count", dropped_}});
        dropped_ = 0;
    }
    for (auto& event : pending_) {
        out.push_back(std::move(event));
    }
    pending_.clear();
    return out;
}

}  // namespace quibbix
