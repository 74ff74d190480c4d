/*
 * Runs one table of sets and expected reads against both preference stores, then drives the
 * file-backed store through loading, saving, retrying and locking. A typical file test makes a
 * fresh folder and log, prepares the disk, constructs the store (which locks, loads and moves bad
 * files aside), sets values and flushes. Results are judged from outside: bytes on disk, folder
 * listings, captured log lines and the attempts() count. Time is passed in as seconds, so no test
 * sleeps. A store holds its file until it is destroyed, so stores that take turns on one file sit
 * in inner blocks.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/Log.h"
#include "services/FilePreferenceStore.h"
#include "services/MemoryPreferenceStore.h"
#include "support/TempDir.h"

namespace quibbix {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using test::TempDir;

// Collects what a store logs so that a test can count and search the lines. The tests declare it
// before the store, so the store is destroyed first.
struct CapturedLog {
    CapturedLog() {
        log.setEchoToStderr(false);
        // The sink keeps a pointer to this object, and the text is copied because a string_view
        // does not own its characters. Setting the sink in the body means `lines` already exists
        // when the first line arrives.
        log.setSink([this](Log::Level level, std::string_view text) { lines.emplace_back(level, std::string(text)); });
    }
    // A copy would carry a sink that still points at the original's `lines`, so copying is ruled
    // out.
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    // Filters by level. Tests that check `lines` itself are stricter, as they also rule out
    // warnings and other messages.
    std::vector<std::string> errors() const {
        std::vector<std::string> found;
        for (const auto& [level, text] : lines) {
            if (level == Log::Level::Error) {
                found.push_back(text);
            }
        }
        return found;
    }

    Log log;
    std::vector<std::pair<Log::Level, std::string>> lines;
};

// Binary mode keeps the bytes exact for comparisons. A file that cannot be opened also reads as an
// empty string, so an empty result does not prove that the file exists.
std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole content behind the store's back. The parent folder must already exist,
// because an ofstream does not create one.
void writeBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Lists one folder without descending into it. Comparing the full list catches stray files, such
// as a leftover temporary file or a lock, that a check for one name would miss.
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives names in no fixed order, so they are sorted before tests compare
    // them with a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

// The += operator appends to the name without a separator, where / would start a new path
// component: "preferences.json" with ".lock" gives "preferences.json.lock". The path is taken by
// value, so the caller's stays unchanged.
fs::path withSuffix(fs::path file, const std::string& suffix) {
    file += suffix;
    return file;
}

// ---------------------------------------------------------------------------
// Typed semantics, shared by both stores.

using Stored = std::variant<std::int32_t, std::string>;

struct Assignment {
    std::string key;
    Stored value;
};

// Applies the sets in order, so a later entry for the same key wins: A=1, B=2, A=3 leaves A at 3
// and B at 2. The variant's held type picks the setter.
void applySets(PreferenceStore& store, const std::vector<Assignment>& sets) {
    for (const auto& set : sets) {
        if (const auto* number = std::get_if<std::int32_t>(&set.value)) {
            store.setInt(set.key, *number);
        } else {
            store.setString(set.key, std::get<std::string>(set.value));
        }
    }
}

// One row of the shared table: the sets to make, then what each reader must return for `key`. A
// reader of the wrong type gives its default, 0 or an empty string, so `has` and `value` are what
// tell a stored 0 from an absent key.
struct SemanticsCase {
    const char* name;
    std::vector<Assignment> sets;
    std::string key;
    bool has;
    std::int32_t asInt;
    std::string asString;
    // A null json stands for an absent key.
    json value;
};

const std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
const std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// Shared by the in-memory check and the file round trip, so a row added here is tested in both.
// The table is built on the first call and lives until the program ends, which keeps the returned
// reference valid.
const std::vector<SemanticsCase>& semanticsCases() {
    static const std::vector<SemanticsCase> cases = {
        {"absent key", {}, "MUSIC", false, 0, "", json()},
        {"int", {{"MUSIC", 1}}, "MUSIC", true, 1, "", 1},
        {"string", {{"GAMETYPE", "AnswerGameType"}}, "GAMETYPE", true, 0, "AnswerGameType", "AnswerGameType"},
        {"int replaces string", {{"GAMETYPE", "x"}, {"GAMETYPE", 7}}, "GAMETYPE", true, 7, "", 7},
        {"string replaces int", {{"MUSIC", 1}, {"MUSIC", "on"}}, "MUSIC", true, 0, "on", "on"},
        {"numeric string is not an int", {{"COUNT", "42"}}, "COUNT", true, 0, "42", "42"},
        {"zero is a value", {{"SCORE", 0}}, "SCORE", true, 0, "", 0},
        {"empty string is a value", {{"NAME", ""}}, "NAME", true, 0, "", ""},
        {"int32 minimum", {{"LOW", kMin}}, "LOW", true, kMin, "", kMin},
        {"int32 maximum", {{"HIGH", kMax}}, "HIGH", true, kMax, "", kMax},
        {"other keys left alone", {{"A", 1}, {"B", 2}, {"A", 3}}, "B", true, 2, "", 2},
        {"escapes and UTF-8",
         {{"NAME", "Zo\u00eb \"q\" \\ \n\t\u2713"}},
         "NAME",
         true,
         0,
         "Zo\u00eb \"q\" \\ \n\t\u2713",
         "Zo\u00eb \"q\" \\ \n\t\u2713"},
    };
    return cases;
}

// Takes the memory store type, yet file stores are passed in too, so the file store must remain
// usable as one.
void expectCase(const MemoryPreferenceStore& store, const SemanticsCase& c) {
    EXPECT_EQ(store.hasKey(c.key), c.has);
    EXPECT_EQ(store.getInt(c.key), c.asInt);
    EXPECT_EQ(store.getString(c.key), c.asString);
    EXPECT_EQ(store.value(c.key), c.value);
    // json compares numbers by value, so a signed 1, an unsigned 1 and 1.0 are all equal. The type
    // check is stricter: the JSON parser yields an unsigned number for a plain 1, and a reloaded
    // store must still report the signed type that a set gives.
    EXPECT_EQ(store.value(c.key).type(), c.value.type());
}

// The fixture owns the folder and the log, so both outlive the stores that a test body creates
// from it.
template <typename Store>
class PreferenceStoreSemanticsTest : public ::testing::Test {
protected:
    // Each call should bring a new name: the file stores share one folder, and reusing a name
    // would let one case meet the file or the lock of another.
    std::unique_ptr<Store> makeStore(const std::string& name) {
        // The two constructors take different arguments. With if constexpr the branch not taken is
        // never instantiated, so each store type compiles only the call it supports.
        if constexpr (std::is_same_v<Store, FilePreferenceStore>) {
            return std::make_unique<FilePreferenceStore>(dir_.path() / (name + ".json"), log_.log);
        } else {
            return std::make_unique<Store>();
        }
    }

private:
    TempDir dir_;
    CapturedLog log_;
};

using StoreTypes = ::testing::Types<MemoryPreferenceStore, FilePreferenceStore>;
TYPED_TEST_SUITE(PreferenceStoreSemanticsTest, StoreTypes);

TYPED_TEST(PreferenceStoreSemanticsTest, KeysHoldEitherAnIntOrAString) {
    int index = 0;
    for (const auto& c : semanticsCases()) {
        SCOPED_TRACE(c.name);
        // The `this->` is required because the base class depends on the template parameter, and
        // the compiler does not look there for unqualified names.
        auto store = this->makeStore(std::to_string(index++));
        applySets(*store, c.sets);
        expectCase(*store, c);
    }
}

// ---------------------------------------------------------------------------
// File round trip and format.

TEST(FilePreferenceStoreTest, EveryValueSurvivesAFlushAndAReload) {
    TempDir dir;
    CapturedLog log;
    int index = 0;
    for (const auto& c : semanticsCases()) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir.path() / (std::to_string(index++) + ".json");
        {
            // The inner block ends the writer and with it the lock on the file. A reader opened
            // while the writer lived would find the file in use and load nothing.
            FilePreferenceStore writer(file, log.log);
            applySets(writer, c.sets);
            writer.flush();
        }
        FilePreferenceStore reader(file, log.log);
        expectCase(reader, c);
    }
    // Checks all levels: neither saving nor loading good values may log a thing, even for the
    // absent key, whose flush has nothing to write.
    EXPECT_TRUE(log.lines.empty());
}

TEST(FilePreferenceStoreTest, OneStoreReadsWhatAnotherWrote) {
    TempDir dir;
    CapturedLog log;
    const fs::path file = dir.path() / "quibbix" / "preferences.json";
    {
        FilePreferenceStore first(file, log.log);
        first.setInt("MUSIC", 1);
        first.setString("GAMETYPE", "AnswerGameType");
        first.setInt("HIGHSCORE", -5);
        // The "quibbix" folder does not exist yet, so this flush has to create it before it can
        // write.
        first.flush();
    }
    FilePreferenceStore second(file, log.log);
    EXPECT_EQ(second.toJson(), json({{"MUSIC", 1}, {"GAMETYPE", "AnswerGameType"}, {"HIGHSCORE", -5}}));
    EXPECT_EQ(second.path(), file);
    // The exact listing shows that the temporary file used for the write is gone and that the lock
    // file stays behind after its store has closed.
    EXPECT_EQ(entries(file.parent_path()), (std::vector<std::string>{"preferences.json", "preferences.json.lock"}));
    EXPECT_TRUE(log.lines.empty());
}

TEST(FilePreferenceStoreTest, FileIsSortedJsonEndingInANewline) {
    TempDir dir;
    CapturedLog log;
    const fs::path file = dir.path() / "preferences.json";
    FilePreferenceStore store(file, log.log);
    // Set out of order on purpose. The expected order goes by byte value, in which capitals come
    // before small letters: C, a, b.
    store.setInt("b", 2);
    store.setString("a", "x");
    store.setInt("C", 1);
    store.flush();

    const std::string text = readBytes(file);
    // Must stop the test here if it fails, since back() on an empty string is undefined.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(json::parse(text), json({{"C", 1}, {"a", "x"}, {"b", 2}}));
    // Parsed objects compare equal whatever the order of their keys, so the order is checked by
    // position in the raw text.
    EXPECT_LT(text.find("\"C\""), text.find("\"a\""));
    EXPECT_LT(text.find("\"a\""), text.find("\"b\""));
}

struct ValidFileCase {
    const char* name;
    std::string bytes;
    json expected;
};

// The inputs differ in spacing from what the store itself would write, so a rewrite on load would
// show up in the byte comparison. The lock file is the one thing that opening adds to the folder.
TEST(FilePreferenceStoreTest, LoadsValidFilesWithoutComplaint) {
    const std::vector<ValidFileCase> cases = {
        {"documented example",
         R"({"MUSIC": 1, "GAMETYPE": "AnswerGameType"})",
         {{"MUSIC", 1}, {"GAMETYPE", "AnswerGameType"}}},
        {"int32 edges", R"({"LOW": -2147483648, "HIGH": 2147483647})", {{"LOW", kMin}, {"HIGH", kMax}}},
        {"empty object with whitespace", " \n{ }\n\n", json::object()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        CapturedLog log;
        const fs::path file = dir.path() / "preferences.json";
        writeBytes(file, c.bytes);
        FilePreferenceStore store(file, log.log);
        EXPECT_EQ(store.toJson(), c.expected);
        EXPECT_TRUE(log.lines.empty());
        EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"preferences.json", "preferences.json.lock"}));
        EXPECT_EQ(readBytes(file), c.bytes);  // loading never rewrites
    }
}

// With the parent folder absent the store does not even make a lock file, so the temporary folder
// must stay empty after both the start and the flush.
TEST(FilePreferenceStoreTest, MissingFileIsAnEmptyStoreAndCreatesNothing) {
    TempDir dir;
    CapturedLog log;
    FilePreferenceStore store(dir.path() / "quibbix" / "preferences.json", log.log);
    EXPECT_EQ(store.toJson(), json::object());
    store.flush();  // nothing set, nothing to write
    EXPECT_TRUE(entries(dir.path()).empty());
    EXPECT_TRUE(log.lines.empty());
}

// ---------------------------------------------------------------------------
// Coalesced writes: the file's content shows when a write happened.

const std::string kMarker = "written by the test, not by the store";

TEST(FilePreferenceStoreTest, ManySetsAreWrittenOnceAtTheEndOfTheFrame) {
    TempDir dir;
    CapturedLog log;
    const fs::path file = dir.path() / "preferences.json";
    FilePreferenceStore store(file, log.log);
    for (std::int32_t i = 0; i < 100; ++i) {
        // Keys repeat every ten steps, so the last value of KEY9 is 99. KEY3 ends at 93 and is
        // then replaced by a string, which leaves ten keys in all.
        store.setInt("KEY" + std::to_string(i % 10), i);
    }
    store.setString("KEY3", "last");
    EXPECT_FALSE(fs::exists(file));  // sets alone never touch the disk

    store.flushIfDirty(0.0);
    const json written = json::parse(readBytes(file));
    EXPECT_EQ(written.size(), 10u);
    EXPECT_EQ(written["KEY9"], 99);
    EXPECT_EQ(written["KEY3"], "last");

    // Clean now: later flushes must leave whatever is on disk alone.
    writeBytes(file, kMarker);
    // The marker is not JSON and does not come from the store, so finding it intact proves that
    // neither kind of flush wrote.
    store.flushIfDirty(0.0);
    store.flush();
    EXPECT_EQ(readBytes(file), kMarker);

    store.setInt("KEY0", -1);
    // One changed key is enough to write the whole file again from memory. The marker text on disk
    // is neither read nor merged.
    store.flush();
    EXPECT_EQ(json::parse(readBytes(file))["KEY0"], -1);
}

// `before` is set and flushed so that the store is clean, then `set` is applied. `writes` says
// whether the next flush must replace the file.
struct DirtyCase {
    const char* name;
    Assignment before;
    Assignment set;
    bool writes;
};

// Dirtiness has to compare type as well as value. An int 0 and an empty string give the same
// answers from getInt and getString (0 and ""), so a comparison through the getters would miss
// that change and lose it.
TEST(FilePreferenceStoreTest, OnlyARealChangeMarksTheStoreDirty) {
    const std::vector<DirtyCase> cases = {
        {"same int again", {"K", 5}, {"K", 5}, false},
        {"same string again", {"K", "s"}, {"K", "s"}, false},
        {"another int", {"K", 5}, {"K", 6}, true},
        {"another string", {"K", "s"}, {"K", "t"}, true},
        {"new key", {"K", 5}, {"L", 5}, true},
        {"int 0 to empty string", {"K", 0}, {"K", ""}, true},
        {"empty string to int 0", {"K", ""}, {"K", 0}, true},
        {"string \"7\" to int 7", {"K", "7"}, {"K", 7}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        CapturedLog log;
        const fs::path file = dir.path() / "preferences.json";
        FilePreferenceStore store(file, log.log);
        applySets(store, {c.before});
        store.flushIfDirty(0.0);
        // Replacing the saved file with the marker turns "did it write?" into a byte comparison,
        // even where the store would write the same content again.
        writeBytes(file, kMarker);

        applySets(store, {c.set});
        store.flushIfDirty(0.0);
        EXPECT_EQ(readBytes(file) != kMarker, c.writes);
    }
}

// ---------------------------------------------------------------------------
// Bad files are kept aside, byte for byte.

struct CorruptCase {
    const char* name;
    std::string bytes;
};

// Validation goes by how a number is written, not just its value: 1.0 and 1e3 are refused although
// both are whole numbers. One bad entry rejects the whole file, so the good "A" beside a false is
// not kept either. The size case adds 9 bytes of JSON around kLargestFile - 8 letters, which makes
// exactly one byte too many.
TEST(FilePreferenceStoreTest, BadFileIsMovedAsideAndTheStoreStartsEmpty) {
    const std::vector<CorruptCase> cases = {
        {"malformed JSON", R"({"MUSIC": 1,)"},
        {"empty file", ""},
        {"float", R"({"MUSIC": 1.5})"},
        {"float with an integral value", R"({"MUSIC": 1.0})"},
        {"exponent", R"({"MUSIC": 1e3})"},
        {"bool", R"({"MUSIC": true})"},
        {"null", R"({"MUSIC": null})"},
        {"array value", R"({"MUSIC": [1]})"},
        {"object value", R"({"MUSIC": {"ON": 1}})"},
        {"just above int32", R"({"MUSIC": 2147483648})"},
        {"just below int32", R"({"MUSIC": -2147483649})"},
        {"beyond int64", R"({"MUSIC": 18446744073709551616})"},
        {"top-level array", R"([{"MUSIC": 1}])"},
        {"top-level number", "1"},
        {"invalid UTF-8", "{\"NAME\": \"\xff\"}"},
        {"good entries before a bad one", R"({"A": 1, "MUSIC": false})"},
        {"number beyond a double", R"({"MUSIC": 1e400})"},
        {"negative number beyond a double", R"({"MUSIC": -1e400})"},
        {"nested 100000 levels deep", "{\"MUSIC\": " + std::string(100000, '[') + std::string(100000, ']') + "}"},
        {"nested one level too deep", "{\"MUSIC\": " + std::string(64, '[') + std::string(64, ']') + "}"},
        {"key holding a line feed", R"({"MU\nSIC": 1.5})"},
        {"key holding stray bytes", "{\"MU\\u0000\xff\": true}"},
        {"one byte over the size limit",
         "{\"A\": \"" + std::string(FilePreferenceStore::kLargestFile - 8, 'x') + "\"}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        CapturedLog log;
        const fs::path file = dir.path() / "preferences.json";
        // Kept copies are numbered from 1, and the next free number is used for a later bad file.
        const fs::path aside1 = withSuffix(file, ".corrupt-1");
        const fs::path aside2 = withSuffix(file, ".corrupt-2");

        writeBytes(file, c.bytes);
        {
            FilePreferenceStore store(file, log.log);
            EXPECT_EQ(store.toJson(), json::object());
            EXPECT_FALSE(fs::exists(file));
            EXPECT_EQ(readBytes(aside1), c.bytes);
            const auto errors = log.errors();
            // Stops the test when the count is wrong, because the lines below index into `errors`.
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find(file.string()), std::string::npos) << errors[0];
            EXPECT_NE(errors[0].find(aside1.string()), std::string::npos) << errors[0];
            // Matters for the key that holds a line feed: whatever the message quotes from the
            // file, it must stay on a single log line.
            EXPECT_EQ(errors[0].find('\n'), std::string::npos) << errors[0];

            // The emptied store saves normally and leaves the kept copy alone.
            store.setInt("MUSIC", 1);
            store.flush();
            EXPECT_EQ(json::parse(readBytes(file)), json({{"MUSIC", 1}}));
        }

        // Another bad file never overwrites the first kept copy.
        writeBytes(file, c.bytes);
        // Opened after the first store's block has ended, so the lock is free. Both stores log to
        // the same place, so the error count goes on from 1 to 2.
        FilePreferenceStore again(file, log.log);
        EXPECT_EQ(again.toJson(), json::object());
        EXPECT_EQ(readBytes(aside1), c.bytes);
        EXPECT_EQ(readBytes(aside2), c.bytes);
        const auto errors = log.errors();
        ASSERT_EQ(errors.size(), 2u);
        EXPECT_NE(errors[1].find(aside2.string()), std::string::npos) << errors[1];
        EXPECT_EQ(log.lines.size(), 2u);
    }
}

TEST(FilePreferenceStoreTest, AFileUpToTheSizeLimitIsReadAndWrittenBackWithinIt) {
    // Short keys: indented, the file would outgrow the limit.
    std::string text = "{";
    int keys = 0;
    // Stops 20 bytes short of the limit. An entry takes 6 bytes plus the digits of its number, so
    // the last one and the closing brace still fit.
    while (text.size() + 20 < FilePreferenceStore::kLargestFile) {
        text += (keys == 0 ? "\"k" : ",\"k") + std::to_string(keys) + "\":1";
        ++keys;
    }
    text += "}";
    TempDir dir;
    CapturedLog log;
    const fs::path file = dir.write("preferences.json", text);
    {
        FilePreferenceStore store(file, log.log);
        ASSERT_EQ(store.toJson().size(), static_cast<std::size_t>(keys));
        store.setInt("k0", 2);
        // The change makes the store write everything again. A layout that added spaces or line
        // breaks to each short entry would push the file past the size that the next start
        // accepts.
        EXPECT_TRUE(store.flush());
    }
    EXPECT_LE(fs::file_size(file), FilePreferenceStore::kLargestFile);
    FilePreferenceStore again(file, log.log);
    EXPECT_EQ(again.toJson().size(), static_cast<std::size_t>(keys));
    EXPECT_EQ(again.toJson()["k0"], 2);
    EXPECT_TRUE(log.errors().empty());
}

// Anything at the path that is not a usable file gets the same treatment as bad content: the
// folder is renamed as a whole and its place is free for the next write.
TEST(FilePreferenceStoreTest, FolderInPlaceOfTheFileIsMovedAside) {
    TempDir dir;
    CapturedLog log;
    const fs::path file = dir.path() / "preferences.json";
    fs::create_directory(file);
    FilePreferenceStore store(file, log.log);
    EXPECT_TRUE(fs::is_directory(withSuffix(file, ".corrupt-1")));
    EXPECT_EQ(log.errors().size(), 1u);

    store.setInt("MUSIC", 1);
    store.flush();
    EXPECT_EQ(json::parse(readBytes(file)), json({{"MUSIC", 1}}));
    EXPECT_EQ(log.errors().size(), 1u);
}

// Unlike bad content, an unreadable file is not moved aside, since its content is unknown. The
// store works from memory, refuses to write, and reports the loss once at flush().
TEST(FilePreferenceStoreTest, AFileThatCannotBeReadIsLeftAloneAndNeverWrittenOver) {
    TempDir dir;
    CapturedLog log;
    const fs::path file = dir.path() / "preferences.json";
    // A pipe opens but is no file of ours: the same rule as a file without
    // read permission, which root (running these tests) cannot be denied.
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    FilePreferenceStore store(file, log.log);
    EXPECT_EQ(store.toJson(), json::object());
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_NE(log.errors()[0].find(file.string()), std::string::npos) << log.errors()[0];

    store.setInt("MUSIC", 1);
    store.flushIfDirty(0.0);
    EXPECT_EQ(log.errors().size(), 1u) << "nothing new to say during the run";
    EXPECT_FALSE(store.flush());
    EXPECT_TRUE(store.unsaved().has_value());
    EXPECT_EQ(log.errors().size(), 2u) << "the values left unsaved are said once, at the end";
    EXPECT_EQ(store.getInt("MUSIC"), 1);
    EXPECT_TRUE(fs::is_fifo(file));
    // Neither a lock file nor a kept copy may appear beside the pipe.
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"preferences.json"});
}

// A leftover is recognised by three things together: this file's own name before ".tmp-", exactly
// six characters after it, and being a regular file. "short" has five characters and "toolong"
// seven, while "folder" and "dir123" have six but are folders, so all of those stay.
TEST(FilePreferenceStoreTest, AStartRemovesTheTemporaryFilesOfWritesCutShort) {
    TempDir dir;
    CapturedLog log;
    const fs::path file = dir.path() / "preferences.json";
    writeBytes(file, R"({"MUSIC": 1})");
    // Leftovers of this file's writes, and look-alikes that are not.
    for (const char* name : {"preferences.json.tmp-a1B2c3", "preferences.json.tmp-XXXXXX"}) {
        // Cut off in the middle of a value, as an interrupted write would leave it.
        writeBytes(dir.path() / name, "{\"MUSIC\": ");
    }
    for (const char* name : {"preferences.json.tmp-short", "preferences.json.tmp-toolong", "other.json.tmp-a1B2c3",
                             "preferences.json.corrupt-1"}) {
        writeBytes(dir.path() / name, "kept");
    }
    fs::create_directory(dir.path() / "preferences.json.tmp-folder");
    fs::create_directory(dir.path() / "preferences.json.tmp-dir123");

    FilePreferenceStore store(file, log.log);
    EXPECT_EQ(store.getInt("MUSIC"), 1);
    EXPECT_TRUE(log.errors().empty());
    EXPECT_EQ(
        entries(dir.path()),
        (std::vector<std::string>{"other.json.tmp-a1B2c3", "preferences.json", "preferences.json.corrupt-1",
                                  "preferences.json.lock", "preferences.json.tmp-dir123", "preferences.json.tmp-folder",
                                  "preferences.json.tmp-short", "preferences.json.tmp-toolong"}));
}

struct LinkCase {
    const char* name;
    // Links made in order, each (link, target); the store opens "preferences.json".
    std::vector<std::pair<std::string, std::string>> links;
    std::string realFile;  // where the values must end up
    bool startsWithMusic;  // the real file exists at start with MUSIC 1
};

// A save replaces a file by renaming a temporary one over it. Done at the link's own path, that
// would turn the link into a plain file and leave the real one stale, so the store must work at
// the end of the chain. The lock belongs there too, so that stores arriving by different paths
// meet at the same one.
TEST(FilePreferenceStoreTest, ALinkIsFollowedAndItsTargetReplacedInPlace) {
    const std::vector<LinkCase> cases = {
        {"relative link", {{"preferences.json", "real.json"}}, "real.json", true},
        {"link into another folder", {{"preferences.json", "data/real.json"}}, "data/real.json", true},
        {"chain of links", {{"preferences.json", "middle.json"}, {"middle.json", "real.json"}}, "real.json", true},
        {"dangling link", {{"preferences.json", "data/new.json"}}, "data/new.json", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        CapturedLog log;
        fs::create_directory(dir.path() / "data");
        if (c.startsWithMusic) {
            writeBytes(dir.path() / c.realFile, R"({"MUSIC": 1})");
        }
        for (const auto& [link, target] : c.links) {
            // The targets are relative, and the system resolves them from the folder that holds
            // the link. The target need not exist, which is what the dangling case uses.
            fs::create_symlink(target, dir.path() / link);
        }
        const fs::path file = dir.path() / "preferences.json";
        {
            FilePreferenceStore store(file, log.log);
            EXPECT_EQ(store.getInt("MUSIC"), c.startsWithMusic ? 1 : 0);
            // Writing 0 to a key that is absent is a real change, so the flush has something to
            // save.
            store.setInt("SFX", 0);
            EXPECT_TRUE(store.flush());
        }
        for (const auto& [link, target] : c.links) {
            EXPECT_TRUE(fs::is_symlink(dir.path() / link)) << link << " is no longer a link";
            EXPECT_EQ(fs::read_symlink(dir.path() / link), target);
        }
        json expected = {{"SFX", 0}};
        if (c.startsWithMusic) {
            expected["MUSIC"] = 1;
        }
        EXPECT_EQ(json::parse(readBytes(dir.path() / c.realFile)), expected);
        EXPECT_TRUE(log.lines.empty());
        // Nothing but the lock appeared beside the target, and nothing beside the link.
        const fs::path lock = withSuffix(dir.path() / c.realFile, ".lock");
        EXPECT_TRUE(fs::is_regular_file(lock)) << lock;
        // A target inside "data" has its lock next to it, giving two entries. In the other cases
        // "data" must stay empty.
        EXPECT_EQ(entries(dir.path() / "data").size(), c.realFile.starts_with("data/") ? 2u : 0u);
        EXPECT_FALSE(fs::exists(dir.path() / "preferences.json.lock")) << "the lock is the target's";
    }
}

// The two links point at each other, so there is no real file to lock, load or replace. The store
// says so once, keeps its values in memory and fails the flush without touching either link.
TEST(FilePreferenceStoreTest, ALinkLoopIsLeftAlone) {
    TempDir dir;
    CapturedLog log;
    const fs::path file = dir.path() / "preferences.json";
    fs::create_symlink("loop.json", file);
    fs::create_symlink("preferences.json", dir.path() / "loop.json");
    FilePreferenceStore store(file, log.log);
    EXPECT_EQ(log.errors().size(), 1u);
    store.setInt("MUSIC", 1);
    EXPECT_FALSE(store.flush());
    EXPECT_EQ(fs::read_symlink(file), "loop.json");
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"loop.json", "preferences.json"}));
}

// ---------------------------------------------------------------------------
// Failed writes. Tests may run as root, so the obstacle is a file where a
// folder should be rather than missing permissions.

TEST(FilePreferenceStoreTest, FailedWritesLogOncePerStreakAndRetryEverything) {
    // A path that runs through a regular file fails for root as well, both when loading and when
    // writing.
    TempDir dir;
    CapturedLog log;
    const fs::path blocker = dir.path() / "blocker";
    const fs::path file = blocker / "quibbix" / "preferences.json";
    writeBytes(blocker, "a file where a folder should be");

    FilePreferenceStore store(file, log.log);
    EXPECT_TRUE(log.lines.empty());  // an unreachable file is just missing
    store.setInt("MUSIC", 1);
    store.setString("GAMETYPE", "AnswerGameType");
    double now = 0.0;
    for (int frame = 0; frame < 5; ++frame) {
        // With waits of 1 and 2 s between tries, the frames at 1, 2 and 4 s try to write and the
        // others only wait. One log line has to cover all of these failures.
        store.flushIfDirty(now += 1.0);
    }
    store.setInt("SOUND", 0);
    store.flushIfDirty(now += 1.0);
    // Tries whatever the wait, and still adds no second line to the running streak.
    store.flush();

    auto errors = log.errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(file.string()), std::string::npos) << errors[0];
    EXPECT_EQ(store.getInt("MUSIC"), 1);
    EXPECT_EQ(store.getString("GAMETYPE"), "AnswerGameType");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"blocker"});
    EXPECT_EQ(readBytes(blocker), "a file where a folder should be");

    fs::remove(blocker);
    // The wait is capped at 30 s, so a jump of 60 s makes a try certain. It also has to create the
    // folders that the blocker stood in the way of.
    store.flushIfDirty(now += 60.0);  // past any wait
    EXPECT_EQ(json::parse(readBytes(file)), json({{"MUSIC", 1}, {"GAMETYPE", "AnswerGameType"}, {"SOUND", 0}}));
    EXPECT_EQ(entries(file.parent_path()), (std::vector<std::string>{"preferences.json", "preferences.json.lock"}));
    EXPECT_EQ(log.errors().size(), 1u);

    // After a good write, a new failure is news again.
    fs::remove_all(blocker);
    writeBytes(blocker, "blocked again");
    store.setInt("MUSIC", 2);
    store.flushIfDirty(now += 1.0);
    // A second failure of the new streak, to show that this streak too is logged once.
    store.flushIfDirty(now += 60.0);
    EXPECT_EQ(log.errors().size(), 2u);
}

TEST(FilePreferenceStoreTest, FailedReplaceRemovesTheTemporaryFile) {
    TempDir dir;
    CapturedLog log;
    const fs::path file = dir.path() / "preferences.json";
    FilePreferenceStore store(file, log.log);

    // A non-empty folder at the target lets the temporary file be written and
    // synced, then makes the final rename fail.
    fs::create_directory(file);
    writeBytes(file / "keep", "kept");
    store.setInt("MUSIC", 1);
    store.flushIfDirty(0.0);
    store.flushIfDirty(60.0);

    // Without this count the checks below could pass simply because no write was tried.
    EXPECT_EQ(store.attempts(), 2u);
    EXPECT_EQ(log.errors().size(), 1u);
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"preferences.json", "preferences.json.lock"}));
    EXPECT_EQ(readBytes(file / "keep"), "kept");

    fs::remove_all(file);
    store.flushIfDirty(120.0);
    EXPECT_EQ(json::parse(readBytes(file)), json({{"MUSIC", 1}}));
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"preferences.json", "preferences.json.lock"}));
}

// ---------------------------------------------------------------------------
// Retries: the frame clock paces them.

// Frames of 1/60 s from `from` up to `until` seconds, a flush at the end of
// each; the times of the frames that tried a write.
std::vector<double> tryFrames(FilePreferenceStore& store, int from, int until) {
    std::vector<double> tried;
    for (int frame = from * 60; frame <= until * 60; ++frame) {
        const std::uint64_t before = store.attempts();
        // Worked out from the frame number instead of adding 1/60 each time, so rounding errors do
        // not pile up and whole seconds are exact: frame 180 gives exactly 3. That lets callers
        // compare the times with ==.
        const double now = frame / 60.0;
        store.flushIfDirty(now);
        if (store.attempts() != before) {
            tried.push_back(now);
        }
    }
    return tried;
}

TEST(FilePreferenceStoreTest, AFailedWriteIsRetriedAfterAWaitThatDoublesUpToHalfAMinute) {
    TempDir dir;
    CapturedLog log;
    const fs::path blocker = dir.path() / "blocker";
    writeBytes(blocker, "a file where a folder should be");
    const fs::path file = blocker / "preferences.json";
    FilePreferenceStore store(file, log.log);
    store.setInt("MUSIC", 1);

    // 6000 frames: tries at 0, then 1, 2, 4, 8, 16, 30, 30 s apart.
    EXPECT_EQ(tryFrames(store, 0, 100), (std::vector<double>{0, 1, 3, 7, 15, 31, 61, 91}));
    EXPECT_EQ(log.errors().size(), 1u) << "one line for the whole streak";

    // Freed, the folder is written at the next try, not at once; values set
    // meanwhile go in the same write.
    store.setString("GAMETYPE", "AnswerGameType");
    fs::remove(blocker);
    // The last try was at 91 s and the wait has reached 30 s, so the next is due at 121 s, one
    // second after this range ends.
    EXPECT_EQ(tryFrames(store, 101, 120), std::vector<double>{});
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(tryFrames(store, 121, 130), std::vector<double>{121});
    EXPECT_EQ(json::parse(readBytes(file)), json({{"MUSIC", 1}, {"GAMETYPE", "AnswerGameType"}}));
    EXPECT_FALSE(store.unsaved());

    // A good write ends the streak: the next failure is retried after 1 s again.
    fs::remove_all(blocker);
    writeBytes(blocker, "blocked again");
    store.setInt("MUSIC", 0);
    EXPECT_EQ(tryFrames(store, 200, 203), (std::vector<double>{200, 201, 203}));
    EXPECT_EQ(log.errors().size(), 2u);
}

// A window with nothing moving sleeps until idleSeconds() is up: flushing only
// then, it tries at the same times as a flush every frame.
TEST(FilePreferenceStoreTest, IdleSecondsLeadsASleepingLoopToEachTry) {
    // Infinity means that there is nothing to wake up for: the loop may sleep until some other
    // event.
    constexpr double kNever = std::numeric_limits<double>::infinity();
    TempDir dir;
    CapturedLog log;
    const fs::path blocker = dir.path() / "blocker";
    writeBytes(blocker, "a file where a folder should be");
    FilePreferenceStore store(blocker / "preferences.json", log.log);
    EXPECT_EQ(store.idleSeconds(0.0), kNever) << "nothing to write";
    store.setInt("MUSIC", 1);
    EXPECT_EQ(store.idleSeconds(0.0), 0.0) << "written at this frame's end";
    std::vector<double> tried;
    // Moves the clock straight to the next due time, so each pass should make one try. The limit
    // of 20 tries ends the loop if the waits come out too short.
    for (double now = 0.0; now <= 100.0 && tried.size() < 20;) {
        const std::uint64_t before = store.attempts();
        store.flushIfDirty(now);
        if (store.attempts() != before) {
            tried.push_back(now);
        }
        const double idle = store.idleSeconds(now);
        // A wait of 0 would leave `now` where it is and repeat the same moment, so the test stops
        // here instead.
        ASSERT_GT(idle, 0.0) << "a try at " << now << " leaves a wait";
        now += idle;
    }
    EXPECT_EQ(tried, (std::vector<double>{0, 1, 3, 7, 15, 31, 61, 91}));
    // The last try at 91 s set the next one for 121 s, which is 21 s after 100.
    EXPECT_NEAR(store.idleSeconds(100.0), 21.0, 1e-9);
    fs::remove(blocker);
    store.flushIfDirty(121.0);
    EXPECT_FALSE(store.unsaved());
    EXPECT_EQ(store.idleSeconds(121.0), kNever) << "written";
}

TEST(FilePreferenceStoreTest, TheQuitTriesOnceMoreWhateverTheWait) {
    TempDir dir;
    CapturedLog log;
    const fs::path blocker = dir.path() / "blocker";
    writeBytes(blocker, "a file where a folder should be");
    const fs::path file = blocker / "preferences.json";
    FilePreferenceStore store(file, log.log);
    store.setInt("MUSIC", 1);
    EXPECT_EQ(tryFrames(store, 0, 40), (std::vector<double>{0, 1, 3, 7, 15, 31}));

    // Still blocked: the quit tries, fails and says nothing new.
    EXPECT_FALSE(store.flush());
    // Six tries came from the frames and the seventh from flush(), although the next was not due
    // before 61 s.
    EXPECT_EQ(store.attempts(), 7u);
    EXPECT_EQ(log.errors().size(), 1u);

    // Free again, long before the next try is due at 61 s: the quit still writes.
    fs::remove(blocker);
    EXPECT_TRUE(store.flush());
    EXPECT_EQ(json::parse(readBytes(file)), json({{"MUSIC", 1}}));
}

// ---------------------------------------------------------------------------
// One game per file.

struct SharedFileCase {
    const char* name;
    std::string first;   // the path the running game opened
    std::string second;  // the path the second start opens
};

TEST(FilePreferenceStoreTest, ASecondStoreOnTheSameFileFindsItInUseAndTouchesNothing) {
    const std::vector<SharedFileCase> cases = {
        {"the same path", "preferences.json", "preferences.json"},
        {"the second through a link", "data/real.json", "preferences.json"},
        {"the first through a link", "preferences.json", "data/real.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        CapturedLog log;
        fs::create_directory(dir.path() / "data");
        const fs::path real = dir.path() / "data" / "real.json";
        fs::create_symlink("data/real.json", dir.path() / "preferences.json");
        writeBytes(real, R"({"MUSIC": 1})");

        // Held by pointer so that the test can end this store, and release its lock, at a chosen
        // point below.
        auto first = std::make_unique<FilePreferenceStore>(dir.path() / c.first, log.log);
        ASSERT_FALSE(first->inUse());
        first->setInt("SFX", 0);
        first->flushIfDirty(0.0);
        const std::string written = readBytes(real);
        // The first game's next write, caught between its temporary file and the rename.
        const fs::path inFlight = withSuffix(real, ".tmp-a1B2c3");
        writeBytes(inFlight, "{\"MUSIC\": ");

        {
            FilePreferenceStore second(dir.path() / c.second, log.log);
            ASSERT_TRUE(second.inUse());
            EXPECT_NE(second.inUse()->find("in use by another game"), std::string::npos) << *second.inUse();
            // The message names the path this store was given, not the one the link leads to.
            EXPECT_NE(second.inUse()->find(c.second), std::string::npos) << *second.inUse();
            EXPECT_EQ(second.inUse()->find('\n'), std::string::npos);
            EXPECT_EQ(second.toJson(), json::object()) << "nothing was read";
            second.setInt("MUSIC", 0);
            second.flushIfDirty(1.0);
            second.flush();
            // A refused store does not even count a try, neither at the end of a frame nor at the
            // quit.
            EXPECT_EQ(second.attempts(), 0u);
        }
        EXPECT_EQ(readBytes(real), written);
        EXPECT_TRUE(fs::exists(inFlight)) << "the running game's write was removed";
        EXPECT_TRUE(log.lines.empty()) << "the refusal is the caller's to say";

        // The first game's own writes go on, and once it is gone the file is free.
        first->setInt("SFX", 1);
        first->flushIfDirty(1.0);
        EXPECT_EQ(json::parse(readBytes(real)), json({{"MUSIC", 1}, {"SFX", 1}}));
        first.reset();
        FilePreferenceStore third(dir.path() / c.second, log.log);
        EXPECT_FALSE(third.inUse());
        EXPECT_EQ(third.toJson(), json({{"MUSIC", 1}, {"SFX", 1}}));
        // With the lock free, the third store treats the same file as a leftover and removes it at
        // its start.
        EXPECT_FALSE(fs::exists(inFlight));
    }
}

// With no folder there is no place for a lock file, so both stores start normally and the lock is
// settled at the first write. The first store creates the folder and takes the lock. The second
// has to fail, because writing its own values would drop A from the file.
TEST(FilePreferenceStoreTest, TwoStoresStartedBeforeTheFolderExistsWriteOneAtATime) {
    TempDir dir;
    CapturedLog log;
    const fs::path file = dir.path() / "quibbix" / "preferences.json";
    FilePreferenceStore first(file, log.log);
    FilePreferenceStore second(file, log.log);
    ASSERT_FALSE(first.inUse());
    ASSERT_FALSE(second.inUse());  // no folder, nothing to lock yet

    first.setInt("A", 1);
    first.flushIfDirty(0.0);
    second.setInt("B", 2);
    second.flushIfDirty(0.0);
    EXPECT_EQ(json::parse(readBytes(file)), json({{"A", 1}}));
    EXPECT_FALSE(second.flush());
    ASSERT_TRUE(second.unsaved());
    EXPECT_NE(second.unsaved()->find("holds its lock"), std::string::npos) << *second.unsaved();
    // The frame's failure and the quit's belong to one streak, so they share a single line.
    EXPECT_EQ(log.errors().size(), 1u);
}

}  // namespace
}  // namespace quibbix
