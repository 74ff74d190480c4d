/*
 * Holds the game's shared data under one component that outlives scene loads. The tables, key
 * names and colours are plain statics, shared by the whole process, while the results of the last
 * finished game and the kept instance are looked up through a Runtime, so each runtime has its
 * own.
 */
#include "game/data/GameGlobal.h"

#include "game/data/GameTypeNames.h"
#include "game/data/SingleInstance.h"
#include "services/PreferenceStore.h"

namespace quibbix {

void GameGlobal::awake() {
    // The result is not needed because nothing follows: a second copy has its whole object
    // destroyed.
    applySingleInstanceRule(*this, instance(runtime()), Survival::SurvivesLoads);
}

bool GameGlobal::musicOn(const PreferenceStore& store) {
    // The key test comes first, so the answer for a new player does not depend on what getInt
    // returns for an absent key. A stored 0 gives false.
    return !store.hasKey(MUSIC) || store.getInt(MUSIC) == 1;
}

TypeInfo GameGlobal::describe() {
    return Describe<GameGlobal>("GameGlobal")
        .staticField("instance", &GameGlobal::instance)
        .staticField("equationArray", &GameGlobal::equationArray)
        .staticField("Ans", &GameGlobal::Ans)
        .staticField("equationArray_FillType", &GameGlobal::equationArray_FillType)
        .staticField("Ans_FillType", &GameGlobal::Ans_FillType)
        .staticField("MUSIC", &GameGlobal::MUSIC)
        .staticField("SFX", &GameGlobal::SFX)
        .staticField("BESTSCORE", &GameGlobal::BESTSCORE)
        .staticField("BestScore_1", &GameGlobal::BestScore_1)
        .staticField("BestScore_2", &GameGlobal::BestScore_2)
        .staticField("GAMETYPE", &GameGlobal::GAMETYPE)
        .staticField("AnswerGameType", &GameGlobal::AnswerGameType)
        .staticField("TrueFalseGameType", &GameGlobal::TrueFalseGameType)
        .staticField("FillBlanksGameType", &GameGlobal::FillBlanksGameType)
        .staticField("equationTextColorGreen", &GameGlobal::equationTextColorGreen)
        .staticField("equationTextColorWhite", &GameGlobal::equationTextColorWhite)
        .staticField("equationTextColorYellow", &GameGlobal::equationTextColorYellow)
        .staticField("wrongAnsText", &GameGlobal::wrongAnsText)
        .staticField("BESTSCORE_", &GameGlobal::BESTSCORE_)
        .staticField("BestScore1_", &GameGlobal::BestScore1_)
        .staticField("BestScore2_", &GameGlobal::BestScore2_)
        .staticField("timeLimitEnds", &GameGlobal::timeLimitEnds);
}

}  // namespace quibbix
