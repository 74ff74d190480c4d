// Cost of one steady logic frame (every-frame calls, routines, tweens) and of
// starting a routine. Every heap allocation in the bench binary is counted, so
// the steady frame can prove it allocates nothing.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Reflection.h"
#include "engine/Runtime.h"
#include "engine/widgets/Widgets.h"

// ---- counting global allocator ------------------------------------------------------

namespace {

std::atomic<std::uint64_t> allocations{0};

void* allocate(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    const auto align = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a size that is a multiple of the alignment.
    return std::aligned_alloc(align, (size + align - 1) / align * align);
}

// Out of line, so that the compiler does not pair an inlined free() with the
// operator new at the call site and warn about a mismatch.
[[gnu::noinline]] void release(void* p) noexcept {
    std::free(p);
}

}  // namespace

void* operator new(std::size_t size) {
    if (void* p = allocate(size)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
    return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    if (void* p = allocateAligned(size, alignment)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return operator new(size, alignment);
}
void operator delete(void* p) noexcept {
    release(p);
}
void operator delete[](void* p) noexcept {
    release(p);
}
void operator delete(void* p, std::size_t /*size*/) noexcept {
    release(p);
}
void operator delete[](void* p, std::size_t /*size*/) noexcept {
    release(p);
}
void operator delete(void* p, std::align_val_t /*alignment*/) noexcept {
    release(p);
}
void operator delete[](void* p, std::align_val_t /*alignment*/) noexcept {
    release(p);
}
void operator delete(void* p, std::size_t /*size*/, std::align_val_t /*alignment*/) noexcept {
    release(p);
}
void operator delete[](void* p, std::size_t /*size*/, std::align_val_t /*alignment*/) noexcept {
    release(p);
}

namespace quibbix {
namespace {

// Stands in for a game component: a little work every frame and, on some of
// them, a routine parked on a wait that never ends.
class Spinner : public Component {
public:
    bool parkRoutine = false;
    bool waitForCondition = false;
    float angle = 0.0F;

    void start() override {
        if (parkRoutine) {
            startRoutine(waitForCondition ? parkUntil() : parkSeconds());
        }
    }
    void update() override {
        angle += runtime().deltaTime();
        gameObject().localScale.x = 1.0F + 0.001F * angle;
    }

    Routine parkSeconds() { co_await seconds(1e9); }
    Routine parkUntil() {
        co_await until([this] { return angle < 0.0F; });
    }
    Routine endAtOnce() { co_return; }
};

struct Bench {
    TypeRegistry types;
    Log log;
    Runtime runtime{types, log};

    Bench() {
        registerWidgetTypes(types);
        log.setEchoToStderr(false);
    }
};

// 4 roots x (1 + 7 children x (1 + 6 grandchildren)) = 200 objects. Every
// object has a layout rectangle; texts, images and buttons are sprinkled in;
// every fourth object runs a Spinner (unless `withSpinners` is false, as in the
// game's scenes, where no component has an every-frame call), and each Spinner
// parks one routine, alternately on seconds(1e9) and on a condition that stays
// false.
void buildScene(Runtime& runtime, int tweens, bool withSpinners = true) {
    int index = 0;
    int spinners = 0;
    auto dress = [&](GameObject& object) {
        object.addComponent<RectTransform>();
        if (index % 3 == 0) {
            object.addComponent<Text>().text = "Label " + std::to_string(index);
        }
        if (index % 5 == 0) {
            object.addComponent<Image>();
        }
        if (index % 10 == 0) {
            object.addComponent<Button>();
        }
        if (withSpinners && index % 4 == 0) {
            auto& spinner = object.addComponent<Spinner>();
            spinner.parkRoutine = true;
            spinner.waitForCondition = (spinners++ % 2) == 1;
        }
        if (index < tweens) {
            runtime.startTween(object, TweenProperty::AnchoredY, 1000.0F, 1e9F);
        }
        ++index;
    };
    for (int r = 0; r < 4; ++r) {
        GameObject& root = runtime.createObject("Root" + std::to_string(r));
        dress(root);
        for (int c = 0; c < 7; ++c) {
            GameObject& child = root.addChild("Child" + std::to_string(c));
            dress(child);
            for (int g = 0; g < 6; ++g) {
                dress(child.addChild("Leaf" + std::to_string(g)));
            }
        }
    }
}

void BM_SteadyFrame(benchmark::State& state) {
    Bench bench;
    buildScene(bench.runtime, static_cast<int>(state.range(0)));
    // First enables run and the routines park during the first frames.
    for (int i = 0; i < 3; ++i) {
        bench.runtime.frame(1.0 / 60.0);
    }
    if (bench.runtime.routines().count() != 50) {
        state.SkipWithError("expected 50 waiting routines");
        return;
    }
    const std::uint64_t before = allocations.load(std::memory_order_relaxed);
    for (auto _ : state) {
        bench.runtime.frame(1.0 / 60.0);
    }
    const std::uint64_t allocated = allocations.load(std::memory_order_relaxed) - before;
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(allocated) / static_cast<double>(state.iterations()));
    state.counters["routines"] = static_cast<double>(bench.runtime.routines().count());
    state.counters["tweens"] = static_cast<double>(bench.runtime.tweens().count());
}
BENCHMARK(BM_SteadyFrame)->ArgName("tweens")->Arg(0)->Arg(20);

// The same tree of widgets with nothing to call every frame.
void BM_SteadyFrameWidgetsOnly(benchmark::State& state) {
    Bench bench;
    buildScene(bench.runtime, 0, /*withSpinners=*/false);
    for (int i = 0; i < 3; ++i) {
        bench.runtime.frame(1.0 / 60.0);
    }
    const std::uint64_t before = allocations.load(std::memory_order_relaxed);
    for (auto _ : state) {
        bench.runtime.frame(1.0 / 60.0);
    }
    const std::uint64_t allocated = allocations.load(std::memory_order_relaxed) - before;
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(allocated) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_SteadyFrameWidgetsOnly);

// A routine whose body ends at once: create, first step, drop.
void BM_StartRoutineThatEndsAtOnce(benchmark::State& state) {
    Bench bench;
    auto& spinner = bench.runtime.createObject("Host").addComponent<Spinner>();
    const std::uint64_t before = allocations.load(std::memory_order_relaxed);
    for (auto _ : state) {
        spinner.startRoutine(spinner.endAtOnce());
    }
    const std::uint64_t allocated = allocations.load(std::memory_order_relaxed) - before;
    state.counters["allocs_per_start"] =
        benchmark::Counter(static_cast<double>(allocated) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_StartRoutineThatEndsAtOnce);

// A routine that parks on a wait and is stopped again.
void BM_StartAndStopWaitingRoutine(benchmark::State& state) {
    Bench bench;
    auto& spinner = bench.runtime.createObject("Host").addComponent<Spinner>();
    const std::uint64_t before = allocations.load(std::memory_order_relaxed);
    for (auto _ : state) {
        spinner.startRoutine(spinner.parkSeconds());
        spinner.stopAllRoutines();
    }
    const std::uint64_t allocated = allocations.load(std::memory_order_relaxed) - before;
    state.counters["allocs_per_start"] =
        benchmark::Counter(static_cast<double>(allocated) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_StartAndStopWaitingRoutine);

}  // namespace
}  // namespace quibbix

BENCHMARK_MAIN();
