#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/Layout.h"
#include "engine/Random.h"
#include "engine/Ref.h"

namespace quibbix {

class ControlSession;
class GameObject;
class Runtime;
class Text;

// A player in process: reads the question and the answer buttons' labels off
// the scene, taps where a finger would, right with a given probability. Its
// draws are its own, so the game's sequence of questions is the one a player
// with the same seed would see.
class Bot {
public:
    enum class Mode { Answer, TrueFalse, Fill };
    static constexpr std::size_t kModes = 3;

    struct Options {
        std::uint64_t games = 1;
        double accuracy = 1.0;
        // None: the games go round the three modes.
        std::optional<Mode> mode;
        std::uint64_t seed = 1;
        // Questions answered in a game before the bar is left to run out, so
        // a bot that is never wrong still ends its games.
        std::uint32_t answersPerGame = 50;
    };

    // A mode's final scores by how often each came: the report needs no
    // more, and a run of a million games keeps a few hundred entries.
    struct Tally {
        std::uint64_t games = 0;
        std::int64_t sum = 0;
        std::map<std::int32_t, std::uint64_t> counts;

        void add(std::int32_t score) {
            ++games;
            sum += score;
            ++counts[score];
        }
    };

    struct Result {
        std::array<Tally, kModes> scores;
        std::uint64_t frames = 0;
        double seconds = 0.0;
        // Why the run stopped early (a game that never ended, a quit), if it did.
        std::string error;
    };

    Bot(Runtime& runtime, ControlSession& session, Options options);

    // Plays every game; the preferences are the caller's to write.
    Result play();

    // The histogram text: one block per mode played, then the speed line.
    static void report(const Result& result, const Options& options, std::ostream& out);

    // The value of a shown expression ("2+2÷2", "3x1-1"), none when it is not one.
    static std::optional<double> evaluate(const std::string& expression);
    // Which of the labels answers the shown question: "1+1=?" and the digits,
    // "1+1=2" and TRUE / FALSE, "1+_=2" and the digits for the blank.
    static std::optional<std::size_t> solve(const std::string& question, const std::vector<std::string>& labels);

    static const char* modeName(Mode mode);

private:
    enum class Step { Home, Starting, Playing };

    bool resolve();
    void act();
    void onHome();
    void onPlaying();
    // Taps the centre of a shown object when a tap there would press its
    // button; false when it is hidden or covered.
    bool tapOn(GameObject& object);
    GameObject* shownModeLayout();
    std::optional<Mode> shownMode();

    Runtime& runtime_;
    ControlSession& session_;
    Options options_;
    Random random_;
    Result result_;
    std::vector<std::string> labels_;
    std::vector<GameObject*> buttons_;

    Ref<GameObject> home_;
    Ref<GameObject> play_;
    Ref<GameObject> modeButton_;
    Ref<GameObject> modeText_;
    Ref<GameObject> gamePlay_;
    Ref<GameObject> equation_;
    Ref<GameObject> resultScore_;
    Ref<GameObject> offer_;
    Ref<GameObject> noThanks_;
    std::array<Ref<GameObject>, kModes> layouts_;
    std::array<Ref<GameObject>, kModes> choices_;
    Ref<Text> modeLabel_;
    std::array<Ref<Text>, kModes> choiceLabels_;
    Ref<GameObject> choiceDone_;
    Ref<GameObject> chooserBackdrop_;

    Step step_ = Step::Home;
    std::uint64_t started_ = 0;
    Mode playing_ = Mode::Answer;
    std::uint32_t answered_ = 0;
    bool waitingForQuestion_ = false;
    // A mode was tapped in the chooser, which Done has not closed yet.
    bool choosing_ = false;
    // The frame time of the last tap.
    double stepTime_ = 0.0;
};

}  // namespace quibbix
