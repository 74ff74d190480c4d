#pragma once

#include <cstddef>
#include <vector>

#include "engine/Routine.h"

namespace quibbix {

class Component;
class Runtime;

// Owns the frames of all running routines and resumes them in the order they
// were started.
class RoutineScheduler {
public:
    explicit RoutineScheduler(Runtime& runtime) : runtime_(runtime) {}
    ~RoutineScheduler();
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    void start(Component& owner, Routine routine);
    void stopAll(const Component& owner);
    // Drops every routine; only for shutting the runtime down.
    void clear();
    // Frame phase: resume every routine whose wait has ended.
    void resumeDue();
    std::size_t count() const;
    // Seconds of frame time before a routine's wait may end: 0 while one
    // waits for a frame or a condition, infinity while none waits at all.
    double idleSeconds() const;
    std::size_t countOf(const Component& owner) const;

private:
    bool waitHasEnded(const Routine::promise_type& promise) const;
    void step(std::size_t slot);
    void drop(std::size_t slot);
    void compact();

    Runtime& runtime_;
    // Dropped routines leave an empty slot until the next compaction, so that
    // indices stay valid while a resume starts or stops other routines.
    std::vector<Routine::Handle> slots_;
    int resumeDepth_ = 0;
};

}  // namespace quibbix
