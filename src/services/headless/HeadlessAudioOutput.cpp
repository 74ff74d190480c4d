/*
 * Simulates voices by time alone: a source notes the clock when it starts and works out from clip
 * length and pitch whether it would still sound. Sources read the clock through a pointer, so the
 * clock must outlive them.
 */
#include "services/headless/HeadlessAudioOutput.h"

#include <algorithm>

#include "services/ClipSynth.h"

namespace quibbix {

namespace {

class HeadlessAudioSource final : public AudioSource {
public:
    HeadlessAudioSource(EventStream& events, const double* clock) : events_(events), clock_(clock) {}

    void play() override {
        // A disabled source does not count as playing, yet its play is still emitted, with audible
        // false.
        playing_ = enabled();
        startedAt_ = *clock_;
        events_.emit("sound", {{"op", "play"}, {"clip", clip()}, {"audible", enabled()}});
    }
    void stop() override {
        playing_ = false;
        events_.emit("sound", {{"op", "stop"}, {"clip", clip()}, {"audible", enabled()}});
    }
    bool isPlaying() const override {
        // A loop has no end of its own. A 2 second one-shot at pitch 2 plays for 1 second; the
        // 0.01 floor keeps the divisor above zero.
        if (!playing_ || loop()) {
            return playing_;
        }
        // A higher pitch plays the same samples faster.
        return *clock_ - startedAt_ < clipSeconds(clip()) / std::max(pitch(), 0.01F);
    }

protected:
    void changed() override {
        // Disabling silences a voice that is sounding, as a mixer halts it.
        if (!enabled()) {
            playing_ = false;
        }
        // Emits only when the flag has flipped since the last time; enabling again does not
        // restart the voice.
        if (enabled() != wasEnabled_) {
            wasEnabled_ = enabled();
            events_.emit("sound", {{"op", enabled() ? "enable" : "disable"}, {"clip", clip()}, {"audible", enabled()}});
        }
    }

private:
    EventStream& events_;
    const double* clock_;
    bool playing_ = false;
    bool wasEnabled_ = true;
    double startedAt_ = 0.0;
};

}  // namespace

std::unique_ptr<AudioSource> HeadlessAudioOutput::createSource() {
    return std::make_unique<HeadlessAudioSource>(events_, clock_);
}

}  // namespace quibbix
