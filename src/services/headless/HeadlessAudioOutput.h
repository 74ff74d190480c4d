#pragma once

#include "engine/EventStream.h"
#include "services/AudioOutput.h"

namespace quibbix {

// No device: every play and stop, and every change of a source between
// enabled and disabled, becomes a `sound` event. Sources keep time
// by the frame clock, so a one-shot clip ends when a mixer would end it.
class HeadlessAudioOutput final : public AudioOutput {
public:
    HeadlessAudioOutput(EventStream& events, const double* clock) : events_(events), clock_(clock) {}
    std::unique_ptr<AudioSource> createSource() override;

private:
    EventStream& events_;
    const double* clock_;
};

}  // namespace quibbix
