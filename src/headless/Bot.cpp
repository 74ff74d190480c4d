/*
 * Plays whole games against a running session and tallies their final scores. The loop in play()
 * advances the session by a frame, makes sure the scene objects are found, then lets a small state
 * machine act: from home it picks a mode and taps Play, waits for the game to show, answers
 * questions until the game screen hides, and reads the score back at home. Questions are solved
 * from their shown text by a small expression reader. A landed tap restarts the clock that the
 * time limits use, and a non-empty error ends the run. The report turns the tallies into text
 * histograms.
 */
#include "headless/Bot.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>

#include "engine/Runtime.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/Text.h"
#include "headless/ControlSession.h"
#include "host/PlayerInput.h"

namespace quibbix {

namespace {

// Where the bot looks, as a player's eyes would: the screens by their place
// on the canvas.
constexpr const char* kHome = "Canvas/HomeScreen";
constexpr const char* kPlay = "Canvas/HomeScreen/Play";
constexpr const char* kModeButton = "Canvas/HomeScreen/Mode";
constexpr const char* kChosenMode = "Canvas/HomeScreen/Play/Mode";
constexpr const char* kResultScore = "Canvas/HomeScreen/Result/Score";
constexpr const char* kChoiceDone = "Canvas/GameSelection/Body/Dialog/Close";
constexpr const char* kChooserBackdrop = "Canvas/GameSelection/Backdrop";
constexpr const char* kGamePlay = "Canvas/GamePlay";
constexpr const char* kEquation = "Canvas/GamePlay/EquationTween/Equation";
constexpr const char* kOffer = "Canvas/FreeGift";
constexpr const char* kNoThanks = "Canvas/FreeGift/Body/Dialog/NoThanks";
constexpr std::array<const char*, Bot::kModes> kLayouts = {"Canvas/GamePlay/AnswerTypeGamePlay",
                                                           "Canvas/GamePlay/TrueFalseTypeGamePlay",
                                                           "Canvas/GamePlay/FillBlanksTypeGamePlay"};
// Kept in the order of Bot::Mode: shownMode() turns an index in this list into a mode, and
// onHome() turns a mode into an index.
constexpr std::array<const char*, Bot::kModes> kChoices = {"Canvas/GameSelection/Body/Dialog/Answer",
                                                           "Canvas/GameSelection/Body/Dialog/TrueFalse",
                                                           "Canvas/GameSelection/Body/Dialog/FillBlanks"};

// Game time after which a game that has not ended counts as stuck: the
// longest game of answered questions and a time-out is well under it.
constexpr double kStuckSeconds = 600.0;
// A tap on Play that started nothing is tried again after this.
constexpr double kStartSeconds = 5.0;

// Null when the child or its Text is missing. The pointer leads into the Text itself, so it is
// good only as long as that component lives and is meant for use at once.
const std::string* labelOf(const GameObject& object) {
    const GameObject* label = object.findChild("Label");
    const Text* text = label != nullptr ? label->getComponent<Text>() : nullptr;
    return text != nullptr ? &text->text() : nullptr;
}

const std::string* textOf(const Ref<GameObject>& object) {
    const Text* text = object ? object->getComponent<Text>() : nullptr;
    return text != nullptr ? &text->text() : nullptr;
}

bool shown(const Ref<GameObject>& object) {
    return object && object->activeInHierarchy();
}

// A small recursive-descent reader of the shown expressions: whole numbers,
// + and -, x and ÷ binding tighter, and brackets.
class Expression {
public:
    explicit Expression(const std::string& text) : text_(text) {}

    // The whole text has to be used up: "2+2)" stops at the bracket and gives none, and so does a
    // text with spaces, which no rule here skips.
    std::optional<double> read() {
        auto value = sum();
        if (!value || at_ != text_.size()) {
            return std::nullopt;
        }
        return value;
    }

private:
    // Works from left to right, so "7-2-1" is (7-2)-1 = 4. An operator with nothing readable after
    // it fails the whole expression.
    std::optional<double> sum() {
        auto value = product();
        while (value && at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) {
            const char op = text_[at_++];
            const auto next = product();
            if (!next) {
                return std::nullopt;
            }
            *value = op == '+' ? *value + *next : *value - *next;
        }
        return value;
    }

    // Also from left to right: "8÷2x3" is 4x3 = 12. Division is on doubles and keeps fractions, so
    // "1÷2" is 0.5.
    std::optional<double> product() {
        auto value = number();
        while (value) {
            bool times = false;
            if (at_ < text_.size() && (text_[at_] == 'x' || text_[at_] == '*')) {
                times = true;
                ++at_;
            } else if (text_.compare(at_, kDivide.size(), kDivide) == 0) {
                at_ += kDivide.size();
            } else if (at_ < text_.size() && text_[at_] == '/') {
                ++at_;
            } else {
                break;
            }
            const auto next = number();
            // A zero divisor makes the expression unreadable instead of letting an infinity into
            // the comparisons.
            if (!next || (!times && *next == 0.0)) {
                return std::nullopt;
            }
            *value = times ? *value * *next : *value / *next;
        }
        return value;
    }

    // Digits, or a bracketed sum read by going back to sum(). There is no sign here, so "-3" gives
    // none.
    std::optional<double> number() {
        if (at_ < text_.size() && text_[at_] == '(') {
            ++at_;
            auto inner = sum();
            if (!inner || at_ >= text_.size() || text_[at_] != ')') {
                return std::nullopt;
            }
            ++at_;
            return inner;
        }
        const std::size_t begin = at_;
        double value = 0.0;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
            value = value * 10.0 + (text_[at_++] - '0');
        }
        if (at_ == begin) {
            return std::nullopt;
        }
        return value;
    }

    // The sign is two bytes in UTF-8, so it is compared as a string and skipped by its length,
    // unlike the one-byte operators.
    static constexpr std::string_view kDivide = "\xC3\xB7";
    // Held by reference: the string has to outlive the reader, which evaluate() ensures by reading
    // within the same expression.
    const std::string& text_;
    std::size_t at_ = 0;
};

// Division can leave a rounding error, so values that differ by less than a billionth count as
// equal.
bool same(double a, double b) {
    return std::fabs(a - b) < 1e-9;
}

// Plain digits only, with no sign or space. The limit of nine digits keeps the value at 999999999
// or less, which fits even a 32-bit long.
std::optional<double> wholeNumber(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9) {
        return std::nullopt;
    }
    return static_cast<double>(std::strtol(text.c_str(), nullptr, 10));
}

}  // namespace

const char* Bot::modeName(Mode mode) {
    switch (mode) {
    case Mode::TrueFalse:
        return "true/false";
    case Mode::Fill:
        return "fill the blank";
    case Mode::Answer:
        break;
    }
    return "answer";
}

std::optional<double> Bot::evaluate(const std::string& expression) {
    return Expression(expression).read();
}

// The form of the question decides the method: a blank is tried with the labels in turn, "?" looks
// for the computed value among them, and anything else is a claim to be judged. With "1+_=2" and
// the labels "3" and "1", 1+3 fails and 1+1 holds, so the result is index 1. None means that the
// text could not be read or that no label fits.
std::optional<std::size_t> Bot::solve(const std::string& question, const std::vector<std::string>& labels) {
    const auto equals = question.rfind('=');
    if (equals == std::string::npos) {
        return std::nullopt;
    }
    if (question.find('_') != std::string::npos) {
        // The label that makes the equation true, whichever side the blank is on.
        for (std::size_t i = 0; i < labels.size(); ++i) {
            std::string filled = question;
            filled.replace(filled.find('_'), 1, labels[i]);
            // The equals sign is searched for again because a longer label moves it: putting "12"
            // into "1+_=13" shifts it from position 3 to 4.
            const auto leftValue = evaluate(filled.substr(0, filled.rfind('=')));
            const auto rightValue = evaluate(filled.substr(filled.rfind('=') + 1));
            if (leftValue && rightValue && same(*leftValue, *rightValue)) {
                return i;
            }
        }
        return std::nullopt;
    }
    const std::string left = question.substr(0, equals);
    const std::string right = question.substr(equals + 1);
    const auto value = evaluate(left);
    if (!value) {
        return std::nullopt;
    }
    if (right == "?") {
        for (std::size_t i = 0; i < labels.size(); ++i) {
            if (const auto number = wholeNumber(labels[i]); number && same(*number, *value)) {
                return i;
            }
        }
        return std::nullopt;
    }
    const auto claimed = wholeNumber(right);
    if (!claimed) {
        return std::nullopt;
    }
    // A fractional value can't equal a whole claim, so it comes out as FALSE.
    const char* verdict = same(*claimed, *value) ? "TRUE" : "FALSE";
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (labels[i] == verdict) {
            return i;
        }
    }
    return std::nullopt;
}

// Its own stream, apart from the game's: the game draws the same questions
// whatever the bot decides.
Bot::Bot(Runtime& runtime, ControlSession& session, Options options)
    : runtime_(runtime), session_(session), options_(options), random_(options.seed ^ 0x9E3779B97F4A7C15ULL) {}

// Returns without a search once the four objects the bot can't do without are held; until then a
// call looks everything up again. The other references may stay empty, so the code using them
// checks them first.
bool Bot::resolve() {
    if (home_ && play_ && gamePlay_ && equation_) {
        return true;
    }
    const auto find = [this](const char* path) { return Ref<GameObject>(runtime_.findObject(path)); };
    home_ = find(kHome);
    play_ = find(kPlay);
    modeButton_ = find(kModeButton);
    modeText_ = find(kChosenMode);
    resultScore_ = find(kResultScore);
    choiceDone_ = find(kChoiceDone);
    chooserBackdrop_ = find(kChooserBackdrop);
    gamePlay_ = find(kGamePlay);
    equation_ = find(kEquation);
    offer_ = find(kOffer);
    noThanks_ = find(kNoThanks);
    modeLabel_ = Ref<Text>(modeText_ ? modeText_->getComponent<Text>() : nullptr);
    for (std::size_t i = 0; i < kModes; ++i) {
        layouts_[i] = find(kLayouts[i]);
        choices_[i] = find(kChoices[i]);
        const GameObject* label = choices_[i] ? choices_[i]->findChild("Label") : nullptr;
        choiceLabels_[i] = Ref<Text>(label != nullptr ? label->getComponent<Text>() : nullptr);
    }
    return home_ && play_ && gamePlay_ && equation_;
}

bool Bot::tapOn(GameObject& object) {
    // Only where a finger would press this button: a tap that would land on
    // something over it waits for the screen to clear.
    const Button* own = object.getComponent<Button>();
    if (own == nullptr ||
        !session_.input().pressFirst([own](const Button& button) { return &button == own; }).pressed()) {
        return false;
    }
    // Only a tap that landed restarts the clock, so a button that stays covered still runs into
    // the time limits.
    stepTime_ = runtime_.time();
    return true;
}

// By the labels' Text components, found once: asked on every frame at home.
std::optional<Bot::Mode> Bot::shownMode() {
    const Text* chosen = modeLabel_.get();
    for (std::size_t i = 0; chosen != nullptr && i < kModes; ++i) {
        if (const Text* label = choiceLabels_[i].get(); label != nullptr && label->text() == chosen->text()) {
            return static_cast<Mode>(i);
        }
    }
    // An empty result differs from any wanted mode, so onHome() then goes through the chooser.
    return std::nullopt;
}

GameObject* Bot::shownModeLayout() {
    for (const auto& layout : layouts_) {
        if (shown(layout)) {
            return layout.get();
        }
    }
    return nullptr;
}

// Takes several frames to start a game in another mode: one tap opens the chooser, a later frame
// taps the choice and, if it can, Done, and Play follows when the backdrop has gone. If Done could
// not be tapped, choosing_ stays set and it is tried again.
void Bot::onHome() {
    if (!shown(home_)) {
        return;
    }
    // A closing chooser covers Play until it hides; trying meanwhile would lay
    // the shrinking screen out again every frame.
    if (!choosing_ && shown(chooserBackdrop_)) {
        return;
    }
    // Without a fixed mode, the count of started games picks it: after four starts, 4 % 3 = 1
    // gives TrueFalse.
    const Mode wanted = options_.mode ? *options_.mode : static_cast<Mode>(started_ % kModes);
    // The chooser's backdrop shows from its opening until it hides; its
    // buttons take taps as soon as it has begun to grow.
    if (shownMode() != wanted) {
        const std::size_t index = static_cast<std::size_t>(wanted);
        if (!shown(chooserBackdrop_)) {
            if (modeButton_ && tapOn(*modeButton_)) {
                // Set as soon as the chooser opens; otherwise the check above would take its
                // backdrop for that of a closing one and never reach the choices.
                choosing_ = true;
            }
            return;
        }
        if (!(choices_[index] && tapOn(*choices_[index]))) {
            return;
        }
        choosing_ = true;
    }
    if (choosing_) {
        // Done at once, as a quick thumb would, from the same layout.
        if (choiceDone_ && tapOn(*choiceDone_)) {
            choosing_ = false;
        }
        return;
    }
    if (tapOn(*play_)) {
        step_ = Step::Starting;
        // Remembered for the score at the end, since started_ moves on here and no longer gives
        // this game's mode.
        playing_ = wanted;
        ++started_;
    }
}

// Answers a question at most once: a landed tap sets waitingForQuestion_, and only seeing the
// equation hidden clears it. Before that, a frame that finds the question incomplete or covered
// just returns, and the next frame reads it anew.
void Bot::onPlaying() {
    GameObject* layout = shownModeLayout();
    if (layout == nullptr) {
        return;
    }
    if (!shown(equation_)) {
        // Between two questions: the next one shown is a new one.
        waitingForQuestion_ = false;
        return;
    }
    if (waitingForQuestion_ || answered_ >= options_.answersPerGame) {
        return;
    }
    buttons_.clear();
    labels_.clear();
    for (const auto& child : layout->children()) {
        // Destroyed children are passed over before their components are asked for, and hidden
        // buttons are left out, so the indexes count just the buttons a player could see.
        const Button* button = child->isDestroyed() ? nullptr : child->getComponent<Button>();
        if (button == nullptr || !child->activeInHierarchy()) {
            continue;
        }
        if (!button->interactable()) {
            return;  // the question is closed: answered, or the game has ended
        }
        const std::string* label = labelOf(*child);
        buttons_.push_back(child.get());
        // A button without a label still gets an empty entry: solve() returns an index into the
        // labels that is used on buttons_, so both lists have to stay in step.
        labels_.push_back(label != nullptr ? *label : std::string());
    }
    const std::string* question = textOf(equation_);
    // Not an error, only a layout that is not ready. Two buttons are also the least that a wrong
    // answer needs.
    if (buttons_.size() < 2 || question == nullptr || question->empty()) {
        return;
    }
    const auto rightIndex = solve(*question, labels_);
    if (!rightIndex) {
        // The error ends the loop in play(), as guessing would distort the scores.
        result_.error = "cannot read the question \"" + *question + "\"";
        return;
    }
    const bool right = random_.value() < options_.accuracy;
    std::size_t pick = *rightIndex;
    if (!right) {
        // Picks among the wrong buttons by stepping over the right one: with four buttons and the
        // right one at 1, draws of 0, 1 and 2 become 0, 2 and 3.
        auto other = static_cast<std::size_t>(random_.range(0, static_cast<std::int32_t>(buttons_.size()) - 1));
        pick = other >= *rightIndex ? other + 1 : other;
    }
    if (tapOn(*buttons_[pick])) {
        waitingForQuestion_ = true;
        ++answered_;
    }
}

// An offer on screen comes before whatever step the bot is in, and leaves that step unchanged, so
// play resumes where it was once the offer is gone.
void Bot::act() {
    if (shown(offer_)) {
        // The second chance: a video is not the bot's to watch.
        if (noThanks_) {
            tapOn(*noThanks_);
        }
        return;
    }
    switch (step_) {
    case Step::Home:
        onHome();
        break;
    case Step::Starting:
        if (shown(gamePlay_)) {
            step_ = Step::Playing;
            answered_ = 0;
            waitingForQuestion_ = false;
        } else if (runtime_.time() - stepTime_ > kStartSeconds) {
            // The start is taken back, so that the rotation tries the same mode again instead of
            // skipping it.
            step_ = Step::Home;
            --started_;
        }
        break;
    case Step::Playing:
        // The game screen hiding is the sign that the game is over; the score is then read from
        // the home screen's result.
        if (!shown(gamePlay_)) {
            const std::string* score = textOf(resultScore_);
            // A missing text counts as 0, and strtol also gives 0 for text that does not begin
            // with a number.
            const long value = score != nullptr ? std::strtol(score->c_str(), nullptr, 10) : 0;
            result_.scores[static_cast<std::size_t>(playing_)].add(static_cast<std::int32_t>(value));
            step_ = Step::Home;
            // Goes on to the next game in this same frame, without waiting for another one.
            onHome();
            return;
        }
        onPlaying();
        break;
    }
}

Bot::Result Bot::play() {
    // Only the totals start afresh: the current step and the mode rotation carry over from an
    // earlier call.
    result_ = Result{};
    const auto begin = std::chrono::steady_clock::now();
    // Counts games by their recorded scores, so a start that came to nothing is not included.
    const auto finished = [this] {
        std::uint64_t games = 0;
        for (const auto& tally : result_.scores) {
            games += tally.games;
        }
        return games;
    };
    // Without this, the stuck limit would be measured from 0 or from the last tap of an earlier
    // run.
    stepTime_ = runtime_.time();
    while (finished() < options_.games && result_.error.empty()) {
        if (!session_.advance()) {
            result_.error = "the game quit after " + std::to_string(finished()) + " games";
            break;
        }
        ++result_.frames;
        if (resolve()) {
            act();
        }
        // Measured in game time, so a slow machine does not trip it. The error set here ends the
        // loop at its next check.
        if (runtime_.time() - stepTime_ > kStuckSeconds) {
            result_.error = "nothing to tap for " + std::to_string(static_cast<int>(kStuckSeconds)) +
                            " s of game time, after " + std::to_string(finished()) + " games";
        }
    }
    // Real time, unlike the limits above, as it feeds the speed line of the report.
    result_.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    return result_;
}

void Bot::report(const Result& result, const Options& options, std::ostream& out) {
    constexpr std::int32_t kMaxRows = 12;
    constexpr std::size_t kBarWidth = 40;
    std::uint64_t total = 0;
    char line[160];
    for (std::size_t m = 0; m < kModes; ++m) {
        const Tally& tally = result.scores[m];
        // Also guards what follows: with at least one game the map has a first and a last entry,
        // and the mean has no zero divisor.
        if (tally.games == 0) {
            continue;
        }
        total += tally.games;
        // The map is sorted by score, so its last key is the highest.
        const std::int32_t best = tally.counts.rbegin()->first;
        std::snprintf(line, sizeof line, "%s: %llu games, mean score %.2f, best %d\n", modeName(static_cast<Mode>(m)),
                      static_cast<unsigned long long>(tally.games),
                      static_cast<double>(tally.sum) / static_cast<double>(tally.games), best);
        out << line;
        const std::int32_t least = std::max(0, tally.counts.begin()->first);
        // Rounds up so that the rows never exceed kMaxRows: scores from 0 to 30 give (30 + 12) /
        // 12 = 3 points a row and 30 / 3 + 1 = 11 rows.
        const std::int32_t width = std::max<std::int32_t>(1, (best - least + kMaxRows) / kMaxRows);
        std::vector<std::uint64_t> counts(static_cast<std::size_t>((best - least) / width + 1), 0);
        for (const auto& [score, count] : tally.counts) {
            // The lowest row starts at 0 or above, so negative scores are counted in the first row
            // instead of giving an index below zero.
            counts[static_cast<std::size_t>((std::max(score, least) - least) / width)] += count;
        }
        const std::uint64_t most = *std::max_element(counts.begin(), counts.end());
        for (std::size_t row = 0; row < counts.size(); ++row) {
            const auto low = least + static_cast<std::int32_t>(row) * width;
            char range[32];
            if (width == 1) {
                std::snprintf(range, sizeof range, "%d", low);
            } else {
                // The last row may reach past the best score: with a best of 30 and a width of 3
                // it reads 30-32.
                std::snprintf(range, sizeof range, "%d-%d", low, low + width - 1);
            }
            // Bars are scaled to the fullest row, which gets all 40 marks. A row with any games
            // shows at least one: 10 games against 1000 would give 10 * 40 / 1000 = 0.
            const std::size_t bar =
                counts[row] == 0 ? 0 : std::max<std::size_t>(1, static_cast<std::size_t>(counts[row] * kBarWidth / most));
            std::snprintf(line, sizeof line, "  %9s | %-40s %llu\n", range, std::string(bar, '#').c_str(),
                          static_cast<unsigned long long>(counts[row]));
            out << line;
        }
    }
    std::snprintf(line, sizeof line, "%llu games (accuracy %g, seed %llu), %llu frames\n",
                  static_cast<unsigned long long>(total), options.accuracy,
                  static_cast<unsigned long long>(options.seed), static_cast<unsigned long long>(result.frames));
    out << line;
    // A run too short to measure reports a rate of 0 instead of dividing by zero.
    const double rate = result.seconds > 0.0 ? static_cast<double>(total) / result.seconds : 0.0;
    std::snprintf(line, sizeof line, "%.3f s: %.0f games/s\n", result.seconds, rate);
    out << line;
}

}  // namespace quibbix
