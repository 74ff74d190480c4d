/*
 * Drives the sound manager through a scripted game and checks what it plays from a four-entry
 * sound table. Commands go in as text through the harness, the resulting sound events come back
 * through played(), and some tests also reach the live audio sources by table index. Reading the
 * events uses them up, so a check sees just what happened since the previous read. Each test gets
 * its own harness, started from the same scene text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/SceneLoader.h"
#include "game/audio/SoundManager.h"
#include "services/ClipSynth.h"
#include "support/Harness.h"

namespace quibbix {
namespace {

// Two entries share a name: the first one must always win.
constexpr const char* kScene = R"({"name": "Sounds", "objects": [
  {"name": "Audio", "components": [{"type": "SoundManager", "sounds": [
    {"name": "ButtonSound", "clip": "click"},
    {"name": "Sound_4", "clip": "right-first"},
    {"name": "Sound_4", "clip": "right-second"},
    {"name": "GameMusic", "clip": "Music", "loop": true, "volume": 0.5}
  ]}]}
]})";

class SoundManagerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(game.startFromText(kScene)); }

    // Renders a sound event as "op clip" and adds " (silent)" when it was not audible, so playing
    // the disabled click source reads "play click (silent)". Other kinds of event are skipped, but
    // they are used up as well.
    std::vector<std::string> played() {
        std::vector<std::string> clips;
        for (const auto& event : game.events()) {
            if (event["kind"] == "sound") {
                clips.push_back(event["op"].get<std::string>() + " " + event["clip"].get<std::string>() +
                                (event["audible"].get<bool>() ? "" : " (silent)"));
            }
        }
        return clips;
    }

    test::Harness game;
};

TEST_F(SoundManagerTest, PlaysByExactNameAndIgnoresUnknownNames) {
    struct Case {
        const char* name;
        std::vector<std::string> expected;
    };
    for (const Case& c : {Case{"ButtonSound", {"play click"}}, Case{"buttonsound", {}}, Case{"NoSuchSound", {}},
                          Case{"Sound_4", {"play right-first"}}, Case{"", {}}}) {
        // Drops events left from before this call, so the comparison covers one request only.
        game.events();
        game.ok(std::string("call SoundManager.Play \"") + c.name + "\"");
        EXPECT_EQ(played(), c.expected) << c.name;
    }
}

TEST_F(SoundManagerTest, OneSourcePerEntryInTableOrder) {
    auto* manager = SoundManager::instance(game.runtime()).get();
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->audioSources().size(), 4U);
    // The second Sound_4 loses the name lookup but still has its own source, which keeps source
    // indexes in step with the table rows.
    EXPECT_EQ(manager->audioSources()[2]->clip(), "right-second");
    EXPECT_TRUE(manager->audioSources()[3]->loop());
    EXPECT_FLOAT_EQ(manager->audioSources()[3]->volume(), 0.5F);
}

TEST_F(SoundManagerTest, ConvenienceOperationsAndADisabledSource) {
    game.ok("call SoundManager.playGameMusic");
    game.ok("call SoundManager.playGameMusic");
    game.ok("call SoundManager.stopGameMusic");
    EXPECT_EQ(played(), (std::vector<std::string>{"play Music", "play Music", "stop Music"}));
    AudioSource& click = *SoundManager::instance(game.runtime())->audioSources()[0];
    click.setEnabled(false);
    click.setEnabled(false);
    game.ok("call SoundManager.playButtonSound");
    EXPECT_EQ(played(), (std::vector<std::string>{"disable click (silent)", "play click (silent)"}))
        << "a switch that changes nothing is no event";
    // A play request on a disabled source is reported, yet it starts no voice.
    EXPECT_FALSE(click.isPlaying());
    click.setVolume(0.5F);
    click.setEnabled(true);
    // Enabling does not replay the click that was requested while the source was off, and the
    // volume change adds no sound event.
    EXPECT_EQ(played(), (std::vector<std::string>{"enable click"}));
}

// "Playing" means what a mixer means: a one-shot clip ends on its own, a loop
// does not, and a source switched off mid-sound falls silent at once.
TEST_F(SoundManagerTest, AOneShotClipStopsPlayingAtItsEndAndALoopKeepsGoing) {
    const auto& sources = SoundManager::instance(game.runtime())->audioSources();
    AudioSource& click = *sources[0];
    AudioSource& music = *sources[3];
    game.ok("call SoundManager.playButtonSound");
    game.ok("call SoundManager.playGameMusic");
    EXPECT_TRUE(click.isPlaying());
    music.setVolume(0.2F);  // changes on a sounding voice keep it sounding
    EXPECT_TRUE(music.isPlaying());

    // The extra 0.05 seconds carries the clock past the end of the clip instead of stopping right
    // on it.
    game.ok("wait " + std::to_string(clipSeconds("click") + 0.05));
    EXPECT_FALSE(click.isPlaying()) << "the click has ended by itself";
    // Two full lengths of the music: a voice that did not loop would have ended by now.
    game.ok("wait " + std::to_string(clipSeconds("Music") * 2));
    EXPECT_TRUE(music.isPlaying()) << "the music loops";

    music.setEnabled(false);
    EXPECT_FALSE(music.isPlaying());
}

TEST_F(SoundManagerTest, AReloadedSceneKeepsTheFirstManagerAndItsSources) {
    SoundManager* first = SoundManager::instance(game.runtime()).get();
    AudioSource* firstSource = first->audioSources()[0].get();
    // Sources start enabled, so the switched-off state serves as a marker: a rebuilt source would
    // come back enabled.
    firstSource->setEnabled(false);
    // Reload from the same scene text rather than a file.
    game.runtime().setSceneSource([this](const std::string&, std::string& error) {
        return SceneLoader(game.runtime(), "").parse(kScene, "sounds.json", error);
    });
    game.runtime().reloadScene();
    game.ok("step");
    EXPECT_EQ(SoundManager::instance(game.runtime()).get(), first);
    EXPECT_EQ(game.runtime().findAll(typeInfoOf<SoundManager>()).size(), 1U);
    EXPECT_EQ(first->audioSources().size(), 4U);
    EXPECT_FALSE(first->audioSources()[0]->enabled()) << "the sources' switches carry over";
}

}  // namespace
}  // namespace quibbix
