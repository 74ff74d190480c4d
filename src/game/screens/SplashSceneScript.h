#pragma once

#include "engine/Component.h"
#include "engine/Reflection.h"
#include "engine/widgets/Widgets.h"

namespace quibbix {

// The first scene: a loading bar filled at a fixed pace, then "MainScene".
class SplashSceneScript : public Component {
public:
    Ref<FillImage> progressBar;
    Ref<Text> progressText;

    void start() override;

    static TypeInfo describe();

private:
    Routine loadMainScene();
};

}  // namespace quibbix
