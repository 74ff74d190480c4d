#pragma once

#include "engine/EventStream.h"
#include "services/AudioOutput.h"

namespace quibbix {

// No device: every play and stop becomes a `sound` event.
class HeadlessAudioOutput final : public AudioOutput {
public:
    explicit HeadlessAudioOutput(EventStream& events) : events_(events) {}
    std::unique_ptr<AudioSource> createSource() override;

private:
    EventStream& events_;
};

}  // namespace quibbix
