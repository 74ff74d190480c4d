/*
 * Plays clips by sending voice numbers and settings to the page, while each source works out from
 * the frame clock whether it still sounds. play() and changed() both go through start(), which has
 * the output provide the clip's samples before the voice plays and records the clip, pitch and
 * loop used; changed() compares against that record to choose between a restart and an update in
 * place. Sources hold a reference to their output and must go before it.
 */
#include "web/WebAudioOutput.h"

#include <algorithm>

#include "services/ClipSynth.h"
#include "web/Browser.h"

namespace quibbix {

namespace {

class WebAudioSource final : public AudioSource {
public:
    WebAudioSource(WebAudioOutput& output, EventStream& events, const double* clock, std::uint32_t voice)
        : output_(output), events_(events), clock_(clock), voice_(voice) {}
    ~WebAudioSource() override {
        // Silences the voice without the `sound` event that stop() emits.
        if (playing_) {
            browser::audioStop(voice_);
        }
    }
    WebAudioSource(const WebAudioSource&) = delete;
    WebAudioSource& operator=(const WebAudioSource&) = delete;

    void play() override {
        events_.emit("sound", {{"op", "play"}, {"clip", clip()}, {"audible", enabled()}});
        startedAt_ = *clock_;
        // A play while disabled emits its event but stays silent, and enabling the source later
        // does not start it.
        playing_ = enabled();
        if (playing_) {
            start();
        }
    }
    void stop() override {
        events_.emit("sound", {{"op", "stop"}, {"clip", clip()}, {"audible", enabled()}});
        if (playing_) {
            browser::audioStop(voice_);
        }
        playing_ = false;
    }
    bool isPlaying() const override {
        if (!playing_ || loop()) {
            return playing_;
        }
        // A higher pitch shortens the clip: 2 s at pitch 2 last 1 s. The floor of 0.01 keeps a
        // zero pitch from dividing by zero.
        return *clock_ - startedAt_ < clipSeconds(clip()) / std::max(pitch(), 0.01F);
    }

protected:
    void changed() override {
        if (enabled() != wasEnabled_) {
            wasEnabled_ = enabled();
            events_.emit("sound", {{"op", enabled() ? "enable" : "disable"}, {"clip", clip()}, {"audible", enabled()}});
        }
        if (!playing_) {
            return;
        }
        if (!enabled()) {
            browser::audioStop(voice_);
            playing_ = false;
        } else if (clip() != startedClip_ || pitch() != startedPitch_ || (loop() && !startedLoop_)) {
            startedAt_ = *clock_;
            start();
        } else {
            if (!loop() && startedLoop_) {
                // The pass under way is the last one.
                startedLoop_ = false;
                // The old start may lie many passes back, which would make isPlaying() false at
                // once. With startedLoop_ cleared, switching the loop on again counts as a
                // restart.
                startedAt_ = *clock_;
            }
            browser::audioSet(voice_, volume(), pitch(), loop());
        }
    }

private:
    void start() {
        output_.provide(clip());
        startedClip_ = clip();
        startedPitch_ = pitch();
        startedLoop_ = loop();
        browser::audioPlay(voice_, clip(), volume(), pitch(), loop());
    }

    WebAudioOutput& output_;
    EventStream& events_;
    const double* clock_;
    std::uint32_t voice_;
    bool playing_ = false;
    bool wasEnabled_ = true;
    double startedAt_ = 0.0;
    std::string startedClip_;
    float startedPitch_ = 1.0F;
    bool startedLoop_ = false;
};

}  // namespace

void WebAudioOutput::provide(const std::string& clip) {
    // insert() reports false for a clip already handed over, so each is synthesised once per
    // output.
    if (!provided_.insert(clip).second) {
        return;
    }
    const std::vector<std::int16_t> samples = synthesizeClip(clip);
    browser::audioClip(clip, samples.data(), samples.size(), kClipSampleRate);
}

std::unique_ptr<AudioSource> WebAudioOutput::createSource() {
    return std::make_unique<WebAudioSource>(*this, events_, clock_, nextVoice_++);
}

}  // namespace quibbix
