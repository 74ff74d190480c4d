#include "engine/RoutineScheduler.h"

#include <algorithm>
#include <limits>

#include "engine/Runtime.h"

namespace quibbix {

namespace {
// Frame time is a sum of floating-point steps: 24 frames of 1/60 s must count
// as the 0.4 s they are.
constexpr double kTimeTolerance = 1e-6;
}  // namespace

Routine& Routine::operator=(Routine&& other) noexcept {
    if (this != &other) {
        if (handle_) {
            handle_.destroy();
        }
        handle_ = other.handle_;
        other.handle_ = {};
    }
    return *this;
}

Routine::~Routine() {
    if (handle_) {
        handle_.destroy();
    }
}

void detail::beginWait(Routine::promise_type& promise, Routine::Wait wait) {
    promise.wait = wait;
    promise.waitStartTime = promise.runtime->time();
    promise.waitStartFrame = promise.runtime->frameCount();
}

RoutineScheduler::~RoutineScheduler() {
    clear();
}

void RoutineScheduler::clear() {
    for (auto& handle : slots_) {
        if (handle) {
            handle.destroy();
            handle = {};
        }
    }
    slots_.clear();
}

void RoutineScheduler::start(Component& owner, Routine routine) {
    Routine::Handle handle = routine.release();
    if (!handle) {
        return;
    }
    handle.promise().owner = &owner;
    handle.promise().runtime = &runtime_;
    slots_.push_back(handle);
    ++resumeDepth_;
    step(slots_.size() - 1);
    --resumeDepth_;
    compact();
}

void RoutineScheduler::stopAll(const Component& owner) {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        Routine::Handle handle = slots_[i];
        if (!handle || handle.promise().owner != &owner) {
            continue;
        }
        if (handle.promise().running) {
            // Its frame is on the stack: destroyed once the current step returns.
            handle.promise().stopped = true;
        } else {
            drop(i);
        }
    }
    compact();
}

bool RoutineScheduler::waitHasEnded(const Routine::promise_type& promise) const {
    if (runtime_.frameCount() <= promise.waitStartFrame) {
        return false;  // every wait lasts into a later frame
    }
    switch (promise.wait) {
    case Routine::Wait::Seconds:
        return runtime_.time() - promise.waitStartTime + kTimeTolerance >= promise.waitSeconds;
    case Routine::Wait::NextFrame:
        return true;
    case Routine::Wait::Until:
        return promise.condition();
    case Routine::Wait::None:
        return false;
    }
    return false;
}

void RoutineScheduler::resumeDue() {
    ++resumeDepth_;
    // Routines started during this phase ran their first step already; they
    // are not looked at again until the next frame.
    const std::size_t count = slots_.size();
    for (std::size_t i = 0; i < count; ++i) {
        Routine::Handle handle = slots_[i];
        if (!handle || handle.promise().running) {
            continue;
        }
        auto& promise = handle.promise();
        // A condition may hide or destroy its own object, or stop its
        // component's routines: its frame must outlive the test.
        promise.running = true;
        const bool due = waitHasEnded(promise);
        promise.running = false;
        if (promise.stopped) {
            drop(i);
        } else if (due) {
            step(i);
        }
    }
    --resumeDepth_;
    compact();
}

void RoutineScheduler::step(std::size_t slot) {
    Routine::Handle handle = slots_[slot];
    auto& promise = handle.promise();
    promise.running = true;
    promise.wait = Routine::Wait::None;
    handle.resume();
    promise.running = false;
    if (promise.stopped || handle.done()) {
        drop(slot);
    }
}

void RoutineScheduler::drop(std::size_t slot) {
    Routine::Handle handle = slots_[slot];
    slots_[slot] = {};
    handle.destroy();
}

void RoutineScheduler::compact() {
    if (resumeDepth_ == 0) {
        std::erase_if(slots_, [](Routine::Handle handle) { return !handle; });
    }
}

double RoutineScheduler::idleSeconds() const {
    double idle = std::numeric_limits<double>::infinity();
    for (const Routine::Handle handle : slots_) {
        if (!handle || handle.promise().stopped) {
            continue;
        }
        const auto& promise = handle.promise();
        if (promise.wait == Routine::Wait::Until && promise.conditionOnInput) {
            continue;
        }
        if (promise.wait != Routine::Wait::Seconds) {
            return 0.0;
        }
        // Without the tolerance: a frame this long surely ends the wait.
        const double left = promise.waitStartTime + promise.waitSeconds - runtime_.time();
        idle = std::min(idle, std::max(0.0, left));
    }
    return idle;
}

std::size_t RoutineScheduler::count() const {
    return static_cast<std::size_t>(
        std::count_if(slots_.begin(), slots_.end(), [](Routine::Handle h) { return bool(h); }));
}

std::size_t RoutineScheduler::countOf(const Component& owner) const {
    return static_cast<std::size_t>(std::count_if(slots_.begin(), slots_.end(), [&owner](Routine::Handle h) {
        return h && h.promise().owner == &owner && !h.promise().stopped;
    }));
}

}  // namespace quibbix
