#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quibbix {

// What the headless front end reports with `events`: every log line, sound,
// scene load and service call, stamped with the frame time and number.
class EventStream {
public:
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool enabled() const { return enabled_; }
    void setClock(const double* time, const std::uint64_t* frame) {
        time_ = time;
        frame_ = frame;
    }
    void emit(std::string_view kind, nlohmann::json fields = nlohmann::json::object());
    // Everything since the previous call, in order.
    nlohmann::json drain();

private:
    bool enabled_ = false;
    const double* time_ = nullptr;
    const std::uint64_t* frame_ = nullptr;
    std::vector<nlohmann::json> pending_;
};

}  // namespace quibbix
