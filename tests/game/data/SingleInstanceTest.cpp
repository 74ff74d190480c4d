// The single-instance rule across scene loads: which copy is kept, and what
// goes with a duplicate.
#include "game/data/SingleInstance.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <tuple>
#include <vector>

#include "game/data/GameGlobal.h"
#include "game/data/GameLifeCycle.h"
#include "game/data/MainApp.h"
#include "support/Harness.h"

namespace quibbix {
namespace {

using test::Harness;
using test::TempDir;

// Numbered in construction order (scene file order) and logging its hooks, so a
// test can tell copies with the same path apart and see which ones ever ran.
class Tally : public Component {
public:
    static inline std::int32_t constructed = 0;
    static inline std::vector<std::string> hooks;

    std::int32_t serial = ++constructed;

    void awake() override { note("awake"); }
    void start() override { note("start"); }
    void update() override { note("update"); }

    static TypeInfo describe() { return Describe<Tally>("Tally").field("serial", &Tally::serial); }

private:
    void note(const char* hook) { hooks.push_back(std::to_string(serial) + ":" + hook); }
};

// Kept for one scene only: the next scene's copy takes over.
class SceneKeeper : public Component {
public:
    static inline Ref<SceneKeeper> instance;
    void awake() override { applySingleInstanceRule(*this, instance, Survival::EndsWithScene); }
    static TypeInfo describe() { return Describe<SceneKeeper>("SceneKeeper").staticField("instance", &instance); }
};

// A duplicate removes only itself and leaves its object standing.
class Solo : public Component {
public:
    static inline Ref<Solo> instance;
    void awake() override {
        applySingleInstanceRule(*this, instance, Survival::EndsWithScene, DuplicateRemoval::ComponentOnly);
    }
    static TypeInfo describe() { return Describe<Solo>("Solo").staticField("instance", &instance); }
};

Harness::Options optionsFor(const TempDir& scenes) {
    Harness::Options options;
    options.scenesFolder = scenes.path();
    options.extraTypes = [](TypeRegistry& types) {
        types.add(typeInfoOf<Tally>());
        types.add(typeInfoOf<SceneKeeper>());
        types.add(typeInfoOf<Solo>());
    };
    return options;
}

// Keep holds the first copy (beside Tally 1); the duplicate sits on Copy, below
// Holder, between Tally 2 and Tally 3.
std::string dupesScene(const std::string& type) {
    return R"({"name": "Dupes", "objects": [
      {"name": "Keep", "components": [{"type": ")" +
           type + R"("}, {"type": "Tally"}]},
      {"name": "Holder", "children": [
        {"name": "Copy", "components": [{"type": "Tally"}, {"type": ")" +
           type + R"("}, {"type": "Tally"}]}]}
    ]})";
}

using Tallies = std::vector<std::pair<std::string, std::int32_t>>;

// Path and serial of every live Tally, and every live object's path, from the state dump.
Tallies liveTallies(Harness& game, std::vector<std::string>* paths = nullptr) {
    Tallies found;
    const Json state = game.ok("state")["state"];
    for (const auto& object : state["objects"]) {
        if (paths != nullptr) {
            paths->push_back(object["path"].get<std::string>());
        }
        for (const auto& component : object["components"]) {
            if (component["type"] == "Tally") {
                found.emplace_back(object["path"].get<std::string>(), component["serial"].get<std::int32_t>());
            }
        }
    }
    return found;
}

bool ran(std::int32_t serial, const std::string& hook) {
    const std::string entry = std::to_string(serial) + ":" + hook;
    for (const auto& hooked : Tally::hooks) {
        if (hooked == entry) {
            return true;
        }
    }
    return false;
}

enum class Reload { LoadCommand, ReloadScene };

struct Kind {
    const char* type;
    // Serial of the Tally beside the kept instance after one reload: 1 when the
    // first copy survives, 4 (the new scene's Keep) when it ends with its scene.
    std::int32_t keptAfterReload;
};

// Without it GoogleTest prints the struct's bytes, padding included.
void PrintTo(const Kind& kind, std::ostream* out) {
    *out << kind.type;
}

void PrintTo(Reload reload, std::ostream* out) {
    *out << (reload == Reload::LoadCommand ? "load" : "reload");
}

class SingleInstance : public ::testing::TestWithParam<std::tuple<Kind, Reload>> {
protected:
    void SetUp() override {
        Tally::constructed = 0;
        Tally::hooks.clear();
    }
};

TEST_P(SingleInstance, TheFirstCopyIsKeptAndADuplicateTakesItsWholeObject) {
    const auto [kind, reload] = GetParam();
    const std::string type = kind.type;
    TempDir scenes;
    scenes.write("Dupes.json", dupesScene(type));
    Harness game(optionsFor(scenes));
    ASSERT_TRUE(game.start("Dupes"));
    game.ok("step");

    EXPECT_EQ(game.get(type + ".instance.Tally.serial"), 1);
    std::vector<std::string> paths;
    EXPECT_EQ(liveTallies(game, &paths), (Tallies{{"Keep", 1}}));
    EXPECT_EQ(paths, (std::vector<std::string>{"Keep", "Holder"}));
    // Created before the duplicate's removal, then never called again; after it: never created.
    EXPECT_TRUE(ran(2, "awake"));
    EXPECT_FALSE(ran(2, "start"));
    EXPECT_FALSE(ran(3, "awake"));

    if (reload == Reload::LoadCommand) {
        game.ok("load Dupes");
    } else {
        game.runtime().reloadScene();
        game.ok("step");
    }
    game.ok("step");

    // The new scene brings Keep (Tally 4) and Copy (5, 6).
    EXPECT_EQ(game.get(type + ".instance.Tally.serial"), kind.keptAfterReload);
    paths.clear();
    EXPECT_EQ(liveTallies(game, &paths), (Tallies{{"Keep", kind.keptAfterReload}}));
    EXPECT_EQ(paths, (std::vector<std::string>{"Keep", "Holder"})) << "exactly one copy is left";
    EXPECT_FALSE(ran(6, "awake"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, SingleInstance,
                         ::testing::Combine(::testing::Values(Kind{"GameGlobal", 1}, Kind{"GameLifeCycle", 1},
                                                              Kind{"MainApp", 1}, Kind{"SceneKeeper", 4}),
                                            ::testing::Values(Reload::LoadCommand, Reload::ReloadScene)),
                         [](const auto& param) {
                             return std::string(std::get<0>(param.param).type) +
                                    (std::get<1>(param.param) == Reload::LoadCommand ? "_Load" : "_ReloadScene");
                         });

TEST(SingleInstanceComponentOnly, ADuplicateRemovesOnlyItselfAndItsObjectCarriesOn) {
    Tally::constructed = 0;
    Tally::hooks.clear();
    TempDir scenes;
    scenes.write("Dupes.json", dupesScene("Solo"));
    Harness game(optionsFor(scenes));
    ASSERT_TRUE(game.start("Dupes"));
    game.ok("step");

    EXPECT_EQ(game.get("Solo.instance.Tally.serial"), 1);
    EXPECT_EQ(liveTallies(game), (Tallies{{"Keep", 1}, {"Holder/Copy", 2}, {"Holder/Copy", 3}}));
    EXPECT_EQ(game.get("Solo[1].path"), nullptr) << "the duplicate removed itself";
    EXPECT_TRUE(ran(3, "awake"));
    EXPECT_TRUE(ran(3, "update"));
}

}  // namespace
}  // namespace quibbix
