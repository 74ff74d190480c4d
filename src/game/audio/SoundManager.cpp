#include "game/audio/SoundManager.h"

#include <algorithm>

#include "game/data/SingleInstance.h"

namespace quibbix {

const std::vector<FieldInfo>& Sound::fields() {
    static const std::vector<FieldInfo> list{
        makeField("name", &Sound::name),   makeField("clip", &Sound::clip), makeField("volume", &Sound::volume),
        makeField("pitch", &Sound::pitch), makeField("loop", &Sound::loop),
    };
    return list;
}

void SoundManager::awake() {
    if (!applySingleInstanceRule(*this, instance, Survival::SurvivesLoads)) {
        return;
    }
    AudioOutput* output = runtime().services().audio;
    if (output == nullptr) {
        runtime().log().error("SoundManager: no audio output, every sound is silent");
        return;
    }
    sources_.reserve(sounds.size());
    for (Sound& sound : sounds) {
        auto source = output->createSource();
        source->clip = sound.clip;
        // The designer's editor keeps these ranges; a hand-edited scene may not.
        source->volume = std::clamp(sound.volume, 0.0F, 1.0F);
        source->pitch = std::clamp(sound.pitch, 0.1F, 3.0F);
        source->loop = sound.loop;
        sound.source = source.get();
        sources_.push_back(std::move(source));
    }
}

Sound* SoundManager::find(const std::string& name) {
    auto it = std::find_if(sounds.begin(), sounds.end(), [&](const Sound& sound) { return sound.name == name; });
    return it == sounds.end() ? nullptr : &*it;
}

void SoundManager::Play(const std::string& name) {
    if (Sound* sound = find(name); sound != nullptr && sound->source != nullptr) {
        sound->source->play();
    }
}

void SoundManager::Stop(const std::string& name) {
    if (Sound* sound = find(name); sound != nullptr && sound->source != nullptr) {
        sound->source->stop();
    }
}

TypeInfo SoundManager::describe() {
    return Describe<SoundManager>("SoundManager")
        .staticField("instance", &SoundManager::instance)
        .field("sounds", &SoundManager::sounds)
        .op("Play", &SoundManager::Play)
        .op("Stop", &SoundManager::Stop)
        .op("playGameMusic", &SoundManager::playGameMusic)
        .op("stopGameMusic", &SoundManager::stopGameMusic)
        .op("playButtonSound", &SoundManager::playButtonSound)
        .op("stopButtonSound", &SoundManager::stopButtonSound)
        .op("playSwapSound", &SoundManager::playSwapSound)
        .op("playCorrectAnsSound", &SoundManager::playCorrectAnsSound)
        .op("playWrongAnsSound", &SoundManager::playWrongAnsSound)
        .op("playOhNoSound", &SoundManager::playOhNoSound)
        .op("PlayLaughSound", &SoundManager::PlayLaughSound);
}

}  // namespace quibbix
