/*
 * Runs the settings screen: the player's name, the music and effects switches and the two policy
 * links. start() brings labels, images and sources in line with the stored preferences, and the
 * click methods, which describe() offers as operations, then change screen, store and sound
 * manager together. The music state is kept in isSoundEnabled and in the store; the effects switch
 * takes its state from the text of the sfx label. Both switches act on the sources of the one kept
 * sound manager, and the button sound belongs to both.
 */
#include "game/audio/SettingsScript.h"

#include <algorithm>
#include <cctype>

#include "engine/Runtime.h"
#include "game/PlatformAccess.h"
#include "game/SceneEdits.h"
#include "game/WebAddress.h"
#include "game/audio/SoundManager.h"
#include "game/data/GameGlobal.h"
#include "game/data/PlayerRecord.h"
#include "game/screens/PauseScreen.h"
#include "game/screens/SubScreenPopup.h"
#include "services/PreferenceStore.h"

namespace quibbix {

namespace {

// Callers have to allow for null, and then still update the images and the store.
SoundManager* soundManager(Runtime& runtime) {
    return SoundManager::instance(runtime).get();
}

// The clip name is what tells the button sound from the other sources, so renaming the clip means
// changing it here and in playButtonSound().
bool isButtonSound(const AudioSource& source) {
    return source.clip() == "ButtonSound";
}

std::string trimmed(const std::string& text) {
    auto first = std::find_if_not(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
    auto last = std::find_if_not(text.rbegin(), text.rend(), [](unsigned char c) { return std::isspace(c) != 0; });
    // last.base() points just past the last character that is not blank. For a text of blanks
    // only, `first` is the end and last.base() the beginning, so the result is empty. "  Ann Lee "
    // becomes "Ann Lee", with the inner blank kept.
    return first < last.base() ? std::string(first, last.base()) : std::string();
}

}  // namespace

void SettingsScript::playButtonSound() {
    if (auto* sounds = runtime().findFirst<SoundManager>(); sounds != nullptr) {
        sounds->Play("ButtonSound");
    }
}

// Sources that `pick` turns down keep their state, which lets each switch change its own share.
// Without a sound manager nothing happens.
template <class Pick>
void SettingsScript::enableSources(bool enabled, Pick pick) {
    // The kept sound manager owns the sources: after a reload the scene's own
    // copy, which soundManagerGameobject names, has removed itself.
    SoundManager* sounds = soundManager(runtime());
    if (sounds == nullptr) {
        return;
    }
    for (const auto& source : sounds->audioSources()) {
        if (pick(*source)) {
            source->setEnabled(enabled);
        }
    }
}

// Exactly one of the two images is meant to show, so they are changed together.
void SettingsScript::setMusicImages(bool on) {
    show(soundImage, on);
    show(muteImage, !on);
}

void SettingsScript::start() {
    if (version) {
        version->setText("Version " + Runtime::version());
    }
    PreferenceStore& store = service<PreferenceStore>(*this);
    if (playerName) {
        playerName->setText(PlayerRecord::playerName(store));
    }
    // With no stored choice the music counts as on, and 1 is written so that later starts find the
    // key. This path returns without touching the sources or starting the music.
    if (!store.hasKey(GameGlobal::MUSIC)) {
        isSoundEnabled = true;
        setMusicImages(true);
        store.setInt(GameGlobal::MUSIC, 1);
        return;
    }
    SoundManager* sounds = soundManager(runtime());
    if (GameGlobal::musicOn(store)) {
        isSoundEnabled = true;
        setMusicImages(true);
        enableSources(true, isButtonSound);
        if (sounds != nullptr) {
            sounds->playGameMusic();
        }
    } else {
        isSoundEnabled = false;
        setMusicImages(false);
        if (sounds != nullptr) {
            sounds->stopGameMusic();
            sounds->stopButtonSound();
        }
        enableSources(false, isButtonSound);
    }
}

void SettingsScript::OpenScreen() {
    gameObject().setLocalScale(Vec3{1.0F, 1.0F, 1.0F});
    transition_.open(*this, tweenParent);
}

void SettingsScript::closeScreen() {
    transition_.close(*this, tweenParent);
}

void SettingsScript::onEditNAmeClick() {
    playButtonSound();
    show(inputNameField, true);
    if (inputField) {
        // Filled from the store at each opening, so text left over from a cancelled edit does not
        // come back.
        inputField->setText(PlayerRecord::playerName(service<PreferenceStore>(*this)));
        inputField->activate();
    }
}

void SettingsScript::onCancelNameClick() {
    playButtonSound();
    show(inputNameField, false);
}

void SettingsScript::onSaveButtonClick() {
    playButtonSound();
    show(inputNameField, false);
    // The editor is already hidden here, so a blank name closes it too. Surrounding blanks are cut
    // before the test, which makes "   " count as empty.
    const std::string name = inputField ? trimmed(inputField->text()) : std::string();
    if (name.empty()) {
        return;  // an empty name keeps the old one
    }
    PreferenceStore& store = service<PreferenceStore>(*this);
    store.setString(PlayerRecord::PlayerName, name);
    // The label is otherwise filled by start(), so the new name has to be shown here as well.
    if (playerName) {
        playerName->setText(name);
    }
}

// Flips the music switch and brings everything that depends on it along: the images here and on
// the pause screen, the stored value, the music and the button sound's source.
void SettingsScript::onMusicClick() {
    playButtonSound();
    SoundManager* sounds = soundManager(runtime());
    if (sounds != nullptr) {
        sounds->playButtonSound();
    }
    runtime().log().trace(std::string("music switch: mute image shown ") +
                          (muteImage && muteImage->activeSelf() ? "True" : "False"));
    // The pause screen has its own pair of images for the same switch. They are updated if the
    // registry and the screen exist and skipped otherwise.
    PauseScreen* pause = nullptr;
    if (auto* registry = SubScreenPopup::Instance(runtime()); registry != nullptr) {
        pause = registry->pauseScreen.get();
    }
    PreferenceStore& store = service<PreferenceStore>(*this);
    // The new state comes from isSoundEnabled and not from the store: true becomes false, and 0 is
    // stored.
    const bool on = !isSoundEnabled;
    isSoundEnabled = on;
    setMusicImages(on);
    if (pause != nullptr) {
        show(pause->soundImage, on);
        show(pause->muteImage, !on);
    }
    store.setInt(GameGlobal::MUSIC, on ? 1 : 0);
    if (on) {
        if (sounds != nullptr) {
            sounds->playGameMusic();
            sounds->playButtonSound();
        }
        enableSources(true, isButtonSound);
    } else {
        if (sounds != nullptr) {
            sounds->stopGameMusic();
            sounds->stopButtonSound();
        }
        enableSources(false, isButtonSound);
    }
}

// The label is the state: "OFF" switches the effects on, and any other text, or no label at all,
// switches them off.
void SettingsScript::onSFXClick() {
    PreferenceStore& store = service<PreferenceStore>(*this);
    const SoundManager* sounds = soundManager(runtime());
    // The music source is later told apart by its address, not by its clip name. If it is null, no
    // source is left out.
    const AudioSource* music = sounds != nullptr ? sounds->musicSource() : nullptr;
    if (sfx && sfx->text() == "OFF") {
        playButtonSound();
        sfx->setText("ON");
        store.setInt(GameGlobal::SFX, 1);
        // Everything the switch silenced comes back; the button sound only
        // while the music switch, which also owns it, is on.
        const bool buttonSoundOn = isSoundEnabled;
        // With the music switch off, the button sound stays disabled while the other effects
        // return; with it on, every source but the music is enabled.
        enableSources(true, [music, buttonSoundOn](const AudioSource& source) {
            return &source != music && (!isButtonSound(source) || buttonSoundOn);
        });
        return;
    }
    if (sfx) {
        sfx->setText("OFF");
    }
    store.setInt(GameGlobal::SFX, 0);
    // The music is the music switch's alone.
    enableSources(false, [music](const AudioSource& source) { return &source != music; });
}

void SettingsScript::onPrivacyPolicyClick() {
    playButtonSound();
    // The result is not used, since openWebAddress() logs a refusal itself.
    openWebAddress(*this, service<const AppConfig>(*this).privacyPolicyUrl);
}

void SettingsScript::onTermsAndCondiotionClick() {
    playButtonSound();
    openWebAddress(*this, service<const AppConfig>(*this).termsUrl);
}

// Button bindings call these operations by the names given here, as in
// "SettingsScript.onMusicClick", so the spelling has to match the scene files exactly.
// isSoundEnabled is the one field not marked required; start() sets it on every path.
TypeInfo SettingsScript::describe() {
    return Describe<SettingsScript>("SettingsScript")
        .field("inputNameField", &SettingsScript::inputNameField)
        .required()
        .field("inputField", &SettingsScript::inputField)
        .required()
        .field("soundManagerGameobject", &SettingsScript::soundManagerGameobject)
        .required()
        .field("tweenParent", &SettingsScript::tweenParent)
        .required()
        .field("version", &SettingsScript::version)
        .required()
        .field("soundImage", &SettingsScript::soundImage)
        .required()
        .field("muteImage", &SettingsScript::muteImage)
        .required()
        .field("isSoundEnabled", &SettingsScript::isSoundEnabled)
        .field("sfx", &SettingsScript::sfx)
        .required()
        .field("playerName", &SettingsScript::playerName)
        .required()
        .op("OpenScreen", &SettingsScript::OpenScreen)
        .op("closeScreen", &SettingsScript::closeScreen)
        .op("onEditNAmeClick", &SettingsScript::onEditNAmeClick)
        .op("onSaveButtonClick", &SettingsScript::onSaveButtonClick)
        .op("onCancelNameClick", &SettingsScript::onCancelNameClick)
        .op("onMusicClick", &SettingsScript::onMusicClick)
        .op("onSFXClick", &SettingsScript::onSFXClick)
        .op("onPrivacyPolicyClick", &SettingsScript::onPrivacyPolicyClick)
        .op("onTermsAndCondiotionClick", &SettingsScript::onTermsAndCondiotionClick);
}

}  // namespace quibbix
