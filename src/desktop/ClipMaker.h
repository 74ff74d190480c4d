#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "desktop/AudioMixer.h"

namespace quibbix {

// Makes the clips (services/ClipSynth.h) on a thread of its own, each once,
// in the order they are first asked for. The music takes longer to make than
// a frame lasts; made here, the frame that first plays it does not wait.
class ClipMaker {
public:
    ClipMaker();
    // Finishes the clip under way, then stops.
    ~ClipMaker();
    ClipMaker(const ClipMaker&) = delete;
    ClipMaker& operator=(const ClipMaker&) = delete;

    // The clip of that name; its `ready` is set once it is made.
    std::shared_ptr<const MixerClip> clip(const std::string& name);
    // Waits until every clip asked for so far is made (tests).
    void finish();

private:
    void work();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, std::shared_ptr<MixerClip>, std::less<>> clips_;
    std::deque<std::pair<std::string, std::shared_ptr<MixerClip>>> queue_;
    bool making_ = false;
    bool stopping_ = false;
    // Last: started once everything it reads is built.
    std::thread worker_;
};

}  // namespace quibbix
