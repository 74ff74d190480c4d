#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quibbix {

// What the headless front end reports with `events`: every log line, sound,
// scene load and service call, stamped with the frame time and number.
//
// The queue is bounded, so a reader that never drains it costs a fixed amount
// of memory: past the limit the oldest events are dropped, and the next drain
// starts with one event of kind "dropped" that counts them.
//
// A queued event is kept packed (its kind and fields as CBOR, most of them in
// the string's own small buffer) and made JSON again only when drained: a
// script that never reads `events` should not pay for a tree of nodes each.
class EventStream {
public:
    static constexpr std::size_t kDefaultLimit = 10000;

    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool enabled() const { return enabled_; }
    void setClock(const double* time, const std::uint64_t* frame) {
        time_ = time;
        frame_ = frame;
    }
    // At least 1; events beyond a lowered limit go at the next emit.
    void setLimit(std::size_t limit) { limit_ = limit == 0 ? 1 : limit; }
    std::size_t limit() const { return limit_; }
    void emit(std::string_view kind, nlohmann::json fields = nlohmann::json::object());
    // Everything since the previous call, in order.
    nlohmann::json drain();
    std::size_t pending() const { return pending_.size(); }

private:
    bool enabled_ = false;
    const double* time_ = nullptr;
    const std::uint64_t* frame_ = nullptr;
    std::size_t limit_ = kDefaultLimit;
    struct Queued {
        double time = 0.0;
        std::uint64_t frame = 0;
        std::string packed;
    };
    std::deque<Queued> pending_;
    // Since the last drain; the newest dropped event's stamp goes with the count.
    std::uint64_t dropped_ = 0;
    double droppedTime_ = 0.0;
    std::uint64_t droppedFrame_ = 0;
};

}  // namespace quibbix
