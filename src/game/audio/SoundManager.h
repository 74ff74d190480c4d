#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Reflection.h"
#include "game/data/RuntimeInstance.h"
#include "services/AudioOutput.h"

namespace quibbix {

// One designer entry of the sound table.
struct Sound {
    std::string name;
    std::string clip;
    float volume = 1.0F;
    float pitch = 1.0F;
    bool loop = false;

    static const std::vector<FieldInfo>& fields();
};

template <>
struct IsRecord<Sound> : std::true_type {};

// Plays and stops named sounds, one audio source per table entry. It keeps no
// on/off state: callers decide whether a sound is wanted.
class SoundManager : public Component {
public:
    static Ref<SoundManager>& instance(Runtime& runtime) { return runtimeInstance<SoundManager>(runtime); }

    std::vector<Sound> sounds;

    void awake() override;

    void Play(const std::string& name);
    void Stop(const std::string& name);
    void playGameMusic() { Play(kMusic); }
    void stopGameMusic() { Stop(kMusic); }
    void playButtonSound() { Play("ButtonSound"); }
    void stopButtonSound() { Stop("ButtonSound"); }
    void playSwapSound() { Play("Sound_6"); }
    void playCorrectAnsSound() { Play("Sound_4"); }
    void playWrongAnsSound() { Play("Sound_1"); }
    void playOhNoSound() { Play("Oh-No-Sound"); }
    void PlayLaughSound() { Play("LoughSound"); }

    // The sources of this object, in table order.
    const std::vector<std::unique_ptr<AudioSource>>& audioSources() const { return sources_; }
    // The source playGameMusic plays, whatever its clip is called; null without one.
    const AudioSource* musicSource() const { return find(kMusic); }

    static TypeInfo describe();

private:
    // The table entry of the music.
    static constexpr const char* kMusic = "GameMusic";

    // The source of the first entry with that name, or none.
    AudioSource* find(const std::string& name) const;

    // One per entry, in table order; empty until the kept instance is created.
    std::vector<std::unique_ptr<AudioSource>> sources_;
};

}  // namespace quibbix
