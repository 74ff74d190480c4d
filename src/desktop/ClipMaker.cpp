#include "desktop/ClipMaker.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "services/ClipSynth.h"

namespace quibbix {

// The one thread the game starts itself (SDL runs its own for the sound
// device). It shares nothing with the game but this queue and the clips it
// fills, each published through its `ready` flag, and it is joined at exit:
// no frame ever waits for it, and nothing outlives the game.
ClipMaker::ClipMaker() : worker_([this] { work(); }) {}

ClipMaker::~ClipMaker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

std::shared_ptr<const MixerClip> ClipMaker::clip(const std::string& name) {
    std::lock_guard lock(mutex_);
    if (auto found = clips_.find(name); found != clips_.end()) {
        return found->second;
    }
    auto made = std::make_shared<MixerClip>();
    clips_.emplace(name, made);
    queue_.emplace_back(name, made);
    changed_.notify_all();
    return made;
}

void ClipMaker::finish() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return (queue_.empty() && !making_) || stopping_; });
}

void ClipMaker::work() {
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, [this] { return !queue_.empty() || stopping_; });
        if (stopping_) {
            return;
        }
        auto [name, clip] = std::move(queue_.front());
        queue_.pop_front();
        making_ = true;
        lock.unlock();
        // Written before it is published, and never again.
        clip->samples = synthesizeClip(name);
        clip->ready.store(true, std::memory_order_release);
        // Each clip is summed in a buffer of floats twice its size, freed in
        // this thread's own malloc arena, which keeps the pages (0.7 MiB for
        // the music): they go back once the clips asked for are made.
        lock.lock();
#ifdef __GLIBC__
        if (queue_.empty()) {
            lock.unlock();
            ::malloc_trim(0);
            lock.lock();
        }
#endif
        making_ = false;
        changed_.notify_all();
    }
}

}  // namespace quibbix
