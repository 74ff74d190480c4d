#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>

namespace quibbix {

class Component;
class Runtime;

// A timed sequence owned by a component: a C++20 coroutine that waits with
// `co_await seconds(..)`, `co_await nextFrame()` or `co_await until(..)`.
class Routine {
public:
    enum class Wait { None, Seconds, NextFrame, Until };

    struct promise_type {
        Component* owner = nullptr;
        Runtime* runtime = nullptr;
        Wait wait = Wait::None;
        double waitStartTime = 0.0;
        double waitSeconds = 0.0;
        std::uint64_t waitStartFrame = 0;
        std::function<bool()> condition;
        // The condition changes only in a frame's input step.
        bool conditionOnInput = false;
        // Set while the routine's body runs or its condition is tested; a stop
        // then only marks it.
        bool running = false;
        bool stopped = false;

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        // Suspended until started, so the runtime registers it before its first step.
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { std::terminate(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    Routine(Routine&& other) noexcept : handle_(other.handle_) { other.handle_ = {}; }
    Routine& operator=(Routine&& other) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    // Hands the coroutine frame over to the runtime.
    Handle release() {
        Handle handle = handle_;
        handle_ = {};
        return handle;
    }

private:
    explicit Routine(Handle handle) : handle_(handle) {}
    Handle handle_;
};

namespace detail {
void beginWait(Routine::promise_type& promise, Routine::Wait wait);
}

// Ends on the first later frame at which at least `duration` seconds of frame
// time have passed since the wait began.
struct WaitSeconds {
    double duration;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle handle) const {
        handle.promise().waitSeconds = duration;
        detail::beginWait(handle.promise(), Routine::Wait::Seconds);
    }
    void await_resume() const noexcept {}
};

struct WaitNextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle handle) const { detail::beginWait(handle.promise(), Routine::Wait::NextFrame); }
    void await_resume() const noexcept {}
};

// Tested once per frame, first on the next frame.
struct WaitUntil {
    std::function<bool()> condition;
    bool onInput = false;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle handle) {
        handle.promise().condition = std::move(condition);
        handle.promise().conditionOnInput = onInput;
        detail::beginWait(handle.promise(), Routine::Wait::Until);
    }
    void await_resume() const noexcept {}
};

inline WaitSeconds seconds(double duration) {
    return WaitSeconds{duration};
}
inline WaitNextFrame nextFrame() {
    return {};
}
inline WaitUntil until(std::function<bool()> condition) {
    return WaitUntil{std::move(condition)};
}
// The same, for a condition that only input makes true: a service's result or
// a focus change. Tested as often, but an idle window may sleep on it, since
// what makes it true wakes the window.
inline WaitUntil untilInput(std::function<bool()> condition) {
    return WaitUntil{std::move(condition), true};
}

}  // namespace quibbix
