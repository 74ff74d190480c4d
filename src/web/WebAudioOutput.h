#pragma once

#include <memory>
#include <set>
#include <string>

#include "engine/EventStream.h"
#include "services/AudioOutput.h"

namespace quibbix {

// Sound through the page's WebAudio context: each source is one voice of
// the page's, playing an AudioBuffer made from the clip's synthesised
// samples (services/ClipSynth.h), handed over the first time it is played.
// The setters behave as on the desktop: volume applies at once, disabling
// stops the voice, a new clip or pitch or a loop switched on restarts it, a
// loop switched off lets the current pass end. The page fades a stop out
// (a loop over 0.4 s) so it does not click.
//
// Every play, stop and switch between enabled and disabled is also a `sound`
// event, and sources keep time by the frame clock, as in the headless game
// (RecordingAudioSource).
// The page's audio context starts suspended and resumes at the first tap.
class WebAudioOutput final : public AudioOutput {
public:
    WebAudioOutput(EventStream& events, const double* clock) : events_(events), clock_(clock) {}
    std::unique_ptr<AudioSource> createSource() override;

    // Makes the clip's buffer on the page unless it has it already.
    void provide(const std::string& clip);

private:
    EventStream& events_;
    const double* clock_;
    std::set<std::string> provided_;
    std::uint32_t nextVoice_ = 1;
};

}  // namespace quibbix
