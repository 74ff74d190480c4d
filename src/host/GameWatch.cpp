/*
 * Polls the game panel and derives the game's mode, score, answer times and end from what it
 * shows. Each observe() compares the scene with the state kept from the last call, so times are
 * only as fine as the calls.
 */
#include "host/GameWatch.h"

#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "game/gameplay/GamePlayScript.h"

namespace quibbix {

namespace {

constexpr const char* kPanel = "Canvas/GamePlay";
constexpr const char* kEquation = "Canvas/GamePlay/EquationTween/Equation";

bool shown(const Ref<GameObject>& object) {
    return object && object->activeInHierarchy();
}

}  // namespace

bool GameWatch::resolve() {
    if (!panel_ || !game_) {
        panel_ = Ref<GameObject>(runtime_.findObject(kPanel));
        GamePlayScript* game = panel_ ? panel_->getComponent<GamePlayScript>() : nullptr;
        game_ = game != nullptr ? Ref<GamePlayScript>(game) : Ref<GamePlayScript>();
        equation_ = Ref<GameObject>(runtime_.findObject(kEquation));
    }
    return panel_ && game_;
}

void GameWatch::observe() {
    if (ended_) {
        return;
    }
    const bool live = resolve();
    if (!started()) {
        if (live && panel_->activeInHierarchy()) {
            // The score is taken along with the mode, so points already there do not count as an
            // answer.
            mode_ = game_->currentGameType;
            score_ = game_->currentScore;
        }
        if (!started()) {
            return;
        }
    }
    // A scene reload (the pause screen's replay) ends the game where it stood.
    if (!live || !panel_->activeInHierarchy()) {
        ended_ = true;
        endTime_ = runtime_.time();
        return;
    }
    const double now = runtime_.time();
    const bool cross = shown(game_->crossImage);
    // A risen score means a right answer, a newly shown cross a wrong one; crossShown_ keeps a
    // lasting cross from counting twice. A question seen at 10.0 and answered at 11.5 gives 1.5.
    const bool answered = game_->currentScore > score_ || (cross && !crossShown_);
    if (answered && questionSince_) {
        answers_.push_back(now - *questionSince_);
        questionSince_.reset();
    }
    score_ = game_->currentScore;
    crossShown_ = cross;
    const bool open = shown(equation_) && !shown(game_->tickImage) && !cross && !shown(game_->timeUpImage);
    if (open && !questionSince_ && !answered) {
        questionSince_ = now;
    } else if (!shown(equation_)) {
        questionSince_.reset();
    }
}

}  // namespace quibbix
