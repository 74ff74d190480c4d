#include "services/headless/HeadlessAudioOutput.h"

namespace quibbix {

namespace {

class HeadlessAudioSource final : public AudioSource {
public:
    explicit HeadlessAudioSource(EventStream& events) : events_(events) {}

    void play() override {
        // A one-shot clip has no length here: it counts as playing until stopped
        // or played again, which is all the game ever asks of it.
        playing_ = enabled();
        events_.emit("sound", {{"op", "play"}, {"clip", clip()}, {"audible", enabled()}});
    }
    void stop() override {
        playing_ = false;
        events_.emit("sound", {{"op", "stop"}, {"clip", clip()}, {"audible", enabled()}});
    }
    bool isPlaying() const override { return playing_; }

private:
    EventStream& events_;
    bool playing_ = false;
};

}  // namespace

std::unique_ptr<AudioSource> HeadlessAudioOutput::createSource() {
    return std::make_unique<HeadlessAudioSource>(events_);
}

}  // namespace quibbix
