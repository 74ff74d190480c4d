#include "desktop/SdlAudioOutput.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "services/ClipSynth.h"
#include "support/SignalAnalysis.h"

namespace quibbix {
namespace {

struct CapturedLog {
    CapturedLog() {
        log.setEchoToStderr(false);
        log.setSink([this](Log::Level level, std::string_view text) {
            lines.push_back(std::string(Log::levelName(level)) + ": " + std::string(text));
        });
    }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    Log log;
    std::vector<std::string> lines;
};

// SDL's "disk" driver runs the device's thread without a speaker, far faster
// than real time. The test lets it mix a set number of frames at a time and
// taps what it mixes, so each change lands at a known frame however the
// threads are scheduled.
class DiskAudio {
public:
    DiskAudio() {
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        // What is measured is tapped from the mixer; the file only takes the
        // silence given while the test holds the mixer back.
        ::setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
        ::setenv("SDL_DISKAUDIODELAY", "1", 1);
        output_ = std::make_unique<SdlAudioOutput>(captured_.log);
        output_->allowMixing(0);
        output_->setTap([this](const std::int16_t* samples, int frames) {
            for (int i = 0; i < frames; ++i) {
                left_.push_back(samples[static_cast<std::ptrdiff_t>(i) * kChannels]);
            }
        });
    }
    ~DiskAudio() {
        sources_.clear();
        output_.reset();
        ::unsetenv("SDL_AUDIODRIVER");
        ::unsetenv("SDL_DISKAUDIOFILE");
        ::unsetenv("SDL_DISKAUDIODELAY");
    }
    DiskAudio(const DiskAudio&) = delete;
    DiskAudio& operator=(const DiskAudio&) = delete;

    bool hasDevice() const { return output_ && output_->hasDevice(); }
    SdlAudioOutput& output() { return *output_; }
    // Frames mixed so far.
    std::size_t writtenFrames() const { return static_cast<std::size_t>(output_->mixedFrames()); }
    const std::vector<std::string>& logLines() const { return captured_.lines; }

    AudioSource& source(const std::string& clip, float volume = 1.0F, float pitch = 1.0F, bool loop = false) {
        sources_.push_back(output_->createSource());
        AudioSource& s = *sources_.back();
        s.setClip(clip);
        s.setVolume(volume);
        s.setPitch(pitch);
        s.setLoop(loop);
        // Made on the output's own thread: ready before the first play, so
        // it starts on the frame it is played.
        output_->finishClips();
        return s;
    }
    void drop(const AudioSource& source) {
        std::erase_if(sources_, [&](const auto& s) { return s.get() == &source; });
    }

    // Lets the mixer mix exactly `seconds` more sound (none while the device
    // rests), and waits for it.
    void mix(double seconds) {
        ASSERT_TRUE(advance(static_cast<std::uint64_t>(std::lround(seconds * kClipSampleRate)))) << "the mixer stalled";
    }
    // Mixes a step at a time until `done` holds; false if it never does
    // within a minute of sound, or the mixer stalls.
    bool mixUntil(const std::function<bool()>& done) {
        constexpr std::uint64_t kStep = 1024;
        for (std::uint64_t mixed = 0; mixed < 60 * kClipSampleRate; mixed += kStep) {
            if (done()) {
                return true;
            }
            if (!advance(kStep)) {
                return false;
            }
        }
        return done();
    }

    // Closes the device and gives the left channel of everything mixed.
    std::vector<std::int16_t> recording() {
        sources_.clear();
        output_.reset();
        return left_;
    }

private:
    static constexpr int kChannels = 2;

    // False only if the device's thread stops mixing for a very long while.
    bool advance(std::uint64_t frames) {
        allowed_ += frames;
        output_->allowMixing(allowed_);
        for (int i = 0; i < 60000; ++i) {
            if (output_->paused() || output_->mixedFrames() >= allowed_) {
                return true;
            }
            SDL_Delay(1);
        }
        return false;
    }

    CapturedLog captured_;
    std::unique_ptr<SdlAudioOutput> output_;
    std::vector<std::unique_ptr<AudioSource>> sources_;
    std::uint64_t allowed_ = 0;
    // Filled on the device's thread, read once it is closed.
    std::vector<std::int16_t> left_;
};

// Where the clip begins in a recording: roughly where sound begins, then to
// the sample by the best correlation with the clip's opening.
std::ptrdiff_t onsetOf(const std::vector<std::int16_t>& recording, const std::vector<std::int16_t>& clip) {
    const auto firstSound = [](const std::vector<std::int16_t>& s) {
        return std::find_if(s.begin(), s.end(), [](std::int16_t x) { return x != 0; }) - s.begin();
    };
    const std::ptrdiff_t rough = firstSound(recording) - firstSound(clip);
    std::ptrdiff_t best = rough;
    double bestScore = -1.0;
    for (std::ptrdiff_t offset = rough - 128; offset <= rough + 128; ++offset) {
        double score = 0.0;
        for (std::size_t i = 0; i < std::min<std::size_t>(clip.size(), 4096); ++i) {
            const auto at = offset + static_cast<std::ptrdiff_t>(i);
            if (at >= 0 && static_cast<std::size_t>(at) < recording.size()) {
                score += static_cast<double>(clip[i]) * recording[static_cast<std::size_t>(at)];
            }
        }
        if (score > bestScore) {
            bestScore = score;
            best = offset;
        }
    }
    return best;
}

// The span from the first to the last sample louder than a whisper.
std::size_t audibleLength(const std::vector<std::int16_t>& s, double whisper = 200.0) {
    const auto loud = [whisper](std::int16_t x) { return std::abs(x) > whisper; };
    const auto first = std::find_if(s.begin(), s.end(), loud);
    if (first == s.end()) {
        return 0;
    }
    const auto last = std::find_if(s.rbegin(), s.rend(), loud);
    return static_cast<std::size_t>(s.rend() - last) - static_cast<std::size_t>(first - s.begin());
}

// The gain of the recording against the clip (repeated when `loop`), per
// block of 1024 samples from the onset, fitted by least squares; blocks
// where the clip is near silent are left out.
std::vector<double> blockGains(const std::vector<std::int16_t>& recording, const std::vector<std::int16_t>& clip,
                               bool loop, std::size_t blocks) {
    const std::ptrdiff_t onset = onsetOf(recording, clip);
    std::vector<double> gains;
    constexpr std::size_t kBlock = 1024;
    for (std::size_t b = 0; b < blocks; ++b) {
        double cross = 0.0;
        double power = 0.0;
        for (std::size_t i = b * kBlock; i < (b + 1) * kBlock; ++i) {
            const auto at = onset + static_cast<std::ptrdiff_t>(i);
            if (at < 0 || static_cast<std::size_t>(at) >= recording.size()) {
                continue;
            }
            const double reference = loop || i < clip.size() ? clip[i % clip.size()] : 0.0;
            cross += reference * recording[static_cast<std::size_t>(at)];
            power += reference * reference;
        }
        if (power > kBlock * 100.0 * 100.0) {
            gains.push_back(cross / power);
        }
    }
    return gains;
}

TEST(SdlAudioOutputTest, APlayedClipIsMixedAsMadeAtItsVolume) {
    for (float volume : {1.0F, 0.5F, 0.2F}) {
        SCOPED_TRACE(volume);
        DiskAudio audio;
        ASSERT_TRUE(audio.hasDevice()) << (audio.logLines().empty() ? "" : audio.logLines().front());
        AudioSource& chime = audio.source("Sound_4", volume);
        EXPECT_FALSE(chime.isPlaying());
        chime.play();
        EXPECT_TRUE(chime.isPlaying());
        ASSERT_TRUE(audio.mixUntil([&] { return !chime.isPlaying(); })) << "a one-shot clip never ended";
        audio.mix(0.1);

        const std::vector<std::int16_t> clip = synthesizeClip("Sound_4");
        const std::vector<std::int16_t> recording = audio.recording();
        const std::vector<double> gains = blockGains(recording, clip, false, clip.size() / 1024);
        ASSERT_GE(gains.size(), 20U);
        for (double gain : gains) {
            EXPECT_NEAR(gain, volume, 0.02);
        }
        // Once, whole, and nothing after it.
        EXPECT_NEAR(static_cast<double>(audibleLength(recording, 200.0 * volume)),
                    static_cast<double>(audibleLength(clip)), 0.01 * static_cast<double>(clip.size()));
        EXPECT_TRUE(audio.logLines().empty());
    }
}

TEST(SdlAudioOutputTest, PitchResamplesTheClip) {
    const std::vector<std::int16_t> clip = synthesizeClip("Sound_4");
    const double lowNote = test::Frames(clip, kClipSampleRate).dominant(0);
    for (float pitch : {2.0F, 0.5F, 1.25F}) {
        SCOPED_TRACE(pitch);
        DiskAudio audio;
        ASSERT_TRUE(audio.hasDevice());
        AudioSource& chime = audio.source("Sound_4", 1.0F, pitch);
        chime.play();
        ASSERT_TRUE(audio.mixUntil([&] { return !chime.isPlaying(); }));
        audio.mix(0.1);
        std::vector<std::int16_t> recording = audio.recording();
        EXPECT_NEAR(static_cast<double>(audibleLength(recording)), static_cast<double>(audibleLength(clip)) / pitch,
                    0.02 * static_cast<double>(clip.size()) / pitch);
        const auto onset = std::find_if(recording.begin(), recording.end(), [](std::int16_t x) { return x != 0; });
        recording.erase(recording.begin(), onset);
        EXPECT_NEAR(test::Frames(recording, kClipSampleRate).dominant(0), lowNote * pitch, 0.03 * lowNote * pitch);
    }
}

TEST(SdlAudioOutputTest, ADisabledSourceMakesNoSound) {
    DiskAudio audio;
    ASSERT_TRUE(audio.hasDevice());
    AudioSource& muted = audio.source("Sound_4");
    AudioSource& click = audio.source("ButtonSound");
    muted.setEnabled(false);
    muted.play();
    click.play();
    EXPECT_FALSE(muted.isPlaying());
    EXPECT_TRUE(click.isPlaying());
    ASSERT_TRUE(audio.mixUntil([&] { return !click.isPlaying(); }));
    audio.mix(clipSeconds("Sound_4") + 0.1);

    // Only the click was heard, whole; the chime would have lasted ten times longer.
    const std::vector<std::int16_t> clip = synthesizeClip("ButtonSound");
    const std::vector<std::int16_t> recording = audio.recording();
    EXPECT_LE(audibleLength(recording), clip.size());
    for (double gain : blockGains(recording, clip, false, clip.size() / 1024)) {
        EXPECT_NEAR(gain, 1.0, 0.02);
    }
}

TEST(SdlAudioOutputTest, SettersTakeEffectOnASoundingVoice) {
    const std::vector<std::int16_t> music = synthesizeClip("Music");
    {
        SCOPED_TRACE("volume");
        DiskAudio audio;
        ASSERT_TRUE(audio.hasDevice());
        AudioSource& source = audio.source("Music", 1.0F, 1.0F, true);
        source.play();
        audio.mix(0.5);
        source.setVolume(0.25F);
        audio.mix(0.5);
        EXPECT_TRUE(source.isPlaying());
        // The mixer may write a little silence after the stop, before the
        // device closes: only what it wrote while the music sounded counts.
        const std::size_t sounded = audio.writtenFrames();
        source.stop();
        EXPECT_FALSE(source.isPlaying());
        std::vector<std::int16_t> recording = audio.recording();
        ASSERT_LE(sounded, recording.size());
        recording.resize(sounded);
        const std::vector<double> gains = blockGains(recording, music, true, 200);
        ASSERT_GE(gains.size(), 30U);
        EXPECT_NEAR(gains.front(), 1.0, 0.02);
        int changes = 0;
        for (std::size_t i = 0; i < gains.size(); ++i) {
            const bool full = std::abs(gains[i] - 1.0) < 0.02;
            const bool quarter = std::abs(gains[i] - 0.25) < 0.02;
            EXPECT_TRUE(full || quarter || changes == 0) << "block " << i << " gain " << gains[i];
            changes += i > 0 && quarter && gains[i - 1] > 0.5 ? 1 : 0;
        }
        EXPECT_EQ(changes, 1) << "the volume changed once, while the music sounded";
    }
    {
        SCOPED_TRACE("enabled");
        DiskAudio audio;
        AudioSource& source = audio.source("Music", 1.0F, 1.0F, true);
        source.play();
        audio.mix(0.3);
        source.setEnabled(false);
        EXPECT_FALSE(source.isPlaying());
        audio.mix(2.0);
        // The loop sounded, then stayed silent while the mixer ran on: at
        // least the two seconds mixed after, less the short fade.
        const std::vector<std::int16_t> recording = audio.recording();
        const auto lastSound =
            std::find_if(recording.rbegin(), recording.rend(), [](std::int16_t x) { return x != 0; });
        EXPECT_GT(audibleLength(recording), static_cast<std::size_t>(0.2 * kClipSampleRate));
        EXPECT_GT(lastSound - recording.rbegin(), static_cast<std::ptrdiff_t>(1.2 * kClipSampleRate));
    }
    {
        SCOPED_TRACE("played again after a stop");
        DiskAudio audio;
        AudioSource& source = audio.source("Sound_4", 0.5F);
        source.play();
        audio.mix(0.2);
        source.stop();
        EXPECT_FALSE(source.isPlaying());
        audio.mix(1.0);
        source.play();
        EXPECT_TRUE(source.isPlaying());
        ASSERT_TRUE(audio.mixUntil([&] { return !source.isPlaying(); }));
        audio.mix(0.1);
        const std::vector<std::int16_t> recording = audio.recording();
        // The first play was cut short: the second begins after a silence.
        const auto loud = [](std::int16_t x) { return x != 0; };
        auto second = std::find_if(recording.begin(), recording.end(), loud);
        second = std::search_n(second, recording.end(), 4096, std::int16_t{0});
        ASSERT_NE(second, recording.end()) << "the first play did not stop";
        const std::vector<std::int16_t> tail(second, recording.end());
        const std::vector<std::int16_t> chime = synthesizeClip("Sound_4");
        const std::vector<double> gains = blockGains(tail, chime, false, chime.size() / 1024);
        ASSERT_GE(gains.size(), 20U);
        for (double gain : gains) {
            EXPECT_NEAR(gain, 0.5, 0.02);
        }
    }
    {
        SCOPED_TRACE("loop switched off");
        DiskAudio audio;
        AudioSource& source = audio.source("ButtonSound", 1.0F, 1.0F, true);
        source.play();
        audio.mix(5 * clipSeconds("ButtonSound"));
        EXPECT_TRUE(source.isPlaying()) << "a loop ended by itself";
        source.setLoop(false);
        EXPECT_TRUE(audio.mixUntil([&] { return !source.isPlaying(); })) << "the last pass never ended";
    }
    {
        SCOPED_TRACE("new clip");
        DiskAudio audio;
        AudioSource& source = audio.source("Music", 1.0F, 1.0F, false);
        source.play();
        audio.mix(0.2);
        source.setClip("ButtonSound");
        EXPECT_TRUE(source.isPlaying());
        ASSERT_TRUE(audio.mixUntil([&] { return !source.isPlaying(); }));
        audio.mix(0.2);
        // The music was cut for the click, which sounded whole and last.
        const std::vector<std::int16_t> recording = audio.recording();
        const std::vector<std::int16_t> click = synthesizeClip("ButtonSound");
        const auto lastSound =
            static_cast<std::size_t>(recording.rend() - std::find_if(recording.rbegin(), recording.rend(),
                                                                     [](std::int16_t x) { return x != 0; }));
        ASSERT_GT(lastSound, click.size() + 4096);
        const std::vector<std::int16_t> tail(recording.begin() + static_cast<std::ptrdiff_t>(lastSound - click.size()),
                                             recording.end());
        const std::vector<double> gains = blockGains(tail, click, false, 2);
        ASSERT_EQ(gains.size(), 2U);
        for (double gain : gains) {
            EXPECT_NEAR(gain, 1.0, 0.02);
        }
    }
}

TEST(SdlAudioOutputTest, AStoppedOneShotFadesOutOverAFewMillisecondsOfItsSound) {
    // Counted in the sound mixed, not on the clock: the disk driver mixes far
    // faster than a device plays, so a fade timed by the clock would stretch
    // here, and on a device shrink to a cut at a buffer's edge.
    const struct {
        const char* what;
        const char* clip;
        bool loop;
        bool disable;
    } table[] = {
        {"chime stopped", "Sound_4", false, false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        DiskAudio audio;
        ASSERT_TRUE(audio.hasDevice());
        AudioSource& source = audio.source(row.clip, 1.0F, 1.0F, row.loop);
        source.play();
        audio.mix(0.3);
        if (row.disable) {
            source.setEnabled(false);
        } else {
            source.stop();
        }
        EXPECT_FALSE(source.isPlaying());
        audio.mix(0.5);
        const std::vector<std::int16_t> clip = synthesizeClip(row.clip);
        const std::vector<std::int16_t> recording = audio.recording();
        const std::ptrdiff_t onset = onsetOf(recording, clip);
        ASSERT_GE(onset, 0);

        // The gain against the clip in short blocks, where the clip is loud
        // enough to tell; the mixer copies it unchanged at full volume.
        constexpr std::size_t kBlock = 32;
        std::size_t fadeStart = 0;
        std::size_t fadeEnd = 0;
        bool between = false;
        for (std::size_t at = static_cast<std::size_t>(onset); at + kBlock <= recording.size(); at += kBlock) {
            double cross = 0.0;
            double power = 0.0;
            for (std::size_t i = at; i < at + kBlock; ++i) {
                const std::size_t k = i - static_cast<std::size_t>(onset);
                const double reference = row.loop || k < clip.size() ? clip[k % clip.size()] : 0.0;
                cross += reference * recording[i];
                power += reference * reference;
            }
            if (power < kBlock * 300.0 * 300.0) {
                continue;
            }
            const double gain = cross / power;
            if (fadeStart == 0 && gain < 0.97) {
                fadeStart = at;
            }
            if (fadeStart != 0 && fadeEnd == 0) {
                between = between || (gain > 0.2 && gain < 0.8);
                if (gain < 0.01) {
                    fadeEnd = at;
                }
            }
        }
        ASSERT_GT(fadeStart, static_cast<std::size_t>(onset) + kClipSampleRate / 5) << "sounded whole till the stop";
        ASSERT_GT(fadeEnd, fadeStart) << "it never went silent";
        const double fadeMs = 1000.0 * static_cast<double>(fadeEnd - fadeStart) / kClipSampleRate;
        EXPECT_GE(fadeMs, 2.0) << "cut, not faded";
        EXPECT_LE(fadeMs, 30.0);
        EXPECT_TRUE(between) << "no step on the way down";
        const auto after = std::find_if(recording.begin() + static_cast<std::ptrdiff_t>(fadeEnd) + 64,
                                        recording.end(), [](std::int16_t x) { return std::abs(x) > 1; });
        EXPECT_EQ(after, recording.end()) << "sound after the fade";
    }
}

TEST(SdlAudioOutputTest, StoppedMusicFadesAwayOverAboutFourTenthsOfASecond) {
    // Measured in the sound mixed: the disk driver mixes far faster than a
    // device plays, so only a fade counted in samples keeps its length here.
    for (const bool disable : {false, true}) {
        SCOPED_TRACE(disable ? "switched off" : "stopped");
        DiskAudio audio;
        ASSERT_TRUE(audio.hasDevice());
        AudioSource& music = audio.source("Music", 1.0F, 1.0F, true);
        music.play();
        audio.mix(0.3);
        if (disable) {
            music.setEnabled(false);
        } else {
            music.stop();
        }
        EXPECT_FALSE(music.isPlaying()) << "counted as stopped at once";
        audio.mix(1.0);
        const std::vector<std::int16_t> clip = synthesizeClip("Music");
        const std::vector<std::int16_t> recording = audio.recording();
        const std::ptrdiff_t onset = onsetOf(recording, clip);
        ASSERT_GE(onset, 0);

        // The gain against the clip in short blocks where the clip is loud
        // enough to tell: 1 until the stop, then down to nothing.
        constexpr std::size_t kBlock = 256;
        std::size_t fadeStart = 0;
        std::size_t fadeEnd = 0;
        double previous = 1.0;
        std::size_t previousAt = 0;
        bool steady = true;
        // A ramp, not steps: each block a little below the one before.
        double largestDrop = 0.0;
        for (std::size_t at = static_cast<std::size_t>(onset); at + kBlock <= recording.size(); at += kBlock) {
            double cross = 0.0;
            double power = 0.0;
            for (std::size_t i = at; i < at + kBlock; ++i) {
                const double reference = clip[(i - static_cast<std::size_t>(onset)) % clip.size()];
                cross += reference * recording[i];
                power += reference * reference;
            }
            if (power < kBlock * 300.0 * 300.0) {
                continue;
            }
            const double gain = cross / power;
            if (fadeStart == 0 && gain < 0.97) {
                fadeStart = at;
            }
            if (fadeStart != 0 && fadeEnd == 0) {
                steady = steady && gain <= previous + 0.02;
                if (previousAt != 0) {
                    // Per block, over the quiet blocks left out too.
                    largestDrop =
                        std::max(largestDrop, (previous - gain) * kBlock / static_cast<double>(at - previousAt));
                }
                previous = gain;
                previousAt = at;
                if (gain < 0.01) {
                    fadeEnd = at;
                }
            }
        }
        ASSERT_GT(fadeStart, static_cast<std::size_t>(onset) + kClipSampleRate / 5) << "sounded whole till the stop";
        ASSERT_GT(fadeEnd, fadeStart) << "it never went silent";
        const double fadeSeconds = static_cast<double>(fadeEnd - fadeStart) / kClipSampleRate;
        EXPECT_GT(fadeSeconds, 0.3) << "cut, not faded";
        EXPECT_LT(fadeSeconds, 0.5);
        EXPECT_TRUE(steady) << "the level rose on the way down";
        EXPECT_LT(largestDrop, 0.03) << "stepped down, not ramped";
        const auto after = std::find_if(recording.begin() + static_cast<std::ptrdiff_t>(fadeEnd + kBlock),
                                        recording.end(), [](std::int16_t x) { return std::abs(x) > 1; });
        EXPECT_EQ(after, recording.end()) << "sound after the fade";
    }
}

TEST(SdlAudioOutputTest, ALoopRepeatsSeamlesslyUntilStopped) {
    const std::vector<std::int16_t> clip = synthesizeClip("Music");
    for (float pitch : {1.0F, 1.25F, 0.8F}) {
        SCOPED_TRACE(pitch);
        DiskAudio audio;
        ASSERT_TRUE(audio.hasDevice());
        AudioSource& music = audio.source("Music", 1.0F, pitch, true);
        music.play();
        audio.mix(2.5 * clipSeconds("Music") / pitch);
        EXPECT_TRUE(music.isPlaying());
        music.stop();
        EXPECT_FALSE(music.isPlaying());
        const std::vector<std::int16_t> recording = audio.recording();

        if (pitch == 1.0F) {
            const std::vector<double> gains = blockGains(recording, clip, true, 2 * clip.size() / 1024);
            ASSERT_GE(gains.size(), 2 * clip.size() / 1024 - 2);
            for (double gain : gains) {
                EXPECT_NEAR(gain, 1.0, 0.02);
            }
        }
        // Where one pass meets the next the wave bends no sharper than the
        // clip does anywhere (a higher pitch bends it more).
        const auto sharpest = [](const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
            double bend = 0.0;
            for (std::size_t i = std::max<std::size_t>(from, 1); i < to && i + 1 < s.size(); ++i) {
                bend = std::max(bend, std::abs(static_cast<double>(s[i - 1]) - 2.0 * s[i] + s[i + 1]));
            }
            return bend;
        };
        const auto start = static_cast<std::size_t>(
            std::find_if(recording.begin(), recording.end(), [](std::int16_t x) { return x != 0; }) -
            recording.begin());
        const auto period = static_cast<std::size_t>(std::lround(static_cast<double>(clip.size()) / pitch));
        ASSERT_GT(recording.size(), start + 2 * period + 64);
        const double limit = 1.5 * sharpest(clip, 0, clip.size()) * std::max(1.0F, pitch * pitch);
        EXPECT_LE(sharpest(recording, start + 1, start + 2 * period + 64), limit);
        // And the loop itself starts without a step out of silence.
        EXPECT_LE(std::abs(recording[static_cast<std::size_t>(start)]), 150);
    }
}

TEST(SdlAudioOutputTest, EachSourceHasAChannelOfItsOwn) {
    DiskAudio audio;
    ASSERT_TRUE(audio.hasDevice());
    // More than a small fixed pool of voices would hold, all sounding together.
    std::vector<AudioSource*> sources;
    for (int i = 0; i < 12; ++i) {
        sources.push_back(&audio.source("Music", 0.05F, 1.0F, true));
        sources.back()->play();
    }
    for (AudioSource* s : sources) {
        EXPECT_TRUE(s->isPlaying());
    }
    sources[3]->stop();
    EXPECT_FALSE(sources[3]->isPlaying());
    EXPECT_TRUE(sources[4]->isPlaying());
    // A channel freed by a dropped source serves the next one, and the old
    // voice is gone with it.
    audio.drop(*sources[5]);
    AudioSource& late = audio.source("ButtonSound");
    EXPECT_FALSE(late.isPlaying());
    for (AudioSource* s : sources) {
        if (s != sources[5]) {
            s->stop();
        }
    }

    audio.mix(1.0);

    // A source played again restarts: its voices never pile up.
    AudioSource& click = audio.source("ButtonSound");
    for (int i = 0; i < 5; ++i) {
        click.play();
    }
    ASSERT_TRUE(audio.mixUntil([&] { return !click.isPlaying(); }));
    audio.mix(0.05);
    const double clipPeak = test::peakOf(synthesizeClip("ButtonSound"));
    EXPECT_LE(test::peakOf(audio.recording()), clipPeak * 1.02);
}

TEST(SdlAudioOutputTest, TheDeviceRestsWhileSilentAndEachPlayStartsItAgain) {
    constexpr double kNever = std::numeric_limits<double>::infinity();
    DiskAudio audio;
    ASSERT_TRUE(audio.hasDevice());
    SdlAudioOutput& output = audio.output();
    AudioSource& chime = audio.source("Sound_4");
    EXPECT_TRUE(output.paused()) << "nothing played yet";
    EXPECT_EQ(output.settle(), kNever);
    const auto energy = [](const std::vector<std::int16_t>& s) {
        double sum = 0.0;
        for (const std::int16_t x : s) {
            sum += static_cast<double>(x) * x;
        }
        return sum;
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        chime.play();
        EXPECT_FALSE(output.paused());
        const double left = output.settle();
        EXPECT_GT(left, 0.0);
        EXPECT_LE(left, clipSeconds("Sound_4") + 1e-6);
        EXPECT_FALSE(output.paused()) << "paused while it sounds";
        ASSERT_TRUE(audio.mixUntil([&] { return output.settle() == kNever; })) << "never paused";
        EXPECT_TRUE(output.paused());
        EXPECT_FALSE(chime.isPlaying());
    }
    // Both chimes whole, nothing lost to a pause or a start.
    const double one = energy(synthesizeClip("Sound_4"));
    EXPECT_NEAR(energy(audio.recording()), 2.0 * one, 0.03 * one);

    // The music never falls silent by itself; stopped, it rests after its fade.
    DiskAudio withMusic;
    ASSERT_TRUE(withMusic.hasDevice());
    AudioSource& music = withMusic.source("Music", 1.0F, 1.0F, true);
    music.play();
    EXPECT_EQ(withMusic.output().settle(), kNever);
    EXPECT_FALSE(withMusic.output().paused());
    withMusic.mix(0.05);
    music.stop();
    EXPECT_FALSE(withMusic.output().paused());
    ASSERT_TRUE(withMusic.mixUntil([&] { return withMusic.output().settle() == kNever; }));
    EXPECT_TRUE(withMusic.output().paused());
}

TEST(SdlAudioOutputTest, WithoutADeviceTheGameRunsSilentWithOneLogLine) {
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    CapturedLog captured;
    double now = 100.0;
    SdlAudioOutput output(captured.log, [&] { return now; });
    ::unsetenv("SDL_AUDIODRIVER");
    EXPECT_FALSE(output.hasDevice());
    ASSERT_EQ(captured.lines.size(), 1U);
    EXPECT_EQ(captured.lines[0].rfind("error: Audio: no sound device", 0), 0U) << captured.lines[0];

    // Plays are still reported as the game expects: a one-shot for its
    // length (at its pitch), a loop until stopped.
    const double chime = clipSeconds("Sound_4");
    auto click = output.createSource();
    click->setClip("Sound_4");
    click->play();
    EXPECT_TRUE(click->isPlaying());
    now += 0.9 * chime;
    EXPECT_TRUE(click->isPlaying());
    now += 0.2 * chime;
    EXPECT_FALSE(click->isPlaying());

    click->setPitch(2.0F);
    click->play();
    now += 0.6 * chime;
    EXPECT_FALSE(click->isPlaying()) << "twice as fast should end in half the time";

    auto music = output.createSource();
    music->setClip("Music");
    music->setLoop(true);
    music->play();
    now += 1000.0;
    EXPECT_TRUE(music->isPlaying());
    music->setLoop(false);
    EXPECT_TRUE(music->isPlaying()) << "the current pass plays out";
    now += clipSeconds("Music");
    EXPECT_FALSE(music->isPlaying());

    music->setLoop(true);
    music->play();
    music->stop();
    EXPECT_FALSE(music->isPlaying());
    music->play();
    music->setEnabled(false);
    EXPECT_FALSE(music->isPlaying());
    music->play();
    EXPECT_FALSE(music->isPlaying()) << "a disabled source does not play";
    EXPECT_EQ(captured.lines.size(), 1U);
}

}  // namespace
}  // namespace quibbix
