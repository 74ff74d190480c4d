#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Reflection.h"
#include "game/data/GameType.h"
#include "game/screens/PopupTransition.h"

namespace quibbix {

// The mode chooser: a mode button records the mode here and in the store and
// moves the mark; it neither starts a game nor closes the screen.
class GameSelectionScript : public Component {
public:
    Ref<GameObject> tweenParent;
    Ref<GameObject> greenDot_1;
    Ref<GameObject> greenDot_2;
    Ref<GameObject> greenDot_3;
    GameType gameType = GameType::AnswerTypeGame;

    // Restores the stored mode.
    void start() override;

    void OpenScreen();
    void closeScreen();
    void AnswertypeGamePlay();
    void TrueFalsetypeGamePlay();
    void FillBlankstypeGamePlay();

    static TypeInfo describe();

private:
    void setUIAccordingly(GameType mode);
    void choose(GameType mode, const std::string& storedName);

    std::string gameplayType;
    PopupTransition transition_{0.5F, 0.3F, 0.2F};
};

}  // namespace quibbix
