#include "services/headless/HeadlessAudioOutput.h"

#include <algorithm>

#include "services/ClipSynth.h"

namespace quibbix {

void RecordingAudioSource::record(const char* op) {
    // The fields are built only for a stream that keeps them: the bot plays
    // a sound every few frames and reads none.
    if (events_.enabled()) {
        events_.emit("sound", {{"op", op}, {"clip", clip()}, {"audible", enabled()}});
    }
}

void RecordingAudioSource::play() {
    record("play");
    playing_ = enabled();
    if (playing_) {
        start();
    }
}

void RecordingAudioSource::stop() {
    record("stop");
    if (playing_) {
        playing_ = false;
        voiceStopped();
    }
}

bool RecordingAudioSource::isPlaying() const {
    if (!playing_ || loop()) {
        return playing_;
    }
    // A higher pitch plays the same samples faster.
    return *clock_ - startedAt_ < clipSeconds(clip()) / std::max(pitch(), 0.01F);
}

void RecordingAudioSource::changed() {
    if (enabled() != wasEnabled_) {
        wasEnabled_ = enabled();
        record(enabled() ? "enable" : "disable");
    }
    if (!playing_) {
        return;
    }
    // Disabling silences a voice that is sounding, as a mixer halts it.
    if (!enabled()) {
        playing_ = false;
        voiceStopped();
    } else if (clip() != startedClip_ || pitch() != startedPitch_ || (loop() && !startedLoop_)) {
        start();
    } else {
        if (!loop() && startedLoop_) {
            // The pass under way is the last one.
            startedLoop_ = false;
            startedAt_ = *clock_;
        }
        voiceChanged();
    }
}

void RecordingAudioSource::start() {
    startedAt_ = *clock_;
    startedClip_ = clip();
    startedPitch_ = pitch();
    startedLoop_ = loop();
    voiceStarted();
}

std::unique_ptr<AudioSource> HeadlessAudioOutput::createSource() {
    return std::make_unique<RecordingAudioSource>(events_, clock_);
}

}  // namespace quibbix
