// The page's own storage classes under node, on the stand-in page: the
// preferences in localStorage and the leaderboard's file mirrored there.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "engine/Log.h"
#include "support/TempDir.h"
#include "web/PageStandIn.h"
#include "web/StorageMirror.h"
#include "web/WebPreferenceStore.h"

namespace quibbix {
namespace {

namespace page = test::page;

constexpr const char* kKey = "quibbix.preferences";

// Tests reach the page's storage through free functions, so what one test stores or refuses would
// carry over to the next without the reset in the constructor. Log errors are gathered in errors_,
// which lets a test check how many were reported as well as their text.
class WebStorage : public ::testing::Test {
protected:
    WebStorage() {
        page::reset();
        log_.setEchoToStderr(false);
        log_.setSink([this](Log::Level level, std::string_view text) {
            // Lower levels are dropped, so an errors_ count in a test is not thrown off by
            // information or warnings.
            if (level == Log::Level::Error) {
                errors_.emplace_back(text);
            }
        });
    }

    Log log_;
    std::vector<std::string> errors_;
};

TEST_F(WebStorage, PreferencesAreTheFilesJsonUnderOneKeyWrittenAtTheEndOfAFrame) {
    page::store(kKey, R"({"BESTSCORE": 7, "PlayerName": "Ann"})");
    WebPreferenceStore store(kKey, log_);
    EXPECT_EQ(store.getInt("BESTSCORE"), 7);
    EXPECT_EQ(store.getString("PlayerName"), "Ann");
    store.setInt("BESTSCORE", 9);
    store.setInt("MUSIC", 1);
    EXPECT_EQ(page::stored(kKey), R"({"BESTSCORE": 7, "PlayerName": "Ann"})") << "sets only mark it";
    store.flushIfDirty(0.5);
    EXPECT_EQ(store.attempts(), 1U);
    // The keys come out in sorted order, not in the order they were set: MUSIC was added last but
    // stands before PlayerName. The untouched PlayerName has to survive the rewrite.
    EXPECT_EQ(page::stored(kKey), "{\n  \"BESTSCORE\": 9,\n  \"MUSIC\": 1,\n  \"PlayerName\": \"Ann\"\n}\n");
    store.flushIfDirty(0.6);
    EXPECT_EQ(store.attempts(), 1U) << "nothing changed since";
    EXPECT_TRUE(errors_.empty());
}

TEST_F(WebStorage, StoredTextThatIsNotPreferencesIsKeptAsideAndTheGameStartsEmpty) {
    page::store(kKey, "{not json");
    // With suffix 1 already taken, the store has to move on to 2 rather than overwrite the older
    // text.
    page::store(std::string(kKey) + ".corrupt-1", "an older one");
    WebPreferenceStore store(kKey, log_);
    EXPECT_TRUE(store.toJson().empty());
    EXPECT_FALSE(page::stored(kKey).has_value());
    EXPECT_EQ(page::stored(std::string(kKey) + ".corrupt-1"), "an older one");
    EXPECT_EQ(page::stored(std::string(kKey) + ".corrupt-2"), "{not json");
    ASSERT_EQ(errors_.size(), 1U);
    EXPECT_NE(errors_[0].find("kept them aside as \"quibbix.preferences.corrupt-2\""), std::string::npos) << errors_[0];
}

TEST_F(WebStorage, ARefusedWriteIsTriedAgainLaterEachTimeLongerAndSaysWhenItIsDue) {
    WebPreferenceStore store(kKey, log_);
    // Infinity means there is nothing to save, so no flush is due at any time; 0.0 means one is
    // due now.
    EXPECT_EQ(store.idleSeconds(0.0), std::numeric_limits<double>::infinity());
    store.setInt("BESTSCORE", 3);
    EXPECT_EQ(store.idleSeconds(0.0), 0.0) << "due at the end of this frame";
    page::refuseWrites(true);
    // Each refusal waits twice as long as the one before, up to 30 s.
    const double waits[] = {1.0, 2.0, 4.0, 8.0, 16.0, 30.0, 30.0};
    // The refused tries fall at 10, 11, 13, 17, 25, 41 and 71 s. Doubling 16 would give 32, which
    // the limit cuts to 30. The loop leaves now at 101, the moment the next try is due.
    double now = 10.0;
    for (const double wait : waits) {
        store.flushIfDirty(now);
        EXPECT_DOUBLE_EQ(store.idleSeconds(now), wait);
        // This early call must neither count as a try nor restart the wait: after the first
        // refusal at 10, a call at 10.5 still leaves 0.5 s.
        store.flushIfDirty(now + wait / 2);
        EXPECT_DOUBLE_EQ(store.idleSeconds(now + wait / 2), wait / 2) << "no try before it is due";
        now += wait;
    }
    EXPECT_EQ(store.attempts(), std::size(waits));
    EXPECT_EQ(errors_.size(), 1U) << "one line for the whole streak";
    EXPECT_EQ(store.unsaved(), "the browser refused to keep the preferences");
    page::refuseWrites(false);
    // Here now equals the due time exactly, so a try must be allowed at that moment and not just
    // after it.
    store.flushIfDirty(now);
    EXPECT_EQ(page::stored(kKey), "{\n  \"BESTSCORE\": 3\n}\n");
    EXPECT_FALSE(store.unsaved().has_value());
    EXPECT_EQ(store.idleSeconds(now), std::numeric_limits<double>::infinity());
}

TEST_F(WebStorage, TheLastFlushTriesWhateverTheWait) {
    WebPreferenceStore store(kKey, log_);
    store.setString("PlayerName", "Bo");
    page::refuseWrites(true);
    // This refused try starts the 1 s wait that both flush() calls below have to ignore.
    store.flushIfDirty(0.0);
    EXPECT_FALSE(store.flush());
    page::refuseWrites(false);
    EXPECT_TRUE(store.flush()) << "not held back by the 1 s wait";
    EXPECT_EQ(page::stored(kKey), "{\n  \"PlayerName\": \"Bo\"\n}\n");
}

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// text comparison.
std::string fileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(WebStorage, TheMirrorRestoresTheFileAndStoresItAgainOnlyAfterAWrite) {
    test::TempDir dir;
    // The test never creates the data directory itself; restore() has to be able to write beneath
    // it.
    const auto file = dir.path() / "data" / "leaderboard.json";
    page::store("board", "[1]");
    StorageMirror mirror(file, "board", log_);
    mirror.restore();
    EXPECT_EQ(fileText(file), "[1]");
    mirror.sync();
    EXPECT_EQ(page::stored("board"), "[1]");

    // The temporary stream closes at the end of this statement, so the new text is on disk before
    // sync() runs.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "[1, 2]";
    mirror.sync();
    EXPECT_EQ(page::stored("board"), "[1]") << "not marked written: the file is not looked at";
    mirror.markWritten();
    mirror.sync();
    EXPECT_EQ(page::stored("board"), "[1, 2]");
}

TEST_F(WebStorage, AFileMovedAsideIsKeptAsideUnderTheKeyToo) {
    test::TempDir dir;
    const auto file = dir.path() / "leaderboard.json";
    page::store("board", "garbage");
    StorageMirror mirror(file, "board", log_);
    mirror.restore();
    // As the local leaderboard does with a file it cannot read.
    std::filesystem::rename(file, dir.path() / "leaderboard.json.corrupt-1");
    // Without this mark sync() would not look at the file and would miss that it is gone. Once
    // marked, it has to move the stored text to the key with the same suffix as the renamed file,
    // .corrupt-1, and leave the plain key empty.
    mirror.markWritten();
    mirror.sync();
    EXPECT_FALSE(page::stored("board").has_value());
    EXPECT_EQ(page::stored("board.corrupt-1"), "garbage");
}

}  // namespace
}  // namespace quibbix
