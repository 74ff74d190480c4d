// quibbix: the game's executable. It reads the command line and hands over to
// a front end: headless, driven through the control protocol on stdin and
// stdout, or the window, whose module (and SDL with it) is loaded only then.
#include <dlfcn.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <system_error>

#include <CLI/CLI.hpp>

#include "desktop/CurlHttpClient.h"
#include "desktop/DesktopMain.h"
#include "engine/JsonInput.h"
#include "headless/HeadlessMain.h"
#include "headless/Replay.h"
#include "host/DataFiles.h"
#include "host/ExitStatus.h"
#include "services/AppConfig.h"

namespace {

using quibbix::kExitBadStart;
using quibbix::kExitPreferencesRefused;

// Below this the canvas is too small to read or tap.
constexpr int kMinWindowSide = 120;
constexpr int kMaxWindowSide = quibbix::DesktopOptions::kLargestWindowSide;

// CLI11's Range checks the text before it is read: "nan" passes and "abc" is
// called out of range. These read the whole value first.
CLI::Validator wholeNumberIn(std::uint64_t low, std::uint64_t high) {
    const std::string range = std::to_string(low) + " to " + std::to_string(high);
    return CLI::Validator(
        [low, high, range](std::string& text) {
            std::uint64_t value = 0;
            const char* end = text.data() + text.size();
            const auto [stop, failure] = std::from_chars(text.data(), end, value);
            if (text.empty() || stop != end || (failure != std::errc() && failure != std::errc::result_out_of_range)) {
                return "takes a whole number from " + range + ", not " + quibbix::quotedName(text);
            }
            if (failure == std::errc::result_out_of_range || value < low || value > high) {
                return "takes " + range + ", not " + text;
            }
            return std::string();
        },
        "INT in " + range);
}

CLI::Validator decimalIn(double low, double high) {
    std::ostringstream written;
    written << low << " to " << high;
    const std::string range = written.str();
    return CLI::Validator(
        [low, high, range](std::string& text) {
            double value = 0.0;
            const char* end = text.data() + text.size();
            const auto [stop, failure] = std::from_chars(text.data(), end, value);
            if (text.empty() || stop != end || failure != std::errc() || std::isnan(value)) {
                return "takes a decimal number from " + range + ", not " + quibbix::quotedName(text);
            }
            if (value < low || value > high) {
                return "takes " + range + ", not " + text;
            }
            return std::string();
        },
        "NUMBER in " + range);
}

// A run without --seed asks a new sequence of questions each time.
std::uint64_t freshSeed() {
    std::random_device entropy;
    return (static_cast<std::uint64_t>(entropy()) << 32U) ^ entropy();
}

// Loads the window's front end and runs it. The module takes the core from
// this executable, which exports it: one copy of everything.
int runDesktop(quibbix::DesktopStart& start) {
    const auto modules = quibbix::DataFiles::desktopModules();
    for (const auto& module : modules) {
        std::error_code missing;
        if (!std::filesystem::exists(module, missing)) {
            continue;
        }
        void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            std::fprintf(stderr, "quibbix: cannot load the window's front end: %s\n", ::dlerror());
            return kExitBadStart;
        }
        const auto entry = reinterpret_cast<quibbix::DesktopMain>(::dlsym(handle, quibbix::kDesktopMainSymbol));
        if (entry == nullptr) {
            std::fprintf(stderr, "quibbix: %s is not the window's front end: it has no %s\n", module.c_str(),
                         quibbix::kDesktopMainSymbol);
            return kExitBadStart;
        }
        // Never unloaded: SDL's threads and handlers may outlive the call.
        return entry(&start);
    }
    std::string looked;
    for (const auto& module : modules) {
        looked += (looked.empty() ? "" : ", ") + module.string();
    }
    std::fprintf(stderr, "quibbix: cannot find the window's front end (looked for %s); --headless runs without it\n",
                 looked.empty() ? "the program's own path" : looked.c_str());
    return kExitBadStart;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quibbix;

    // stdout is written only through std::cout and stdin read only through
    // std::cin: unsynced, each reply is not a write of its own.
    std::ios::sync_with_stdio(false);

    CLI::App cli{"Quibbix: a mental-arithmetic quiz game", "quibbix"};
    bool headless = false;
    bool control = false;
    std::uint64_t seed = 0;
    double fps = 60.0;
    std::string prefsFile;
    std::string configFile;
    std::string scene = "SplashScene";
    bool windowed = false;
    bool fullscreen = false;
    std::string rendererName = "software";
    std::string windowSize;
    std::string fontsFolder;
    std::uint64_t measureFrames = 0;
    bool verbose = false;
    Bot::Options bot;
    std::string botMode;
    std::string recordFile;
    std::string replayFile;
    std::string ticketFile;
    std::string submissionFile;
    bool online = false;
    cli.set_version_flag("--version", std::string("quibbix ") + QUIBBIX_VERSION);
    auto* headlessFlag = cli.add_flag("--headless", headless, "Run without window, audio device or network");
    cli.add_flag("--control", control, "Read control commands from stdin, answer in JSON on stdout");
    auto* seedOption = cli.add_option("--seed", seed, "Seed of the random draw (default: a new one each run)");
    cli.add_option("--fps", fps, "Frames per second of the fixed clock")
        ->capture_default_str()
        ->check(decimalIn(1.0, 1000.0));
    cli.add_option("--prefs", prefsFile, "Preference file (default: the user's data folder)");
    cli.add_option("--config", configFile, "Settings file (default: the installed app.json)");
    cli.add_option("--scene", scene, "Start scene: a name, a FILE.json, or none")->capture_default_str();
    auto* windowedFlag = cli.add_flag("--windowed", windowed, "Play in a window (the default)");
    cli.add_flag("--fullscreen", fullscreen, "Play full screen (F11 toggles)")->excludes(windowedFlag);
    cli.add_option("--renderer", rendererName, "How the window is drawn")
        ->check(CLI::IsMember({"software", "accelerated"}))
        ->capture_default_str();
    cli.add_option("--window-size", windowSize, "The window's size in points, WxH (default: fits the display)")
        ->check([](const std::string& text) {
            int w = 0;
            int h = 0;
            char extra = 0;
            if (std::sscanf(text.c_str(), "%dx%d%c", &w, &h, &extra) != 2) {
                return std::string("takes WxH, such as 540x960");
            }
            return w >= kMinWindowSide && h >= kMinWindowSide && w <= kMaxWindowSide && h <= kMaxWindowSide
                       ? std::string()
                       : "takes " + std::to_string(kMinWindowSide) + " to " + std::to_string(kMaxWindowSide) +
                             " a side, such as 540x960";
        });
    cli.add_option("--fonts", fontsFolder, "Folder of DejaVuSans.ttf and DejaVuSans-Bold.ttf (default: Debian's)");
    cli.add_flag("--verbose", verbose, "In the window, also the game's diagnostic lines on stderr, not only faults");
    cli.add_option("--measure-frames", measureFrames,
                   "Measurement run: draw every frame and quit after N of them (bench/run.py)");
    auto* botOption = cli.add_option("--bot", bot.games, "Play N whole games in process and print their scores")
                          ->check(wholeNumberIn(1, 1000000000))
                          ->needs(headlessFlag)
                          ->excludes("--control");
    cli.add_option("--accuracy", bot.accuracy, "The bot's chance of a right answer, 0 to 1")
        ->capture_default_str()
        ->check(decimalIn(0.0, 1.0))
        ->needs(botOption);
    cli.add_option("--mode", botMode, "The bot's mode (default: each in turn)")
        ->check(CLI::IsMember({"answer", "truefalse", "fill"}))
        ->needs(botOption);
    // The first question has no timer: a game in which nothing is answered
    // never ends.
    cli.add_option("--bot-answers", bot.answersPerGame,
                   "Questions the bot answers in a game before it lets the bar run out")
        ->capture_default_str()
        ->check(wholeNumberIn(1, 1000000))
        ->needs(botOption);
    cli.add_option("--record", recordFile,
                   "Write the session as a replay: seed, frame rate, preferences, every input (a control session or "
                   "window play)")
        ->excludes(botOption);
    cli.add_option("--replay", replayFile,
                   "Play a replay back, headless or in the window, on its own seed, frame rate and preferences "
                   "(the preference file is left alone); with --control, then take commands")
        ->excludes(seedOption)
        ->excludes(cli.get_option("--scene"))
        ->excludes(cli.get_option("--fps"))
        ->excludes(botOption);
    auto* ticketOption =
        cli.add_option("--ticket", ticketFile,
                       "Play the first game on this leaderboard ticket (the JSON POST /v1/tickets answered)")
            ->needs(headlessFlag)
            ->excludes(seedOption)
            ->excludes(botOption)
            ->excludes("--replay");
    auto* submissionOption =
        cli.add_option("--submission", submissionFile,
                       "Where the ticket's game, once ended, is written as the body for POST /v1/games")
            ->needs(ticketOption);
    ticketOption->needs(submissionOption);
    cli.add_flag("--online", online,
                 "Speak real HTTP instead of the protocol's recorded one; with the settings' leaderboardServer, "
                 "sign in and play the first game on its ticket")
        ->needs(headlessFlag)
        ->excludes("--replay");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& failure) {
        // --help and --version end well; any bad option or value is a bad start.
        const int status = cli.exit(failure);
        return status == 0 ? 0 : kExitBadStart;
    }

    const DataFiles data = DataFiles::find();
    if (data.scenesFolder.empty()) {
        std::fprintf(stderr,
                     "quibbix: cannot find the game's scenes and settings (looked beside the program, under "
                     "share/quibbix and in the source tree)\n");
        return kExitBadStart;
    }
    if (seedOption->count() == 0) {
        seed = freshSeed();
    }
    std::optional<Replay> replay;
    if (!replayFile.empty()) {
        std::string problem;
        replay = readReplay(replayFile, problem);
        if (!replay) {
            std::fprintf(stderr, "quibbix: %s\n", problem.c_str());
            return kExitBadStart;
        }
        if (!headless && !recordFile.empty()) {
            std::fprintf(stderr, "quibbix: --record beside --replay records headless only; add --headless\n");
            return kExitBadStart;
        }
        seed = replay->seed;
        fps = replay->fps;
        scene = replay->scene;
        if (replay->version != Runtime::version()) {
            std::fprintf(stderr, "quibbix: the replay was made by version %s, this is %s: it may not end the same\n",
                         replay->version.c_str(), Runtime::version().c_str());
        }
    }
    if (!recordFile.empty() && !headless && control) {
        std::fprintf(stderr, "quibbix: --record in the window records play; record that session with --headless\n");
        return kExitBadStart;
    }

    std::string error;
    auto config = AppConfig::load(configFile.empty() ? data.configFile : std::filesystem::path(configFile), error);
    if (!config) {
        std::fprintf(stderr, "quibbix: %s\n", error.c_str());
        return kExitBadStart;
    }

    std::filesystem::path preferences = prefsFile;
    if (preferences.empty()) {
        // A game that cannot keep its scores says so before anyone plays.
        std::string problem;
        const auto found = DataFiles::preferencesFile(problem);
        if (!found) {
            std::fprintf(stderr, "quibbix: %s; pass --prefs FILE\n", problem.c_str());
            return kExitPreferencesRefused;
        }
        preferences = *found;
    }
    if (!headless) {
        DesktopStart start;
        DesktopOptions& options = start.options;
        options.host.seed = seed;
        options.host.scenesFolder = data.scenesFolder;
        options.host.preferencesFile = preferences;
        options.fps = fps;
        options.control = control;
        options.config = *config;
        options.scene = scene;
        options.fullscreen = fullscreen;
        options.accelerated = rendererName == "accelerated";
        options.fontsFolder = fontsFolder;
        options.measureFrames = measureFrames;
        options.verbose = verbose;
        options.recordFile = recordFile;
        if (!windowSize.empty()) {
            std::sscanf(windowSize.c_str(), "%dx%d", &options.windowWidth, &options.windowHeight);
        }
        start.replay = std::move(replay);
        return runDesktop(start);
    }

    HeadlessStart start;
    HeadlessGame::Options& options = start.options;
    options.host.seed = seed;
    options.host.scenesFolder = data.scenesFolder;
    options.host.preferencesFile = preferences;
    options.fps = fps;
    options.config = *config;
    options.recordFile = recordFile;
    start.scene = scene;
    start.control = control;
    if (botOption->count() != 0) {
        bot.seed = seed;
        if (!botMode.empty()) {
            bot.mode = botMode == "answer" ? Bot::Mode::Answer
                       : botMode == "truefalse" ? Bot::Mode::TrueFalse
                                                : Bot::Mode::Fill;
        }
        start.bot = bot;
    }
    start.replay = std::move(replay);
    if (online) {
        options.realHttp = [](Log& log) { return std::make_unique<CurlHttpClient>(CurlHttpClient::Limits{}, &log); };
    }
    if (!ticketFile.empty()) {
        std::string problem;
        const auto ticket = readTicketGame(ticketFile, submissionFile, problem);
        if (!ticket) {
            std::fprintf(stderr, "quibbix: %s\n", problem.c_str());
            return kExitBadStart;
        }
        options.host.seed = ticket->seed;
        options.startPreferences = ticket->preferences;
        options.ticketGame = ticket->game;
    }
    return runHeadless(std::move(start));
}
