/*
 * Drives the mixer without a sound device: a test plays clips of known samples on voices, renders
 * frames into a buffer and compares the numbers. Clips are built by clipOf(), whose ready flag
 * lets a test hold a clip back, and output is taken through render(), which also compares the
 * channels with each other. Rendering moves the voices on, so how the render calls are split and
 * ordered is part of what is tested. Expected lengths are counted in frames at kClipSampleRate.
 * The last test compares the clips made in the background with the synthesiser called directly.
 */
#include "desktop/AudioMixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "desktop/ClipMaker.h"
#include "services/ClipSynth.h"

namespace quibbix {
namespace {

// The samples are in place before ready is stored, the order a reader of the flag relies on. With
// ready false the clip stands for one still being made, and the test sets the flag later.
std::shared_ptr<MixerClip> clipOf(std::vector<std::int16_t> samples, bool ready = true) {
    auto clip = std::make_shared<MixerClip>();
    clip->samples = std::move(samples);
    clip->ready.store(ready);
    return clip;
}

// A ramp that never repeats a value: any shift, cut or repeat shows.
std::vector<std::int16_t> ramp(std::size_t length) {
    std::vector<std::int16_t> samples(length);
    for (std::size_t i = 0; i < length; ++i) {
        // Starting at 1000 keeps zero out of the clip, so a zero in the output can only mean
        // silence. The values fit sixteen bits up to a length of 31768, where the last one is
        // 32767.
        samples[i] = static_cast<std::int16_t>(1000 + static_cast<int>(i));
    }
    return samples;
}

// One period of a sine, `periods` times over: a clip that loops seamlessly.
std::vector<std::int16_t> sine(std::size_t length, int periods, double amplitude = 10000.0) {
    std::vector<std::int16_t> samples(length);
    for (std::size_t i = 0; i < length; ++i) {
        // At i == length the phase would be a whole number of turns, so the sample after the last
        // equals the first and the seam joins. For 4410 samples and 10 periods, one period is 441
        // samples.
        const double phase = 2.0 * std::numbers::pi * periods * static_cast<double>(i) / static_cast<double>(length);
        samples[i] = static_cast<std::int16_t>(std::lround(amplitude * std::sin(phase)));
    }
    return samples;
}

// The first channel of `frames` frames.
std::vector<std::int16_t> render(AudioMixer& mixer, int frames) {
    // Filled with a value other than zero, so that frames the mixer fails to write do not pass for
    // silence.
    std::vector<std::int16_t> out(static_cast<std::size_t>(frames * mixer.channels()), 12345);
    mixer.render(out.data(), frames);
    std::vector<std::int16_t> first;
    for (std::size_t i = 0; i < out.size(); i += static_cast<std::size_t>(mixer.channels())) {
        for (int c = 1; c < mixer.channels(); ++c) {
            // Samples are interleaved by frame: with two channels, out[0] and out[1] are both
            // frame 0. Comparing them here lets the tests look at one channel and still cover the
            // others.
            EXPECT_EQ(out[i + static_cast<std::size_t>(c)], out[i]) << "channel " << c << " differs at frame " << i;
        }
        first.push_back(out[i]);
    }
    return first;
}

// The expected output for a volume, computed apart from the mixer. lround takes halves away from
// zero, so 1001 at one half is 500.5 and becomes 501.
std::vector<std::int16_t> scaled(const std::vector<std::int16_t>& samples, float volume) {
    std::vector<std::int16_t> out;
    for (std::int16_t s : samples) {
        out.push_back(static_cast<std::int16_t>(std::lround(static_cast<float>(s) * volume)));
    }
    return out;
}

// True for an empty range as well, so a slice passed here must hold frames for the check to mean
// something.
bool allSilent(const std::vector<std::int16_t>& samples) {
    return std::all_of(samples.begin(), samples.end(), [](std::int16_t s) { return s == 0; });
}

TEST(AudioMixerTest, AClipAtItsOwnRateIsMixedAsMadeAtItsVolumeThenEnds) {
    const auto clip = clipOf(ramp(1000));
    for (const int channels : {1, 2}) {
        for (const float volume : {1.0F, 0.5F, 0.2F}) {
            SCOPED_TRACE(testing::Message() << channels << " channels, volume " << volume);
            AudioMixer mixer(kClipSampleRate, channels);
            const int voice = mixer.addVoice();
            EXPECT_TRUE(mixer.silent());
            EXPECT_TRUE(allSilent(render(mixer, 100))) << "nothing played yet";
            mixer.play(voice, clip, 1.0F, false, volume);
            EXPECT_TRUE(mixer.sounding(voice));
            // In uneven pieces, as a device asks: the joins must not show.
            std::vector<std::int16_t> heard = render(mixer, 300);
            // The clip has 700 samples left after the first piece, so this one holds its end and
            // 77 frames of silence.
            const std::vector<std::int16_t> more = render(mixer, 777);
            heard.insert(heard.end(), more.begin(), more.end());
            const std::vector<std::int16_t> expected = scaled(clip->samples, volume);
            ASSERT_EQ(heard.size(), 1077U);
            EXPECT_EQ(std::vector<std::int16_t>(heard.begin(), heard.begin() + 1000), expected);
            EXPECT_TRUE(allSilent(std::vector<std::int16_t>(heard.begin() + 1000, heard.end())));
            EXPECT_FALSE(mixer.sounding(voice));
            EXPECT_TRUE(mixer.silent());
        }
    }
}

TEST(AudioMixerTest, TheSumIsRoundedHalfAwayFromZeroAndClippedToSixteenBits) {
    // Halves from a volume of one half, and two loud voices over the range.
    AudioMixer mixer(kClipSampleRate, 2);
    const int quiet = mixer.addVoice();
    // At one half, -3 gives -1.5 and rounds to -2, and 32767 gives 16383.5 and rounds to 16384.
    // Plain truncation would give -1 and 16383.
    mixer.play(quiet, clipOf({-3, -1, 1, 3, -32767, 32767}), 1.0F, false, 0.5F);
    EXPECT_EQ(render(mixer, 6), (std::vector<std::int16_t>{-2, -1, 1, 2, -16384, 16384}));
    const int loud = mixer.addVoice();
    for (const int voice : {quiet, loud}) {
        mixer.play(voice, clipOf({30000, -30000, 20000, -20000}), 1.0F, false, 1.0F);
    }
    // The two voices add up to 60000, -60000, 40000 and -40000, all outside the range. Wrapped to
    // sixteen bits, the first would come out as -5536.
    EXPECT_EQ(render(mixer, 4), (std::vector<std::int16_t>{32767, -32768, 32767, -32768}));
}

TEST(AudioMixerTest, AClipNotYetMadeStartsFromItsBeginningOnceItIs) {
    auto clip = clipOf(ramp(500), false);
    AudioMixer mixer(kClipSampleRate, 2);
    const int voice = mixer.addVoice();
    mixer.play(voice, clip, 1.0F, false, 1.0F);
    // Far more frames than the clip's 500: if the position moved on while waiting, the clip would
    // be over before it was ready and the next render would be silent.
    EXPECT_TRUE(allSilent(render(mixer, 2048)));
    EXPECT_TRUE(mixer.sounding(voice)) << "waiting for its clip counts as playing";
    clip->ready.store(true);
    const std::vector<std::int16_t> heard = render(mixer, 500);
    EXPECT_EQ(heard, clip->samples);

    // Stopped before its clip is made, it is never heard.
    auto late = clipOf(ramp(500), false);
    mixer.play(voice, late, 1.0F, false, 1.0F);
    mixer.stop(voice, 0.012);
    EXPECT_FALSE(mixer.sounding(voice));
    late->ready.store(true);
    // 600 frames span the whole 500-sample clip and also the 529 frames of the fade, so neither
    // can hide behind the end of the render.
    EXPECT_TRUE(allSilent(render(mixer, 600)));
}

TEST(AudioMixerTest, APlayAgainRestartsTheVoiceInsteadOfAddingOne) {
    const auto clip = clipOf(ramp(1000));
    AudioMixer mixer(kClipSampleRate, 1);
    const int voice = mixer.addVoice();
    const int other = mixer.addVoice();
    mixer.play(voice, clip, 1.0F, false, 1.0F);
    // Leaves the voice 400 samples in. If the second play added a sound instead of restarting, the
    // first frame would be 1000 + 1400 rather than 1000.
    render(mixer, 400);
    mixer.play(voice, clip, 1.0F, false, 1.0F);
    EXPECT_EQ(render(mixer, 1000), clip->samples);

    // Two sources sound together, summed, and a removed one falls silent.
    const auto quiet = clipOf(std::vector<std::int16_t>(1000, 7));
    mixer.play(voice, clip, 1.0F, false, 1.0F);
    mixer.play(other, quiet, 1.0F, false, 1.0F);
    const std::vector<std::int16_t> both = render(mixer, 10);
    for (std::size_t i = 0; i < both.size(); ++i) {
        EXPECT_EQ(both[i], clip->samples[i] + 7);
    }
    // Removed in the middle of its clip, the voice is gone from the very next frame, with no fade.
    // The other voice is not disturbed and goes on at sample 10, value 1010.
    mixer.removeVoice(other);
    const std::vector<std::int16_t> alone = render(mixer, 10);
    for (std::size_t i = 0; i < alone.size(); ++i) {
        EXPECT_EQ(alone[i], clip->samples[10 + i]);
    }
    // The sum is clipped at full scale, not wrapped.
    const auto loud = clipOf(std::vector<std::int16_t>(100, 30000));
    const int third = mixer.addVoice();
    mixer.play(voice, loud, 1.0F, false, 1.0F);
    mixer.play(third, loud, 1.0F, false, 1.0F);
    EXPECT_EQ(render(mixer, 1).front(), 32767);
}

TEST(AudioMixerTest, AStopFadesLinearlyOverItsFramesAndIsNotSoundingMeanwhile) {
    // A constant level makes the output a direct picture of the fade: 10000 times the gain at that
    // frame.
    const auto flat = clipOf(std::vector<std::int16_t>(44100, 10000));
    const struct {
        double seconds;
        int frames;
    } table[] = {{0.012, 529}, {0.4, 17640}};
    // The frame counts are the seconds times 44100, cut to a whole number: 0.012 s gives 529.2 and
    // so 529, and 0.4 s gives 17640.
    for (const auto& row : table) {
        SCOPED_TRACE(row.seconds);
        AudioMixer mixer(kClipSampleRate, 2);
        const int voice = mixer.addVoice();
        mixer.play(voice, flat, 1.0F, true, 1.0F);
        render(mixer, 100);
        mixer.stop(voice, row.seconds);
        // The two questions differ during a fade: sounding() turns false at the stop itself, while
        // silent() waits until the last faded frame is mixed.
        EXPECT_FALSE(mixer.sounding(voice));
        EXPECT_FALSE(mixer.silent()) << "the fade is still to mix";
        const std::vector<std::int16_t> heard = render(mixer, row.frames + 100);
        for (int i = 0; i < row.frames; i += 7) {
            // The line starts at full level on the first frame after the stop and would reach zero
            // at row.frames. In the short fade, frame 266 is expected at 10000 * 263 / 529, about
            // 4972.
            EXPECT_NEAR(heard[static_cast<std::size_t>(i)], 10000.0 * (row.frames - i) / row.frames, 1.0)
                << "frame " << i;
        }
        EXPECT_TRUE(allSilent(std::vector<std::int16_t>(heard.begin() + row.frames, heard.end())));
        EXPECT_TRUE(mixer.silent());
    }
}

TEST(AudioMixerTest, ALoopRepeatsSeamlesslyAtAnyPitchUntilItsPassIsFinished) {
    // At its own rate, the clip over and over, exactly.
    const auto clip = clipOf(ramp(300));
    AudioMixer mixer(kClipSampleRate, 1);
    const int voice = mixer.addVoice();
    mixer.play(voice, clip, 1.0F, true, 1.0F);
    // Two and a half passes of 300, so finishPass() is called at sample 150 and has 150 frames
    // left to play.
    const std::vector<std::int16_t> heard = render(mixer, 750);
    for (std::size_t i = 0; i < heard.size(); ++i) {
        ASSERT_EQ(heard[i], clip->samples[i % 300]) << "frame " << i;
    }
    // Switched off mid-pass: the pass plays out, fading to nothing at its end.
    mixer.finishPass(voice);
    EXPECT_TRUE(mixer.sounding(voice));
    const std::vector<std::int16_t> rest = render(mixer, 300);
    EXPECT_FALSE(mixer.sounding(voice));
    EXPECT_NEAR(rest[0], clip->samples[150], 2.0);
    // The division is between integers: 1299 / 100 is 12, so the last frame of the pass must be
    // below 12, while without the fade it would be 1299.
    EXPECT_LT(std::abs(rest[149]), clip->samples[299] / 100);
    EXPECT_TRUE(allSilent(std::vector<std::int16_t>(rest.begin() + 150, rest.end())));

    // Resampled, a sine looped over its seam stays a smooth sine at the new
    // pitch: its wave bends no sharper anywhere than a sine of that pitch.
    for (const float pitch : {1.25F, 0.8F, 2.0F}) {
        SCOPED_TRACE(pitch);
        const auto wave = clipOf(sine(4410, 10));
        mixer.play(voice, wave, pitch, true, 1.0F);
        // Enough frames for three passes, so the seam is crossed inside the render. At pitch 1.25
        // that is 13230 / 1.25 = 10584 frames.
        const std::vector<std::int16_t> out = render(mixer, static_cast<int>(3 * 4410 / pitch));
        const double step = 2.0 * std::numbers::pi * 10.0 * pitch / 4410.0;
        // For a sine of amplitude A that turns by w radians a frame, the second difference is at
        // most A * w * w. At pitch 2 the step is about 0.0285, which gives a bound of about 8.1; a
        // jump at the seam would go far over it.
        const double sharpest = 10000.0 * step * step;
        for (std::size_t i = 1; i + 1 < out.size(); ++i) {
            // The fixed 3.0 leaves room for rounding: three samples each off by up to a half
            // already shift this difference by as much as 2.
            ASSERT_LE(std::abs(out[i - 1] - 2.0 * out[i] + out[i + 1]), 1.1 * sharpest + 3.0) << "frame " << i;
        }
        mixer.stop(voice, 0.0);
    }
}

TEST(AudioMixerTest, PitchAndTheDeviceRateSetHowFastTheClipIsRead) {
    const struct {
        int rate;
        float pitch;
        int frames;
    } table[] = {{kClipSampleRate, 2.0F, 500}, {kClipSampleRate, 0.5F, 2000}, {kClipSampleRate / 2, 1.0F, 500},
                 {48000, 1.0F, 1088}};
    // The expected length is 1000 samples times the device rate, divided by the clip rate and the
    // pitch. At 48000 Hz that is 1000 * 48000 / 44100, about 1088. The render of 3000 frames is
    // longer than the longest row, so each clip ends within it.
    for (const auto& row : table) {
        SCOPED_TRACE(testing::Message() << row.rate << " Hz, pitch " << row.pitch);
        AudioMixer mixer(row.rate, 2);
        const int voice = mixer.addVoice();
        const auto clip = clipOf(ramp(1000));
        mixer.play(voice, clip, row.pitch, false, 1.0F);
        const std::vector<std::int16_t> heard = render(mixer, 3000);
        // Searching from the back finds the last frame that is not zero, and its distance from
        // rend() is the number of frames played. This works because the ramp holds no zero.
        const auto last = std::find_if(heard.rbegin(), heard.rend(), [](std::int16_t s) { return s != 0; });
        EXPECT_NEAR(static_cast<double>(heard.rend() - last), row.frames, 2.0);
        // A ramp stays a ramp, with the slope of the speed it is read at.
        const double slope = 1000.0 / row.frames;
        // Between a quarter and a half of the way the ramp climbs by about 250 whatever the speed,
        // as for 500 frames: slope 2 over 125 frames. Skipped or repeated samples would change the
        // climb.
        EXPECT_NEAR(heard[row.frames / 2] - heard[row.frames / 4], slope * (row.frames / 2 - row.frames / 4), 2.0);
    }
}

TEST(AudioMixerTest, AVolumeChangeOnASoundingVoiceTakesEffectAtOnce) {
    const auto flat = clipOf(std::vector<std::int16_t>(5000, 8000));
    AudioMixer mixer(kClipSampleRate, 1);
    const int voice = mixer.addVoice();
    // Set before the play on purpose: the volume given to play() must replace it, or the first
    // frame would be 4000.
    mixer.setVolume(voice, 0.5F);
    mixer.play(voice, flat, 1.0F, false, 1.0F);
    EXPECT_EQ(render(mixer, 1).front(), 8000) << "a play brings its own volume";
    render(mixer, 99);
    mixer.setVolume(voice, 0.25F);
    const std::vector<std::int16_t> heard = render(mixer, 200);
    // No step: down by a little each frame, and there within a millisecond.
    for (std::size_t i = 1; i < heard.size(); ++i) {
        EXPECT_LE(heard[i], heard[i - 1]);
        // Going from 8000 to 2000 evenly over 44 frames takes about 136 a frame, within the 200
        // allowed here. A sudden change would be a step of 6000.
        EXPECT_GE(heard[i], heard[i - 1] - 200);
    }
    EXPECT_EQ(heard[44], 2000);
    EXPECT_EQ(heard.back(), 2000);
}

// What the window sleeps by: it pauses the device once this reaches 0, so
// it must be the sound left to the frame, never less.
TEST(AudioMixerTest, SecondsToSilenceIsTheSoundLeftToTheFrame) {
    constexpr double kNever = std::numeric_limits<double>::infinity();
    // The caller's own answer for a length that cannot be known yet; the end of this test expects
    // it back unchanged.
    constexpr double kUnknown = 0.05;
    const int rate = kClipSampleRate;
    struct Case {
        const char* what;
        std::function<void(AudioMixer&, int)> begin;
        // Frames until silent; -1: never.
        int frames;
    };
    const auto clip = clipOf(ramp(4410));
    const std::vector<Case> cases{
        {"nothing played", [](AudioMixer&, int) {}, 0},
        {"a one-shot", [&](AudioMixer& m, int v) { m.play(v, clip, 1.0F, false, 1.0F); }, 4410},
        {"a one-shot at twice the pitch", [&](AudioMixer& m, int v) { m.play(v, clip, 2.0F, false, 1.0F); }, 2205},
        {"a one-shot, stopped", [&](AudioMixer& m, int v) {
             // The fade of 0.01 s is 441 frames and replaces the 4410 the clip had left.
             m.play(v, clip, 1.0F, false, 1.0F);
             m.stop(v, 0.01);
         }, 441},
        {"a loop", [&](AudioMixer& m, int v) { m.play(v, clip, 1.0F, true, 1.0F); }, -1},
        {"a loop, stopped", [&](AudioMixer& m, int v) {
             m.play(v, clip, 1.0F, true, 1.0F);
             // The fade lasts four times the clip's 4410 frames, so the loop has to keep going
             // round underneath it.
             m.stop(v, 0.4);
         }, 17640},
        {"a loop whose pass is finished", [&](AudioMixer& m, int v) {
             m.play(v, clip, 1.0F, true, 1.0F);
             // Called before anything was mixed, so the pass to finish is a whole one.
             m.finishPass(v);
         }, 4410},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AudioMixer mixer(rate, 2);
        const int voice = mixer.addVoice();
        mixer.addVoice();  // a silent neighbour changes nothing
        c.begin(mixer, voice);
        const double left = mixer.secondsToSilence(kUnknown);
        if (c.frames < 0) {
            EXPECT_EQ(left, kNever);
            // One second is ten passes of this clip, so the answer is asked for again well beyond
            // the first seam.
            render(mixer, rate);
            EXPECT_EQ(mixer.secondsToSilence(kUnknown), kNever) << "a loop plays on";
            continue;
        }
        EXPECT_NEAR(left * rate, c.frames, 1.0);
        // Mixed that far, it is silent; a little short of it, not yet.
        const int before = std::max(0, c.frames - 2);
        render(mixer, before);
        EXPECT_NEAR(mixer.secondsToSilence(kUnknown) * rate, c.frames - before, 1.0) << "counts down as it mixes";
        EXPECT_EQ(mixer.silent(), c.frames == 0);
        render(mixer, 4);
        EXPECT_TRUE(mixer.silent());
        EXPECT_EQ(mixer.secondsToSilence(kUnknown), 0.0);
    }
    // A clip still being made has no length yet.
    AudioMixer mixer(rate, 1);
    const int voice = mixer.addVoice();
    mixer.play(voice, clipOf(ramp(100), false), 1.0F, false, 1.0F);
    EXPECT_EQ(mixer.secondsToSilence(kUnknown), kUnknown);
}

TEST(ClipMakerTest, MakesEachClipOnceExactlyAsTheSynthesiserDoes) {
    ClipMaker maker;
    const auto music = maker.clip("Music");
    const auto chime = maker.clip("Sound_4");
    EXPECT_EQ(maker.clip("Music"), music) << "made once";
    // The samples are read only after this call and after ready was seen true; before that the
    // maker may still be filling them.
    maker.finish();
    ASSERT_TRUE(music->ready.load());
    ASSERT_TRUE(chime->ready.load());
    EXPECT_EQ(music->samples, synthesizeClip("Music"));
    EXPECT_EQ(chime->samples, synthesizeClip("Sound_4"));
    // A maker that goes with clips still queued finishes the one under way and stops.
    ClipMaker leaving;
    for (const auto name : synthesizedClipNames()) {
        // No check follows: the test passes if the maker's destructor returns although clips may
        // still be waiting.
        leaving.clip(std::string(name));
    }
}

}  // namespace
}  // namespace quibbix
