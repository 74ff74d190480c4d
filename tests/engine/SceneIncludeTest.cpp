// Scene files made of included files: resolved beside the including file,
// errors name the file the fault is in.
#include <gtest/gtest.h>

#include "engine/SceneLoader.h"
#include "support/Harness.h"

namespace quibbix {
namespace {

// Box.json names its targets by full scene path, from Root down, though Root exists only in
// Scene.json and Label comes from a sibling file. The lookups can succeed only once the included
// objects stand in the scene's tree.
TEST(SceneInclude, AnIncludedFileStandsForItsObjectAndReferencesCrossFiles) {
    test::TempDir dir;
    std::filesystem::create_directory(dir.path() / "parts");
    dir.write("parts/Label.json", R"({"name": "Label", "components": [{"type": "Text", "text": "hi"}]})");
    // Bar.json is named without "parts/": resolved against Scene.json's folder instead of
    // Box.json's, it would not be found.
    dir.write("parts/Box.json",
              R"({"name": "Box", "components": [{"type": "SplashSceneScript", "progressBar": "Root/Box/Bar",
                  "progressText": "Root/Label"}], "children": [{"include": "Bar.json"}]})");
    dir.write("parts/Bar.json", R"({"name": "Bar", "components": [{"type": "FillImage"}]})");
    const auto scene = dir.write("Scene.json", R"({"name": "S", "objects": [{"name": "Root", "children": [
        {"include": "parts/Label.json"}, {"include": "parts/Box.json"}]}]})");
    test::Harness game;
    ASSERT_TRUE(game.start(scene.string()));
    EXPECT_EQ(game.get("SplashSceneScript.progressText.text"), "hi");
    EXPECT_EQ(game.get("SplashSceneScript.progressBar.path"), "Root/Box/Bar")
        << "nested includes resolve beside their file";
}

// Each part is included below Root, so a fault in its object P is reported at Root/P, while the
// file named is part.json and not Scene.json. The malformed part has no object path to give and
// reports (scene). The last part includes itself, so only the nesting limit ends the load.
TEST(SceneInclude, FaultsNameTheIncludedFile) {
    struct Case {
        const char* part;
        const char* expected;  // after "<dir>/"
    };
    for (Case c : {Case{R"({"name": "P", "colour": 1})", "part.json: Root/P: colour: unknown object field"},
                   Case{R"({"name": "P", "components": [{"type": "Text", "size": 3}]})",
                        "part.json: Root/P: Text.size: unknown field"},
                   Case{R"({"name": "P", )", "part.json: (scene): malformed JSON"},
                   Case{R"({"name": "P", "components": [{"type": "ExitScript"}]})",
                        "part.json: Root/P: ExitScript.tweenParent: a required reference is empty"},
                   Case{R"({"include": "part.json"})", "part.json: Root: include: includes nest too deep"}}) {
        test::TempDir dir;
        dir.write("part.json", c.part);
        const auto scene = dir.write(
            "Scene.json", R"({"name": "S", "objects": [{"name": "Root", "children": [{"include": "part.json"}]}]})");
        test::Harness game;
        std::string error;
        // Started through the game itself to get the error text, which the checks below need.
        EXPECT_FALSE(game.game().start(scene.string(), error));
        // rfind from position 0 matches only at the start, so the message must begin with the
        // part's full path and the expected text; more may follow.
        EXPECT_EQ(error.rfind((dir.path() / c.expected).string(), 0), 0U) << error;
    }
}

// There is no included file to hold the fault, so the message is placed in Scene.json and the
// missing name appears as a detail.
TEST(SceneInclude, AMissingIncludedFileIsNamedInTheIncludingFile) {
    test::TempDir dir;
    const auto scene = dir.write("Scene.json", R"({"name": "S", "objects": [{"include": "gone.json"}]})");
    test::Harness game;
    std::string error;
    EXPECT_FALSE(game.game().start(scene.string(), error));
    EXPECT_NE(error.find("Scene.json: (scene): include: cannot read the included file"), std::string::npos) << error;
    EXPECT_NE(error.find("gone.json"), std::string::npos) << error;
}

// A server keeps its scenes folder's parsed files; every other folder, the
// game's own included, is read afresh at each load.
TEST(SceneInclude, OnlyAKeptFolderIsParsedOnce) {
    test::TempDir kept;
    test::TempDir fresh;
    SceneLoader::keepParsedFiles(kept.path());
    // Pointers let the last check tell the two folders apart by address.
    for (const test::TempDir* dir : {&kept, &fresh}) {
        dir->write("part.json", R"({"name": "Label", "components": [{"type": "Text", "text": "first"}]})");
        const auto scene = dir->write("Scene.json", R"({"name": "S", "objects": [{"include": "part.json"}]})");
        {
            // This game ends with the block, before the file changes, so a "first" seen later
            // can't come from a game still running.
            test::Harness game;
            ASSERT_TRUE(game.start(scene.string()));
            EXPECT_EQ(game.get("Text.text"), "first");
        }
        // Only the included file is rewritten, with Scene.json left alone, so the result shows
        // whether the part itself was parsed again.
        dir->write("part.json", R"({"name": "Label", "components": [{"type": "Text", "text": "second"}]})");
        test::Harness game;
        ASSERT_TRUE(game.start(scene.string()));
        EXPECT_EQ(game.get("Text.text"), dir == &kept ? "first" : "second") << dir->path();
    }
}

}  // namespace
}  // namespace quibbix
