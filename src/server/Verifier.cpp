/*
 * Judges a submitted game by playing its replay again and comparing the outcome with the signed
 * ticket and the claimed score. The work runs from cheap to costly: the text is parsed, matched to
 * the ticket and the limits, and then played by a headless game. A watch observes that game and
 * supplies the mode, score, end time and answer times for the last checks. The first check that
 * fails ends the work with a refusal, while a suspicious pace merely marks an accepted verdict.
 */
#include "server/Verifier.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string_view>

#include "engine/JsonInput.h"
#include "engine/Runtime.h"
#include "engine/SceneLoader.h"
#include "host/GameWatch.h"
#include "headless/HeadlessGame.h"
#include "headless/Replay.h"

namespace quibbix::server {

namespace {

// Must stay nonzero, since a status of 0 reads as accepted.
constexpr int kRefused = 422;

// The scenes a session starts in, by name only.
constexpr std::array<std::string_view, 2> kStartScenes = {"SplashScene", "MainScene"};

// The score and the other results keep their defaults here, so a caller has to look at the status
// before them.
Verdict refuse(std::string reason) {
    Verdict verdict;
    verdict.status = kRefused;
    verdict.reason = std::move(reason);
    return verdict;
}

// Skips leading blanks and splits at the first blank after the word: "wait 2.5" gives "wait" and
// leaves "2.5" in rest. A command of blanks alone gives two empty views. The views point into the
// command's own text, which has to outlive them.
std::string_view firstWord(std::string_view command, std::string_view& rest) {
    const auto begin = command.find_first_not_of(" \t");
    if (begin == std::string_view::npos) {
        rest = {};
        return {};
    }
    command.remove_prefix(begin);
    const auto end = command.find_first_of(" \t");
    rest = end == std::string_view::npos ? std::string_view() : command.substr(end + 1);
    return command.substr(0, end);
}

std::string seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", value);
    return text;
}

// Relies on GameType's values matching the numbers modeName() takes; reordering one without the
// other would make the mode check refuse honest games.
const char* modeOf(GameType type) {
    return modeName(static_cast<int>(type));
}

}  // namespace

// The parameter has been moved from by the time the body runs, so the body has to use scenes_.
Verifier::Verifier(std::filesystem::path scenesFolder, Limits limits)
    : scenes_(std::move(scenesFolder)), limits_(limits) {
    // Loading the scenes was three quarters of a replay, most of it parsing
    // their JSON again for every game.
    SceneLoader::keepParsedFiles(scenes_);
}

// receivedMs and the ticket's issuedMs must be on the same clock, since their difference is taken
// as the time the player had.
Verdict Verifier::verify(const Ticket& ticket, const std::string& text, std::int64_t claimedScore,
                         std::int64_t receivedMs) const {
    std::istringstream in(text);
    std::string problem;
    const auto replay = parseReplay(in, "the replay", problem);
    if (!replay) {
        return refuse(problem);
    }
    // A game's replay is sent whole: a cut one was cut on the way.
    if (!replay->cut.empty()) {
        return refuse(replay->cut);
    }
    if (replay->seed != ticket.seed) {
        return refuse("the replay's seed is not its ticket's");
    }
    if (replay->version != ticket.version) {
        return refuse("the replay was made by version " + printableName(replay->version) +
                      ", its ticket is for " + ticket.version);
    }
    // Agreeing with the ticket is not enough: a ticket for another build can match its replay and
    // still be refused here.
    if (replay->version != Runtime::version()) {
        return refuse("this server plays version " + Runtime::version() + ", not " +
                      printableName(replay->version));
    }
    if (std::find(kStartScenes.begin(), kStartScenes.end(), replay->scene) == kStartScenes.end()) {
        return refuse("the replay starts in " + quotedName(replay->scene) + ", not in SplashScene or MainScene");
    }
    if (replay->fps > limits_.framesPerSecond) {
        return refuse("the replay runs at more than " + std::to_string(static_cast<int>(limits_.framesPerSecond)) +
                      " frames a second");
    }
    if (replay->steps.size() > limits_.inputs) {
        return refuse("the replay has more than " + std::to_string(limits_.inputs) + " lines");
    }
    // Its length before any of it is played, so a long wait costs nothing.
    double length = 0.0;
    for (const auto& step : replay->steps) {
        if (step.seconds) {
            // At the default of 240 frames a second the limit is about 4.17 ms, so a frame of
            // 0.004 s is refused. Recorded frame times need this check because the one on fps says
            // nothing about them.
            if (*step.seconds < 1.0 / limits_.framesPerSecond) {
                return refuse("a frame of the replay is shorter than 1/" +
                              std::to_string(static_cast<int>(limits_.framesPerSecond)) + " s");
            }
            length += *step.seconds;
            continue;
        }
        std::string_view rest;
        const std::string_view word = firstWord(step.command, rest);
        if (!isPlayerInput(step.command)) {
            return refuse("the replay's command \"" + std::string(word.substr(0, 32)) + "\" is not a player's input");
        }
        if (word == "step") {
            // A bare step is one frame; "step 3" at 60 fps adds 0.05 s. strtod needs a terminating
            // NUL, which a view does not promise, hence the copy. A negative count, or text that
            // is no number, adds nothing.
            length += (rest.empty() ? 1.0 : std::max(0.0, std::strtod(std::string(rest).c_str(), nullptr))) /
                      replay->fps;
        } else if (word == "wait") {
            // A wait is charged one frame on top of its seconds: "wait 2" at 60 fps adds about
            // 2.017 s.
            length += std::max(0.0, std::strtod(std::string(rest).c_str(), nullptr)) + 1.0 / replay->fps;
        }
        // Written as a negation so that a NaN total, which fails every such comparison, is refused
        // too.
        if (!(length <= limits_.gameSeconds)) {
            return refuse("the replay lasts longer than " + seconds(limits_.gameSeconds) + " of game time");
        }
    }

    HeadlessGame::Options options;
    options.host.seed = replay->seed;
    options.host.scenesFolder = scenes_;
    options.host.echoLogToStderr = false;
    options.fps = replay->fps;
    options.startPreferences = replay->preferences;
    HeadlessGame game(std::move(options));
    if (!game.start(replay->scene, problem)) {
        return refuse("the replay cannot start: " + problem);
    }
    game.runtime().events().setEnabled(false);
    GameWatch watch(game.runtime());
    // The observer holds the watch by reference, so the watch has to live through every frame the
    // game plays.
    game.addFrameObserver([&watch] { watch.observe(); });
    const bool followed = game.replay(replay->steps, problem, [&watch] {
        watch.observe();
        return watch.ended();
    });
    // The checks below read the watch after this shutdown, so its results must not depend on a
    // running game.
    game.shutDown();
    if (!followed) {
        return refuse(problem);
    }
    // Has to come before the mode is dereferenced.
    if (!watch.started()) {
        return refuse("the replay starts no game");
    }
    if (ticket.mode != modeOf(*watch.mode())) {
        return refuse("the replay plays " + std::string(modeOf(*watch.mode())) + ", its ticket is for " +
                      ticket.mode);
    }
    if (!watch.ended()) {
        return refuse("the replay does not end its game");
    }
    // The claim is compared and never stored: the verdict takes its score from the watch.
    if (watch.score() != claimedScore) {
        return refuse("the replay gives a score of " + std::to_string(watch.score()) + ", not the " +
                      std::to_string(claimedScore) + " sent with it");
    }
    const double away = static_cast<double>(receivedMs - ticket.issuedMs) / 1000.0;
    // A game cannot have lasted longer than the time since its ticket. If it came back after 60 s,
    // the default allowance accepts an end time of up to 62 s.
    if (watch.endTime() > away + limits_.earlySeconds) {
        return refuse("the game lasts " + seconds(watch.endTime()) + " but came back " + seconds(away) +
                      " after its ticket");
    }
    Verdict verdict;
    verdict.score = watch.score();
    verdict.seconds = watch.endTime();
    std::vector<double> answers = watch.answerSeconds();
    verdict.answers = static_cast<std::int32_t>(answers.size());
    if (!answers.empty()) {
        std::sort(answers.begin(), answers.end());
        // An even count has two middle values, which are averaged: 0.2, 0.3, 0.5 and 0.9 s give
        // 0.4 s, stored as 400 ms. With no answers the median stays unset.
        const double median = answers.size() % 2 == 1
                                  ? answers[answers.size() / 2]
                                  : (answers[answers.size() / 2 - 1] + answers[answers.size() / 2]) / 2.0;
        verdict.medianAnswerMs = static_cast<std::int32_t>(std::lround(median * 1000.0));
        // Both conditions must hold: by default five answers with a median of 249 ms are marked,
        // but a median of 250 ms or only four answers are not. The status stays 0 either way.
        if (verdict.answers >= limits_.reviewAnswers && *verdict.medianAnswerMs < limits_.reviewFloorMs) {
            verdict.review = "answers in " + std::to_string(*verdict.medianAnswerMs) + " ms (median of " +
                             std::to_string(verdict.answers) + "), under the " +
                             std::to_string(limits_.reviewFloorMs) + " ms a person needs to read a question";
        }
    }
    return verdict;
}

}  // namespace quibbix::server
