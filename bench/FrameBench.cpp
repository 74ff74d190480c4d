// Cost of one steady frame: logic only (every-frame calls, routines, tweens)
// on a synthetic scene, and the real main scene with its layout and draw list
// built every frame, on the home screen and during a timed question; and of
// starting a routine. Every heap allocation in the bench binary is counted:
// a steady frame that allocates makes the run exit non-zero.
// `--check-allocations` only runs the steady frames and checks that;
// `--run-frames CASE N` runs one of them N times, for callgrind (bench/run.py).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>

#include "headless/HeadlessGame.h"
#include "engine/DrawListBuilder.h"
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
        Vec3 scale = gameObject().localScale();
        scale.x = 1.0F + 0.001F * angle;
        gameObject().setLocalScale(scale);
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
            object.addComponent<Text>().setText("Label " + std::to_string(index));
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

// ---- steady frames ------------------------------------------------------------------

constexpr double kFrameSeconds = 1.0 / 60.0;

// Set by any steady frame that allocated: the run then fails.
bool steadyFrameAllocated = false;

// How a frame's layout and draw list are made: not at all (logic only), by
// the runtime (again only where something changed), or the whole scene
// from scratch, as every frame did before.
enum class Drawn { No, Incremental, Full };

// One frame of a whole scene as a front end runs it: logic, then the layout
// and the draw list a renderer would read.
class SteadyScene {
public:
    virtual ~SteadyScene() = default;
    virtual Runtime& runtime() = 0;
    // Empty when the scene is ready for steady frames.
    virtual std::string prepare() = 0;

    void frame() {
        logicFrame();
        if (drawn_ != Drawn::No) {
            drawFrame();
        }
    }
    // Apart and never inlined, so that a profiler can tell the two costs.
    [[gnu::noinline]] void logicFrame() {
        runtime().frame(kFrameSeconds);
        keepSteady();
    }
    [[gnu::noinline]] void drawFrame() {
        if (drawn_ == Drawn::Full) {
            layoutScene(runtime().roots(), fullLayout_);
            buildDrawList(fullLayout_, fullList_);
            benchmark::DoNotOptimize(fullList_.commands.data());
        } else {
            benchmark::DoNotOptimize(runtime().drawList().commands.data());
        }
    }
    std::size_t commandCount() {
        return drawn_ == Drawn::Full ? fullList_.commands.size() : runtime().drawList().commands.size();
    }
    void setDrawn(Drawn drawn) { drawn_ = drawn; }

protected:
    // Holds the scene in the state being measured.
    virtual void keepSteady() {}

private:
    Drawn drawn_ = Drawn::Incremental;
    std::vector<LayoutNode> fullLayout_;
    DrawList fullList_;
};

class SyntheticScene : public SteadyScene {
public:
    explicit SyntheticScene(int tweens) : tweens_(tweens) {}
    Runtime& runtime() override { return bench_.runtime; }
    std::string prepare() override {
        buildScene(bench_.runtime, tweens_);
        // First enables run and the routines park during the first frames;
        // the first draw list sizes its storage.
        for (int i = 0; i < 3; ++i) {
            frame();
        }
        return bench_.runtime.routines().count() == 50 ? "" : "expected 50 waiting routines";
    }

private:
    Bench bench_;
    int tweens_;
};

// The real main scene behind the control protocol, as the game runs it.
class MainScene : public SteadyScene {
public:
    enum class Screen { Home, TimedQuestion };

    explicit MainScene(Screen screen) : screen_(screen), game_(options()) {}
    Runtime& runtime() override { return game_.runtime(); }

    std::string prepare() override {
        std::string error;
        if (!game_.start("MainScene", error)) {
            return error;
        }
        if (screen_ == Screen::TimedQuestion) {
            // The first question has no timer: answer it right, then wait for
            // the next one to slide in and its bar to start draining.
            for (const char* line :
                 {"set GamePlayScript.active true", "call GamePlayScript.onPlayClick AnswerTypeGame", "step"}) {
                if (auto failed = command(line); !failed.empty()) {
                    return failed;
                }
            }
            static const char* answers[] = {"onAnsButtonOneClick", "onAnsButtonTwoClick", "onAnsButtonThreeClick"};
            const Json key = game_.execute("get GamePlayScript.ansValue")["value"];
            if (!key.is_number_integer() || key.get<int>() < 1 || key.get<int>() > 3) {
                return "no answer to pick";
            }
            if (auto failed = command(std::string("press GamePlayScript.") + answers[key.get<int>() - 1]);
                !failed.empty()) {
                return failed;
            }
            if (auto failed = command("wait 1.5"); !failed.empty()) {
                return failed;
            }
            GameObject* bar = runtime().findObject("Canvas/GamePlay/TimerObject/Bar");
            bar_ = bar != nullptr ? bar->getComponent<FillImage>() : nullptr;
            if (bar_ == nullptr || !bar->activeInHierarchy() || bar_->fillAmount() >= 1.0F ||
                game_.execute("get GamePlayScript.currentScore")["value"] != 1) {
                return "the timed question did not start";
            }
        }
        // Warm up until every buffer has its size.
        for (int i = 0; i < 120; ++i) {
            frame();
        }
        game_.execute("events");
        return {};
    }

protected:
    void keepSteady() override {
        // The bar must never run out: the question stays timed.
        if (bar_ != nullptr && bar_->fillAmount() < 0.5F) {
            bar_->setFillAmount(1.0F);
        }
    }

private:
    static HeadlessGame::Options options() {
        HeadlessGame::Options options;
        options.host.scenesFolder = std::string(QUIBBIX_SOURCE_DIR) + "/assets/scenes";
        options.host.echoLogToStderr = false;
        return options;
    }
    std::string command(const std::string& line) {
        const Json reply = game_.execute(line);
        return reply.value("ok", false) ? "" : line + ": " + reply.dump();
    }

    Screen screen_;
    HeadlessGame game_;
    FillImage* bar_ = nullptr;
};

struct SteadyCase {
    const char* name;
    std::function<std::unique_ptr<SteadyScene>()> make;
    Drawn drawn;
};

const SteadyCase kSteadyCases[] = {
    {"synthetic 200 objects, logic only", [] { return std::make_unique<SyntheticScene>(0); }, Drawn::No},
    {"synthetic 200 objects, 20 tweens, logic only", [] { return std::make_unique<SyntheticScene>(20); }, Drawn::No},
    {"synthetic 200 objects, drawn", [] { return std::make_unique<SyntheticScene>(0); }, Drawn::Incremental},
    {"main scene, home screen, drawn", [] { return std::make_unique<MainScene>(MainScene::Screen::Home); },
     Drawn::Incremental},
    {"main scene, timed question, drawn", [] { return std::make_unique<MainScene>(MainScene::Screen::TimedQuestion); },
     Drawn::Incremental},
    {"main scene, home screen, laid out whole", [] { return std::make_unique<MainScene>(MainScene::Screen::Home); },
     Drawn::Full},
    {"main scene, timed question, laid out whole",
     [] { return std::make_unique<MainScene>(MainScene::Screen::TimedQuestion); }, Drawn::Full},
    {"main scene, home screen, logic only", [] { return std::make_unique<MainScene>(MainScene::Screen::Home); },
     Drawn::No},
    {"main scene, timed question, logic only",
     [] { return std::make_unique<MainScene>(MainScene::Screen::TimedQuestion); }, Drawn::No},
};

void BM_SteadyFrame(benchmark::State& state) {
    const SteadyCase& steadyCase = kSteadyCases[state.range(0)];
    state.SetLabel(steadyCase.name);
    auto scene = steadyCase.make();
    scene->setDrawn(steadyCase.drawn);
    if (auto error = scene->prepare(); !error.empty()) {
        state.SkipWithError(error.c_str());
        steadyFrameAllocated = true;  // a broken scene must not pass either
        return;
    }
    const std::uint64_t before = allocations.load(std::memory_order_relaxed);
    for (auto _ : state) {
        scene->frame();
    }
    const std::uint64_t allocated = allocations.load(std::memory_order_relaxed) - before;
    if (allocated != 0) {
        steadyFrameAllocated = true;
    }
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(allocated) / static_cast<double>(state.iterations()));
    state.counters["commands"] = static_cast<double>(scene->commandCount());
    state.counters["routines"] = static_cast<double>(scene->runtime().routines().count());
    state.counters["tweens"] = static_cast<double>(scene->runtime().tweens().count());
}
BENCHMARK(BM_SteadyFrame)->DenseRange(0, static_cast<int>(std::size(kSteadyCases)) - 1);

// A tap's hit test on the timed question, over the answer buttons.
void BM_HitTest(benchmark::State& state) {
    MainScene scene(MainScene::Screen::TimedQuestion);
    if (auto error = scene.prepare(); !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    float x = 0.0F;
    for (auto _ : state) {
        x = x >= kCanvasWidth ? 0.0F : x + 7.0F;
        benchmark::DoNotOptimize(scene.runtime().hitTest(x, 1460.0F));
    }
}
BENCHMARK(BM_HitTest);

// Without the benchmark library: every steady case for a fixed number of
// frames, failing on any allocation.
int checkAllocations() {
    constexpr int kFrames = 600;
    bool failed = false;
    for (const SteadyCase& steadyCase : kSteadyCases) {
        auto scene = steadyCase.make();
        scene->setDrawn(steadyCase.drawn);
        if (auto error = scene->prepare(); !error.empty()) {
            std::fprintf(stderr, "%s: %s\n", steadyCase.name, error.c_str());
            failed = true;
            continue;
        }
        const std::uint64_t before = allocations.load(std::memory_order_relaxed);
        for (int i = 0; i < kFrames; ++i) {
            scene->frame();
        }
        const std::uint64_t allocated = allocations.load(std::memory_order_relaxed) - before;
        std::printf("%s: %llu allocations in %d frames, %zu draw commands\n", steadyCase.name,
                    static_cast<unsigned long long>(allocated), kFrames, scene->commandCount());
        failed = failed || allocated != 0;
    }
    return failed ? 1 : 0;
}

// `--measure CASE FRAMES`: one steady case for a number of frames, for a
// profiler (bench/README.md: callgrind counts logicFrame and drawFrame).
[[gnu::noinline]] void measuredFrames(SteadyScene& scene, int frames) {
    for (int i = 0; i < frames; ++i) {
        scene.frame();
    }
}

int measure(const char* caseArgument, const char* framesArgument) {
    const int index = std::atoi(caseArgument);
    const int frames = std::atoi(framesArgument);
    if (index < 0 || index >= static_cast<int>(std::size(kSteadyCases)) || frames <= 0) {
        std::fprintf(stderr, "usage: --measure CASE FRAMES (CASE 0 to %zu)\n", std::size(kSteadyCases) - 1);
        return 2;
    }
    const SteadyCase& steadyCase = kSteadyCases[index];
    auto scene = steadyCase.make();
    scene->setDrawn(steadyCase.drawn);
    if (auto error = scene->prepare(); !error.empty()) {
        std::fprintf(stderr, "%s: %s\n", steadyCase.name, error.c_str());
        return 1;
    }
    measuredFrames(*scene, frames);
    std::printf("%s: %d frames, %zu draw commands\n", steadyCase.name, frames, scene->commandCount());
    return 0;
}

// One steady case, prepared, then `frames` frames and nothing else: run under
// callgrind twice with two frame counts, the difference is the frames' cost.
int runFrames(const char* name, const char* count) {
    char* end = nullptr;
    const long frames = std::strtol(count, &end, 10);
    if (end == count || *end != '\0' || frames < 0) {
        std::fprintf(stderr, "--run-frames takes a case and a number of frames, not \"%s\"\n", count);
        return 2;
    }
    for (const SteadyCase& steadyCase : kSteadyCases) {
        if (std::strcmp(steadyCase.name, name) != 0) {
            continue;
        }
        auto scene = steadyCase.make();
        scene->setDrawn(steadyCase.drawn);
        if (auto error = scene->prepare(); !error.empty()) {
            std::fprintf(stderr, "%s: %s\n", steadyCase.name, error.c_str());
            return 1;
        }
        for (long i = 0; i < frames; ++i) {
            scene->frame();
        }
        std::printf("%s: %ld frames, %zu draw commands\n", steadyCase.name, frames, scene->commandCount());
        return 0;
    }
    std::fprintf(stderr, "no steady case is called \"%s\"; there are:\n", name);
    for (const SteadyCase& steadyCase : kSteadyCases) {
        std::fprintf(stderr, "  %s\n", steadyCase.name);
    }
    return 2;
}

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

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--check-allocations") == 0) {
            return quibbix::checkAllocations();
        }
        if (std::strcmp(argv[i], "--measure") == 0 && i + 2 < argc) {
            return quibbix::measure(argv[i + 1], argv[i + 2]);
        }
        if (std::strcmp(argv[i], "--run-frames") == 0) {
            if (i + 2 >= argc) {
                std::fprintf(stderr, "--run-frames takes a case and a number of frames\n");
                return 2;
            }
            return quibbix::runFrames(argv[i + 1], argv[i + 2]);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (quibbix::steadyFrameAllocated) {
        std::fprintf(stderr, "a steady frame allocated on the heap\n");
        return 1;
    }
    return 0;
}
