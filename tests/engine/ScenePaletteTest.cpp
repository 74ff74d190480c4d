// Colours named in a palette the scene includes: a name stands for its colour
// anywhere in the scene and its included files; a name the palette lacks is
// one line naming the object, the field and the names there are.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "engine/GameObject.h"
#include "engine/JsonInput.h"
#include "engine/SceneLoader.h"
#include "engine/widgets/Widgets.h"
#include "support/EngineFixture.h"
#include "support/TempDir.h"

namespace quibbix {
namespace {

// Scene, palette and included files all go into one temporary folder, so the plain file names in
// the JSON find each other. A test must write the other files before it calls load.
class ScenePalette : public test::RuntimeFixture {
protected:
    // Goes through a real file, unlike a parse of bare text, so error lines begin with the full
    // path of Scene.json in the temporary folder.
    std::unique_ptr<SceneData> load(const std::string& sceneText, std::string& error) {
        return SceneLoader(rt, dir.path()).load(dir.write("Scene.json", sceneText).string(), error);
    }
    // Searches the loaded scene data and not the runtime, because these tests do not adopt the
    // scene. The result is null when the path leads nowhere or the object has no Text.
    Text* textAt(SceneData& scene, std::string_view path) {
        GameObject* object = findByPath(scene.roots, path);
        return object != nullptr ? findComponent<Text>(*object) : nullptr;
    }

    test::TempDir dir;
};

TEST_F(ScenePalette, ANameStandsForItsColourInTheSceneAndItsIncludedFiles) {
    dir.write("colours.json", R"({"accent": [1, 0.784, 0.239, 1], "backdrop": [0, 0, 0, 0.6]})");
    // The part names no palette of its own, so its colour names can only come from that of the
    // scene that includes it.
    dir.write("Part.json", R"({"name": "Part", "components": [{"type": "Text", "color": "backdrop"},
                                                         {"type": "Image", "color": "accent"}]})");
    std::string error;
    auto scene = load(R"({"name": "S", "palette": "colours.json", "objects": [{"name": "Root",
        "components": [{"type": "Text", "color": "accent"}],
        "children": [{"include": "Part.json"},
                     {"name": "Plain", "components": [{"type": "Text", "color": [0.5, 0.5, 0.5, 1]}]}]}]})",
                      error);
    ASSERT_NE(scene, nullptr) << error;
    EXPECT_EQ(textAt(*scene, "Root")->color(), (Color{1.0F, 0.784F, 0.239F, 1.0F}));
    EXPECT_EQ(textAt(*scene, "Root/Part")->color(), (Color{0.0F, 0.0F, 0.0F, 0.6F}));
    // Root's Text and the part's Image both say "accent", so equal colours show that a name means
    // the same on both sides of an include and for both component types.
    EXPECT_EQ(findComponent<Image>(*findByPath(scene->roots, "Root/Part"))->color(), textAt(*scene, "Root")->color());
    EXPECT_EQ(textAt(*scene, "Root/Plain")->color(), (Color{0.5F, 0.5F, 0.5F, 1.0F})) << "numbers still work";
}

TEST_F(ScenePalette, APaletteMayBeWrittenInTheSceneItself) {
    std::string error;
    // The palette key takes two forms: a string is the name of a file, an object is the palette
    // itself. No colours.json is written here.
    auto scene = load(R"({"name": "S", "palette": {"ink": [0.1, 0.2, 0.3, 1]},
        "objects": [{"name": "Root", "components": [{"type": "Text", "color": "ink"}]}]})",
                      error);
    ASSERT_NE(scene, nullptr) << error;
    EXPECT_EQ(textAt(*scene, "Root")->color(), (Color{0.1F, 0.2F, 0.3F, 1.0F}));
}

struct BadPalette {
    const char* label;
    const char* palette;  // colours.json; null: none written
    const char* scene;
    const char* expected;  // how the line starts, {dir} standing for the folder
};

void PrintTo(const BadPalette& row, std::ostream* out) {
    *out << row.label;
}

class BadPaletteTest : public ScenePalette, public ::testing::WithParamInterface<BadPalette> {};

TEST_P(BadPaletteTest, OneLineAndNothingBuilt) {
    const BadPalette row = GetParam();
    // Without a palette text the folder has no colours.json. That is the fault MissingPaletteFile
    // is after, while the scene of NameWithoutAPalette does not ask for one.
    if (row.palette != nullptr) {
        dir.write("colours.json", row.palette);
    }
    std::string error;
    EXPECT_EQ(load(row.scene, error), nullptr);
    std::string expected = row.expected;
    // The folder is known only at run time, so it is filled in here; 5 is the length of "{dir}".
    // One row holds the mark twice, hence the loop. Each search starts from the beginning again,
    // so the loop ends only because the folder's own path does not contain the mark.
    for (auto at = expected.find("{dir}"); at != std::string::npos; at = expected.find("{dir}")) {
        expected.replace(at, 5, dir.path().string());
    }
    EXPECT_EQ(error.rfind(expected, 0), 0U) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_TRUE(rt.roots().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Engine, BadPaletteTest,
    ::testing::Values(
        BadPalette{
            "UnknownName", R"({"navy": [0, 0, 0.2, 1], "accent": [1, 0.8, 0.2, 1]})",
            R"({"name": "S", "palette": "colours.json", "objects": [{"name": "Root", "children": [
                       {"name": "Label", "components": [{"type": "Text", "color": "acent"}]}]}]})",
            R"({dir}/Scene.json: Root/Label: Text.color: unknown colour name "acent" (the palette has accent, navy))"},
        BadPalette{
            "NameWithoutAPalette", nullptr,
            R"({"name": "S", "objects": [{"name": "Root", "components": [{"type": "Image", "color": "navy"}]}]})",
            R"({dir}/Scene.json: Root: Image.color: the colour name "navy" needs a palette, and the scene has none)"},
        BadPalette{"MissingPaletteFile", nullptr, R"({"name": "S", "palette": "colours.json", "objects": []})",
                   "{dir}/Scene.json: (scene): palette: cannot read the palette file {dir}/colours.json"},
        BadPalette{"MalformedPaletteFile", R"({"navy": [0, 0, 0.2, 1],)",
                   R"({"name": "S", "palette": "colours.json", "objects": []})",
                   "{dir}/colours.json: (palette): malformed JSON: "},
        BadPalette{"PaletteEntryNotAColour", R"({"navy": "dark blue"})",
                   R"({"name": "S", "palette": "colours.json", "objects": []})",
                   R"({dir}/colours.json: (palette): navy: expected an array of 4 numbers, got "dark blue")"},
        BadPalette{
            "PaletteNotAnObject", R"([[0, 0, 0, 1]])", R"({"name": "S", "palette": "colours.json", "objects": []})",
            R"({dir}/colours.json: (palette): a palette is {"NAME": [r, g, b, a], ...} or the name of such a file)"}),
    [](const ::testing::TestParamInfo<BadPalette>& row) { return std::string(row.param.label); });

// The game's scenes name every colour: a literal copied into a screen is how
// one screen's navy drifts from another's.
TEST(GameScenes, EveryColourIsNamedInThePalette) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(QUIBBIX_SOURCE_DIR) / "assets" / "scenes";
    int named = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // The palette is the one place where colours are meant to be numbers, so it is left out.
        if (entry.path().extension() != ".json" || entry.path().filename() == "palette.json") {
            continue;
        }
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string error;
        const auto document = parseJson(text, error);
        // Must stop the test on failure, because the document is dereferenced below.
        ASSERT_TRUE(document) << entry.path() << ": " << error;
        // A std::function, since a plain lambda cannot call itself by name. The second argument
        // collects the names of the enclosing objects: an object named Label passes "/Label" down
        // through its components array, so a literal in its Text is reported as "/Label.color".
        // Objects without a name, such as components, pass the path on unchanged. A "name" that is
        // not a string would throw.
        std::function<void(const Json&, const std::string&)> walk = [&](const Json& value, const std::string& where) {
            if (value.is_object()) {
                for (const auto& [key, inner] : value.items()) {
                    // The capital C matters: it catches compound keys that end in "Color", while
                    // the plain lower-case key needs its own comparison.
                    if (key == "color" || key.ends_with("Color")) {
                        EXPECT_TRUE(inner.is_string()) << entry.path().filename() << " " << where << "." << key
                                                       << " is " << inner.dump() << ": name it in palette.json";
                        // Counts colour keys whether or not the check above passed. The total
                        // shows how much was looked at, so a walk that found nothing cannot pass
                        // unnoticed.
                        ++named;
                    }
                    walk(inner, value.contains("name") ? where + "/" + value["name"].get<std::string>() : where);
                }
            } else if (value.is_array()) {
                for (const auto& inner : value) {
                    walk(inner, where);
                }
            }
        };
        walk(*document, "");
    }
    EXPECT_GT(named, 100) << "the screens were found";
}

}  // namespace
}  // namespace quibbix
