/*
 * Turns the list of sounds from the scene into audio sources and plays or stops them by name.
 * awake() creates one source per sound, in order, so the same index links sounds and sources_;
 * find() relies on that. Before awake(), or in a copy that the single-instance rule turned away,
 * sources_ is empty and Play and Stop do nothing.
 */
#include "game/audio/SoundManager.h"

#include <algorithm>

#include "game/PlatformAccess.h"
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
    // A copy that loses to the kept instance leaves here, before it creates any source.
    if (!applySingleInstanceRule(*this, instance(runtime()), Survival::SurvivesLoads)) {
        return;
    }
    AudioOutput& output = service<AudioOutput>(*this);
    sources_.reserve(sounds.size());
    for (Sound& sound : sounds) {
        auto source = output.createSource();
        source->setClip(sound.clip);
        // The designer's editor keeps these ranges; a hand-edited scene may not.
        source->setVolume(std::clamp(sound.volume, 0.0F, 1.0F));
        // A pitch of 5 becomes 3 and one of 0 becomes 0.1.
        source->setPitch(std::clamp(sound.pitch, 0.1F, 3.0F));
        source->setLoop(sound.loop);
        sources_.push_back(std::move(source));
    }
}

// The first of several equal names wins. An unknown name gives the index sounds.size(), for three
// sounds 3, which is outside sources_ and so returns null.
AudioSource* SoundManager::find(const std::string& name) const {
    auto it = std::find_if(sounds.begin(), sounds.end(), [&](const Sound& sound) { return sound.name == name; });
    auto index = static_cast<std::size_t>(it - sounds.begin());
    return index < sources_.size() ? sources_[index].get() : nullptr;
}

void SoundManager::Play(const std::string& name) {
    if (AudioSource* source = find(name); source != nullptr) {
        source->play();
    }
}

void SoundManager::Stop(const std::string& name) {
    if (AudioSource* source = find(name); source != nullptr) {
        source->stop();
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
