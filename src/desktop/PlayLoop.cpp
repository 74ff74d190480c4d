#include "desktop/PlayLoop.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>

#include <SDL.h>

#include "desktop/DesktopGame.h"

namespace quibbix {

namespace {

constexpr double kLongestFrame = 0.1;
// Idle, the window still runs a frame this often: a recorded frame is never
// longer than a replay's may be.
constexpr double kLongestSleep = kLongestReplayFrame;

// A sleep is worth it only for a few frames or more; NaN never sleeps.
bool worthSleeping(double idle, double period) {
    return idle - period > 2.0 * period;
}

// Play, nothing moving for `idle` seconds: waits for an event or for the
// deadline, then runs one frame over the time slept less a period, which
// nothing would have changed; the frame that ends the wait comes next.
// `last` is when the last frame began; false once the game asked to quit.
bool sleepWhileIdle(DesktopGame& game, double idle, double period, double& last, const std::function<double()>& now) {
    const double span = idle - period;
    double audioLeft = game.settleAudio(kLongestSleep);
    if (!worthSleeping(idle, period)) {
        return true;
    }
    // Woken on time, the frame that ends the wait follows at once, with a
    // frame's length as if the window had woken a frame early: one wake-up
    // for the sleep and the frame that draws its end.
    const double wakeAt = last + (span <= kLongestSleep ? span + period : kLongestSleep);
    while (true) {
        const double left = wakeAt - now();
        if (left <= 0.0) {
            break;
        }
        // The sound device is paused as soon as it falls silent.
        const double wait = std::min(left, audioLeft);
        // Left in the queue for the frame to handle.
        if (SDL_WaitEventTimeout(nullptr, static_cast<int>(std::ceil(wait * 1000.0))) == 1) {
            break;
        }
        audioLeft = game.settleAudio(left);
    }
    const double slept = std::min({now(), wakeAt, last + span}) - last;
    if (slept <= 0.0) {
        return true;
    }
    last += slept;
    return game.advance(slept);
}

std::string replyText(const Json& reply) {
    return reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

int runPlay(DesktopGame& game) {
    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    auto now = [frequency] { return static_cast<double>(SDL_GetPerformanceCounter()) / frequency; };
    const double period = 1.0 / game.refreshRate();
    const std::uint64_t measureFrames = game.options().measureFrames;
    double last = now();
    double deadline = last + period;
    game.redraw(true);
    const bool report = game.options().verbose || measureFrames > 0;
    if (report) {
        std::fprintf(stderr, "quibbix: first frame drawn\n");
    }
    std::string shownScene = game.runtime().activeSceneName();
    double idle = game.idleSeconds();
    while (!game.closed()) {
        // Measurement runs draw every frame, as when something moves.
        if (measureFrames == 0) {
            const double before = last;
            if (!sleepWhileIdle(game, idle, period, last, now)) {
                break;
            }
            if (last != before) {
                deadline = now() + period;
            }
        }
        game.pumpEvents();
        if (game.closed()) {
            break;
        }
        const double start = now();
        const double frameTime = std::clamp(start - last, 0.0, kLongestFrame);
        last = start;
        if (!game.advance(frameTime)) {
            break;
        }
        game.redraw(measureFrames > 0);
        if (report && game.runtime().activeSceneName() != shownScene) {
            // Tells a measurement when the splash has made way for the game.
            shownScene = game.runtime().activeSceneName();
            std::fprintf(stderr, "quibbix: scene %s, frames drawn: %llu, with pixels: %llu\n", shownScene.c_str(),
                         static_cast<unsigned long long>(game.framesDrawn()), game.framesWithPixels());
        }
        if (measureFrames > 0 && game.framesDrawn() >= measureFrames) {
            break;
        }
        // Paced by the clock, not by spinning: sleep to the next frame's time,
        // unless the next pass sleeps through an idle spell from this frame on.
        const double wait = deadline - now();
        idle = measureFrames == 0 ? game.idleSeconds() : 0.0;
        if (wait > 0.0 && !worthSleeping(idle, period)) {
            SDL_Delay(static_cast<Uint32>(wait * 1000.0));
            deadline += period;
        } else {
            deadline = now() + period;
        }
    }
    game.shutDown();
    return game.exitStatus();
}

int runControl(DesktopGame& game) {
    game.redraw(true);
    std::string pending;
    bool inputOpen = true;
    char buffer[4096];
    while (inputOpen && !game.finished()) {
        game.pumpEvents();
        game.redraw(false);
        pollfd in{STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&in, 1, 16);
        if (ready <= 0) {
            continue;
        }
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            inputOpen = false;
        } else {
            pending.append(buffer, static_cast<std::size_t>(got));
        }
        for (std::size_t newline = pending.find('\n'); newline != std::string::npos && !game.finished();
             newline = pending.find('\n')) {
            const std::string line = pending.substr(0, newline);
            pending.erase(0, newline + 1);
            // What the window was sent before this line was written (a key a
            // script pressed, then asked for `wait`) is played before it:
            // lines read in one go would otherwise all run before the
            // window's queue is read again, and the key land after the wait
            // meant to show it, or after the quit.
            game.pumpEvents();
            if (game.finished()) {
                break;
            }
            std::cout << replyText(game.execute(line)) << '\n' << std::flush;
            game.redraw(false);
        }
        if (!inputOpen && !pending.empty() && !game.finished()) {
            std::cout << replyText(game.execute(pending)) << '\n' << std::flush;
        }
    }
    game.shutDown();
    return game.exitStatus();
}

bool playReplay(DesktopGame& game, const std::vector<ReplayStep>& steps, bool paced, std::string& error) {
    ControlSession* session = game.session();
    if (session == nullptr) {
        error = "a replay plays in the window under control only";
        return false;
    }
    game.redraw(true);
    // Paced, the recorded time not slept yet: the frames in which nothing can
    // change are slept through with the one that may, and played at once.
    double owed = 0.0;
    auto sleepOwed = [&game, &owed] {
        game.pace(owed);
        owed = 0.0;
    };
    auto leftTheRecording = [&](std::size_t step) {
        const auto frame = game.runtime().frameCount();
        if (frame == steps[step].frame) {
            return false;
        }
        error = replayLeftItsRecording(steps, step, frame);
        return true;
    };
    for (std::size_t i = 0; i < steps.size() && !game.finished(); ++i) {
        if (!steps[i].seconds) {
            if (leftTheRecording(i)) {
                return false;
            }
            sleepOwed();
            game.execute(steps[i].command);
            continue;
        }
        std::size_t last = i;
        if (paced) {
            // Margin over the runtime's tolerance on a routine's wait.
            const double quiet = game.idleSeconds() - 1e-5;
            double span = *steps[i].seconds;
            while (span < quiet && last + 1 < steps.size() && steps[last + 1].seconds) {
                owed += *steps[last].seconds;
                span += *steps[++last].seconds;
            }
        }
        for (std::size_t k = i; k <= last && !game.finished(); ++k) {
            if (leftTheRecording(k)) {
                return false;
            }
            session->advance(*steps[k].seconds);
        }
        sleepOwed();
        i = last;
        game.refreshLayout();
        game.redraw(false);
        // Only closing and the window's own changes: a click now is not in
        // the recording.
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            if (event.type == SDL_QUIT || event.type == SDL_WINDOWEVENT) {
                game.handleEvent(event);
            }
        }
        if (game.closed()) {
            break;
        }
        if (paced) {
            owed = *steps[last].seconds;
        }
    }
    return true;
}

}  // namespace quibbix
