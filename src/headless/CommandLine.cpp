/*
 * Turns argc and argv into a checked CommandLine, or into an exit status when the run ends here.
 * Four of the five add functions refer to options registered before them, so their order counts.
 * Parsed values land straight in the CommandLine, or in Words when they need a second look. After
 * parsing, the data files, replay, settings and preference file are found and read in turn, the
 * first failure ending the start. What is left in Words is converted last, once the seed is
 * settled.
 */
#include "headless/CommandLine.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>

#include <CLI/CLI.hpp>

#include "engine/JsonInput.h"
#include "engine/Runtime.h"
#include "host/DataFiles.h"
#include "host/ExitStatus.h"

namespace quibbix {

namespace {

// Below this the canvas is too small to read or tap.
constexpr int kMinWindowSide = 120;
constexpr int kMaxWindowSide = CommandLine::kLargestWindowSide;

// CLI11's Range checks the text before it is read: "nan" passes and "abc" is
// called out of range. These read the whole value first.
CLI::Validator wholeNumberIn(std::uint64_t low, std::uint64_t high) {
    // Built once and copied into the lambda with both limits, since the validator is called long
    // after this function has returned.
    const std::string range = std::to_string(low) + " to " + std::to_string(high);
    return CLI::Validator(
        [low, high, range](std::string& text) {
            std::uint64_t value = 0;
            const char* end = text.data() + text.size();
            // For an unsigned type from_chars takes no sign and no leading space, so "-1" and " 5"
            // fail at their first character, and "12x" stops short of the end.
            const auto [stop, failure] = std::from_chars(text.data(), end, value);
            // Overflow is let through to the range message below: "99999999999999999999" is a
            // whole number, just too large a one.
            if (text.empty() || stop != end || (failure != std::errc() && failure != std::errc::result_out_of_range)) {
                return "takes a whole number from " + range + ", not " + quotedName(text);
            }
            // On overflow `value` keeps its 0, so the error code is tested too; with `low` at 0
            // the number would otherwise be accepted. The text is all digits by now and needs no
            // quoting.
            if (failure == std::errc::result_out_of_range || value < low || value > high) {
                return "takes " + range + ", not " + text;
            }
            // An empty text is how a CLI11 validator says that the value is good.
            return std::string();
        },
        "INT in " + range);
}

CLI::Validator decimalIn(double low, double high) {
    std::ostringstream written;
    // The stream drops needless zeros: 1.0 and 1000.0 become "1 to 1000", where std::to_string
    // would write six decimals.
    written << low << " to " << high;
    const std::string range = written.str();
    return CLI::Validator(
        [low, high, range](std::string& text) {
            double value = 0.0;
            const char* end = text.data() + text.size();
            const auto [stop, failure] = std::from_chars(text.data(), end, value);
            // from_chars reads "nan" as a number, and both comparisons below are false for NaN, so
            // it has to be caught here. "inf" goes on to fail the range test. A value beyond a
            // double, such as "1e999", is refused here as well.
            if (text.empty() || stop != end || failure != std::errc() || std::isnan(value)) {
                return "takes a decimal number from " + range + ", not " + quotedName(text);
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
    // Each draw fills one 32-bit half of the seed. The cast comes before the shift, because
    // shifting a 32-bit value by 32 is undefined. The halves do not overlap, so it does not matter
    // which draw runs first.
    return (static_cast<std::uint64_t>(entropy()) << 32U) ^ entropy();
}

// The options as CLI11 reads them, before what they name is looked at.
struct Words {
    // Empty text in prefsFile, configFile, windowSize, botMode, recordFile or replayFile is read
    // later as "not given".
    std::string prefsFile;
    std::string configFile;
    bool windowed = false;
    // Set before the option is registered, as capture_default_str() takes the value the variable
    // holds at that moment for the help text.
    std::string renderer = "software";
    std::string windowSize;
    std::string fontsFolder;
    // Kept apart from CommandLine::bot, which stays empty unless --bot was given; that is how a
    // bot run is told from others.
    Bot::Options bot;
    std::string botMode;
    std::string recordFile;
    std::string replayFile;
    std::string ticketFile;
    std::string submissionFile;
    // The CLI::App owns these options. They are null until the add functions fill them, and are
    // used while the app is still alive.
    CLI::Option* headless = nullptr;
    CLI::Option* seed = nullptr;
    CLI::Option* botGames = nullptr;
};

// Has to run before the other groups: they use words.headless and words.seed, and look up
// --control, --scene and --fps, which CLI11 can find only once they are registered.
void addGameOptions(CLI::App& cli, CommandLine& line, Words& words) {
    cli.set_version_flag("--version", std::string("quibbix ") + QUIBBIX_VERSION);
    words.headless = cli.add_flag("--headless", line.headless, "Run without window, audio device or network");
    cli.add_flag("--control", line.control, "Read control commands from stdin, answer in JSON on stdout");
    words.seed = cli.add_option("--seed", line.host.seed, "Seed of the random draw (default: a new one each run)");
    // The limits hold for the option's text; a replay's own frame rate is copied over the result
    // after parsing.
    cli.add_option("--fps", line.fps, "Frames per second of the fixed clock")
        ->capture_default_str()
        ->check(decimalIn(1.0, 1000.0));
    cli.add_option("--prefs", words.prefsFile, "Preference file (default: the user's data folder)");
    cli.add_option("--config", words.configFile, "Settings file (default: the installed app.json)");
    cli.add_option("--scene", line.scene, "Start scene: a name, a FILE.json, or none")->capture_default_str();
}

void addWindowOptions(CLI::App& cli, CommandLine& line, Words& words) {
    // Names the default, so its value goes no further; it is registered to let --fullscreen
    // exclude it.
    auto* windowedFlag = cli.add_flag("--windowed", words.windowed, "Play in a window (the default)");
    cli.add_flag("--fullscreen", line.fullscreen, "Play full screen (F11 toggles)")->excludes(windowedFlag);
    cli.add_option("--renderer", words.renderer, "How the window is drawn")
        ->check(CLI::IsMember({"software", "accelerated"}))
        ->capture_default_str();
    cli.add_option("--window-size", words.windowSize, "The window's size in points, WxH (default: fits the display)")
        ->check([](const std::string& text) {
            int w = 0;
            int h = 0;
            char extra = 0;
            // Exactly two fields must be read. "540x960" fills both sides and ends, giving 2;
            // "540x960px" also fills `extra`, giving 3; "540" gives 1.
            if (std::sscanf(text.c_str(), "%dx%d%c", &w, &h, &extra) != 2) {
                return std::string("takes WxH, such as 540x960");
            }
            // Both limits are inclusive. The numbers are checked and dropped here; readCommandLine
            // reads them again from the accepted text.
            return w >= kMinWindowSide && h >= kMinWindowSide && w <= kMaxWindowSide && h <= kMaxWindowSide
                       ? std::string()
                       : "takes " + std::to_string(kMinWindowSide) + " to " + std::to_string(kMaxWindowSide) +
                             " a side, such as 540x960";
        });
    cli.add_option("--fonts", words.fontsFolder,
                   "Folder of DejaVuSans.ttf and DejaVuSans-Bold.ttf (default: Debian's)");
    cli.add_flag("--verbose", line.verbose,
                 "In the window, also the game's diagnostic lines on stderr, not only faults");
    cli.add_option("--measure-frames", line.measureFrames,
                   "Measurement run: draw every frame and quit after N of them (bench/run.py)");
}

void addBotOptions(CLI::App& cli, Words& words) {
    // Other options need or exclude this one through words.botGames, so the bot group is added
    // before the replay group.
    words.botGames = cli.add_option("--bot", words.bot.games, "Play N whole games in process and print their scores")
                         ->check(wholeNumberIn(1, 1000000000))
                         ->needs(words.headless)
                         ->excludes("--control");
    // Needs --bot, as do the two options below, so that a bot setting without a bot run is refused
    // and not silently ignored.
    cli.add_option("--accuracy", words.bot.accuracy, "The bot's chance of a right answer, 0 to 1")
        ->capture_default_str()
        ->check(decimalIn(0.0, 1.0))
        ->needs(words.botGames);
    cli.add_option("--mode", words.botMode, "The bot's mode (default: each in turn)")
        ->check(CLI::IsMember({"answer", "truefalse", "fill"}))
        ->needs(words.botGames);
    // The first question has no timer: a game in which nothing is answered
    // never ends.
    cli.add_option("--bot-answers", words.bot.answersPerGame,
                   "Questions the bot answers in a game before it lets the bar run out")
        ->capture_default_str()
        ->check(wholeNumberIn(1, 1000000))
        ->needs(words.botGames);
}

void addReplayOptions(CLI::App& cli, Words& words) {
    cli.add_option("--record", words.recordFile,
                   "Write the session as a replay: seed, frame rate, preferences, every input (a control session or "
                   "window play)")
        ->excludes(words.botGames);
    // readTheReplay overwrites seed, scene and frame rate, so giving one of them beside --replay
    // is refused here; the typed value would be lost otherwise.
    cli.add_option("--replay", words.replayFile,
                   "Play a replay back, headless or in the window, on its own seed, frame rate and preferences "
                   "(the preference file is left alone); with --control, then take commands")
        ->excludes(words.seed)
        ->excludes(cli.get_option("--scene"))
        ->excludes(cli.get_option("--fps"))
        ->excludes(words.botGames);
    auto* ticketOption =
        cli.add_option("--ticket", words.ticketFile,
                       "Play the first game on this leaderboard ticket (the JSON POST /v1/tickets answered)")
            ->needs(words.headless)
            ->excludes(words.seed)
            ->excludes(words.botGames)
            ->excludes("--replay");
    auto* submissionOption =
        cli.add_option("--submission", words.submissionFile,
                       "Where the ticket's game, once ended, is written as the body for POST /v1/games")
            ->needs(ticketOption);
    // The two options need each other: a ticket without a place for its result is refused, and so
    // is a result file without a ticket. This second link has to wait until both options exist.
    ticketOption->needs(submissionOption);
}

// Excludes --replay by name, so it runs after addReplayOptions. Its tie to --headless or --control
// is an either-or, which is tested after parsing.
void addOnlineOption(CLI::App& cli, CommandLine& line) {
    cli.add_flag("--online", line.online,
                 "Speak real HTTP instead of the protocol's recorded one; with the settings' leaderboardServer, "
                 "sign in and play the first game on its ticket; in the window under --control, the leaderboard "
                 "client's HTTP only")
        ->excludes("--replay");
}

// The replay the command line names, whose seed, frame rate and scene are
// the run's; false after its one line on stderr.
bool readTheReplay(CommandLine& line, const Words& words) {
    std::string problem;
    line.replay = readReplay(words.replayFile, problem);
    if (!line.replay) {
        std::fprintf(stderr, "quibbix: %s\n", problem.c_str());
        return false;
    }
    // Tested after the replay is read, so a replay that cannot be read is reported first.
    if (!line.headless && !words.recordFile.empty()) {
        std::fprintf(stderr, "quibbix: --record beside --replay records headless only; add --headless\n");
        return false;
    }
    // Replaces the fresh seed and the default rate and scene. Parsing has refused --seed, --fps
    // and --scene beside --replay, so nothing the user typed is overwritten.
    line.host.seed = line.replay->seed;
    line.fps = line.replay->fps;
    line.scene = line.replay->scene;
    // Warnings are printed one to a line and do not stop the run.
    for (const std::string& warning : replayWarnings(*line.replay)) {
        std::fprintf(stderr, "quibbix: %s\n", warning.c_str());
    }
    return true;
}

// What the options name beside the replay: the data files, the settings and
// the preference file; the exit status when one of them stops the start.
std::optional<int> findWhatTheGameReads(CommandLine& line, const Words& words) {
    const DataFiles data = DataFiles::find();
    // An empty scenes folder is the sign that the data files were not found.
    if (data.scenesFolder.empty()) {
        std::fprintf(stderr,
                     "quibbix: cannot find the game's scenes and settings (looked beside the program, under "
                     "share/quibbix and in the source tree)\n");
        return kExitBadStart;
    }
    line.host.scenesFolder = data.scenesFolder;
    // The replay is read before the settings and preferences, so its fault is the one reported
    // when several files are bad.
    if (!words.replayFile.empty() && !readTheReplay(line, words)) {
        return kExitBadStart;
    }
    if (line.online && !line.headless && !line.control) {
        std::fprintf(stderr, "quibbix: --online goes with --headless or --control; the window plays online already\n");
        return kExitBadStart;
    }
    if (!words.recordFile.empty() && !line.headless && line.control) {
        std::fprintf(stderr, "quibbix: --record in the window records play; record that session with --headless\n");
        return kExitBadStart;
    }
    std::string error;
    // Both arms must be paths for the conditional to have one type, hence the explicit conversion.
    // With --config given, the installed settings file is not loaded here.
    auto config =
        AppConfig::load(words.configFile.empty() ? data.configFile : std::filesystem::path(words.configFile), error);
    if (!config) {
        std::fprintf(stderr, "quibbix: %s\n", error.c_str());
        return kExitBadStart;
    }
    line.config = std::move(*config);
    line.host.preferencesFile = words.prefsFile;
    // A path from --prefs is taken as it stands; the search below runs without one and has an exit
    // status of its own.
    if (line.host.preferencesFile.empty()) {
        // A game that cannot keep its scores says so before anyone plays.
        std::string problem;
        const auto found = DataFiles::preferencesFile(problem);
        if (!found) {
            std::fprintf(stderr, "quibbix: %s; pass --prefs FILE\n", problem.c_str());
            return kExitPreferencesRefused;
        }
        line.host.preferencesFile = *found;
    }
    // Comes after the preference file is settled, because the leaderboard's path is derived from
    // it and a recording must not land on either.
    if (!words.recordFile.empty()) {
        const auto refused = recordTargetRefused(
            words.recordFile, {{line.host.preferencesFile, "the preference file"},
                               {DataFiles::leaderboardFile(line.host.preferencesFile), "the leaderboard"},
                               {words.replayFile, "the replay it plays"}});
        if (refused) {
            std::fprintf(stderr, "quibbix: %s\n", refused->c_str());
            return kExitBadStart;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<CommandLine> readCommandLine(int argc, char** argv, int& status) {
    // CLI11 keeps references to fields of `line` and `words` and writes through them while
    // parsing, so both are declared before the app and outlive it.
    CommandLine line;
    Words words;
    CLI::App cli{"Quibbix: a mental-arithmetic quiz game", "quibbix"};
    addGameOptions(cli, line, words);
    addWindowOptions(cli, line, words);
    addBotOptions(cli, words);
    addReplayOptions(cli, words);
    addOnlineOption(cli, line);
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& failure) {
        // --help and --version end well; any bad option or value is a bad start.
        status = cli.exit(failure) == 0 ? 0 : kExitBadStart;
        return std::nullopt;
    }
    // Counts the option's uses and does not look at the value, so an explicit --seed 0 is kept. A
    // replay may still replace the fresh seed in the next step.
    if (words.seed->count() == 0) {
        line.host.seed = freshSeed();
    }
    if (const auto stopped = findWhatTheGameReads(line, words)) {
        status = *stopped;
        return std::nullopt;
    }
    line.recordFile = words.recordFile;
    line.accelerated = words.renderer == "accelerated";
    if (!words.windowSize.empty()) {
        // The validator has accepted this text, so both numbers are read: "540x960" gives 540 and
        // 960. Without the option both sides stay 0, which means fitting the display.
        std::sscanf(words.windowSize.c_str(), "%dx%d", &line.windowWidth, &line.windowHeight);
    }
    line.fontsFolder = words.fontsFolder;
    if (words.botGames->count() != 0) {
        line.bot = words.bot;
        // The seed is final by now, so the bot plays on the one from --seed or on the fresh one.
        line.bot->seed = line.host.seed;
        if (!words.botMode.empty()) {
            // The option's check lets three words through, so the last arm is reached by "fill"
            // alone. Without --mode the field keeps what Bot::Options gave it.
            line.bot->mode = words.botMode == "answer"      ? Bot::Mode::Answer
                             : words.botMode == "truefalse" ? Bot::Mode::TrueFalse
                                                            : Bot::Mode::Fill;
        }
    }
    line.ticketFile = words.ticketFile;
    line.submissionFile = words.submissionFile;
    return line;
}

}  // namespace quibbix
