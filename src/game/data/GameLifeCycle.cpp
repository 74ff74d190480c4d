/*
 * Keeps one component alive across scene loads for each runtime; a later copy destroys its own
 * object.
 */
#include "game/data/GameLifeCycle.h"

#include "game/data/SingleInstance.h"

namespace quibbix {

void GameLifeCycle::awake() {
    applySingleInstanceRule(*this, instance(runtime()), Survival::SurvivesLoads);
}

TypeInfo GameLifeCycle::describe() {
    return Describe<GameLifeCycle>("GameLifeCycle").staticField("instance", &GameLifeCycle::instance);
}

}  // namespace quibbix
