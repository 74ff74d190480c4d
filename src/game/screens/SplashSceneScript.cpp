/*
 * Fills a loading bar and its percentage by frame time alone, then loads the main scene; start()
 * zeroes both widgets first because the routine reads the bar back as its progress.
 */
#include "game/screens/SplashSceneScript.h"

#include <string>

#include "engine/Runtime.h"

namespace quibbix {

void SplashSceneScript::start() {
    progressBar->setFillAmount(0.0F);
    progressText->setText("0%");
    startRoutine(loadMainScene());
}

Routine SplashSceneScript::loadMainScene() {
    co_await seconds(0.02);
    while (static_cast<double>(progressBar->fillAmount()) < 0.99) {
        co_await seconds(0.01);
        // Half a bar per second of frame time: a 0.02 s frame adds 0.01, one percent.
        progressBar->setFillAmount(progressBar->fillAmount() + 0.5F * runtime().deltaTime());
        progressText->setText(std::to_string(static_cast<int>(progressBar->fillAmount() * 100.0F)) + "%");
    }
    runtime().loadScene("MainScene");
}

TypeInfo SplashSceneScript::describe() {
    return Describe<SplashSceneScript>("SplashSceneScript")
        .field("progressBar", &SplashSceneScript::progressBar)
        .required()
        .field("progressText", &SplashSceneScript::progressText)
        .required();
}

}  // namespace quibbix
