#pragma once

#include <string>

#include "engine/EventStream.h"
#include "services/AudioOutput.h"

namespace quibbix {

// A source's bookkeeping without a device: every play and stop, and every
// change between enabled and disabled, becomes a `sound` event, and it keeps
// time by the frame clock, so a one-shot clip ends when a mixer would end it.
// A new clip or pitch, or a loop switched on, restarts a sounding voice; a
// loop switched off lets the pass under way end. A front end that also plays
// the sound derives from it and follows the voice in the three hooks.
class RecordingAudioSource : public AudioSource {
public:
    RecordingAudioSource(EventStream& events, const double* clock) : events_(events), clock_(clock) {}

    void play() final;
    void stop() final;
    bool isPlaying() const final;

protected:
    void changed() final;
    // The voice starts from the clip's beginning (a play, or a restart).
    virtual void voiceStarted() {}
    // The voice goes silent (a stop, or the source disabled).
    virtual void voiceStopped() {}
    // The voice sounds on with the new volume or loop.
    virtual void voiceChanged() {}
    bool sounding() const { return playing_; }

private:
    void start();
    void record(const char* op);

    EventStream& events_;
    const double* clock_;
    bool playing_ = false;
    bool wasEnabled_ = true;
    double startedAt_ = 0.0;
    std::string startedClip_;
    float startedPitch_ = 1.0F;
    bool startedLoop_ = false;
};

// No device: each source only records (RecordingAudioSource).
class HeadlessAudioOutput final : public AudioOutput {
public:
    HeadlessAudioOutput(EventStream& events, const double* clock) : events_(events), clock_(clock) {}
    std::unique_ptr<AudioSource> createSource() override;

private:
    EventStream& events_;
    const double* clock_;
};

}  // namespace quibbix
