/*
 * Shows and hides the exit confirmation and answers its two buttons: yes ends the program through
 * the runtime, cancel takes the same path as closeScreen.
 */
#include "game/screens/ExitScript.h"

#include "engine/Runtime.h"

namespace quibbix {

void ExitScript::OpenScreen() {
    transition_.open(*this, tweenParent);
}

void ExitScript::closeScreen() {
    transition_.close(*this, tweenParent);
}

// Asks the runtime to quit straight away, without running the closing transition first.
void ExitScript::onYesClick() {
    runtime().quit();
}

void ExitScript::onCancelClick() {
    closeScreen();
}

TypeInfo ExitScript::describe() {
    return Describe<ExitScript>("ExitScript")
        .field("tweenParent", &ExitScript::tweenParent)
        .required()
        .op("OpenScreen", &ExitScript::OpenScreen)
        .op("closeScreen", &ExitScript::closeScreen)
        .op("onYesClick", &ExitScript::onYesClick)
        .op("onCancelClick", &ExitScript::onCancelClick);
}

}  // namespace quibbix
