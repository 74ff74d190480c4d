#pragma once

#include "engine/Component.h"
#include "engine/Reflection.h"
#include "engine/widgets/Widgets.h"
#include "game/screens/PopupTransition.h"

namespace quibbix {

// The settings popup: version line, name editor, the music and effects
// switches acting on the sound manager's sources by clip name, and the two
// policy pages.
class SettingsScript : public Component {
public:
    Ref<GameObject> inputNameField;
    Ref<InputField> inputField;
    Ref<GameObject> soundManagerGameobject;
    Ref<GameObject> tweenParent;
    Ref<Text> version;
    Ref<GameObject> soundImage;
    Ref<GameObject> muteImage;
    bool isSoundEnabled = false;
    Ref<Text> sfx;
    // The saved player name, shown on the panel.
    Ref<Text> playerName;

    void start() override;

    void OpenScreen();
    void closeScreen();
    void onEditNAmeClick();
    void onSaveButtonClick();
    // Leaves the name editor with the saved name unchanged.
    void onCancelNameClick();
    void onMusicClick();
    void onSFXClick();
    void onPrivacyPolicyClick();
    void onTermsAndCondiotionClick();

    static TypeInfo describe();

private:
    void playButtonSound();
    // Enables or disables every source of the sound manager that passes `pick`.
    template <class Pick>
    void enableSources(bool enabled, Pick pick);
    void setMusicImages(bool on);

    PopupTransition transition_{0.5F, 0.5F, 0.4F};
};

}  // namespace quibbix
