/*
 * Turns the source's voice callbacks into calls to the page, which does the playing. Each source
 * has its own voice number, while clip buffers are shared through the output's provided_ set.
 */
#include "web/WebAudioOutput.h"

#include "services/ClipSynth.h"
#include "services/headless/HeadlessAudioOutput.h"
#include "web/Browser.h"

namespace quibbix {

namespace {

class WebAudioSource final : public RecordingAudioSource {
public:
    WebAudioSource(WebAudioOutput& output, EventStream& events, const double* clock, std::uint32_t voice)
        : RecordingAudioSource(events, clock), output_(output), voice_(voice) {}
    // Stopped here because a virtual call from the base destructor would no longer reach this
    // class.
    ~WebAudioSource() override {
        if (sounding()) {
            browser::audioStop(voice_);
        }
    }
    WebAudioSource(const WebAudioSource&) = delete;
    WebAudioSource& operator=(const WebAudioSource&) = delete;

protected:
    void voiceStarted() override {
        // The page needs the clip's buffer before the play that names it.
        output_.provide(clip());
        browser::audioPlay(voice_, clip(), volume(), pitch(), loop());
    }
    void voiceStopped() override { browser::audioStop(voice_); }
    void voiceChanged() override { browser::audioSet(voice_, volume(), pitch(), loop()); }

private:
    // Not owned: the output must outlive its sources.
    WebAudioOutput& output_;
    std::uint32_t voice_;
};

}  // namespace

void WebAudioOutput::provide(const std::string& clip) {
    // A failed insert means the page already has the clip, so synthesis runs once per name.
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
