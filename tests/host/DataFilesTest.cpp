// The game finds its scenes and settings wherever it is started from.
#include "host/DataFiles.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "support/GameProcess.h"
#include "support/Harness.h"

namespace quibbix {
namespace {

namespace fs = std::filesystem;

// Checks how the game picks its folders, first through DataFiles directly and then by starting the
// executable. Scenes and settings come from an installed share folder next to the binary's bin
// folder, or else from the source tree. The preference file goes under the first absolute folder
// among XDG_DATA_HOME, HOME and the account's home, and nowhere if there is none. The process
// tests repeat this with a chosen working folder, environment and user, since a relative path does
// its harm only there.
void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "{}";
}

// The lookup works from the path of the executable alone: bin/quibbix is not created here. From
// prefix/bin/quibbix the data is expected in prefix/share/quibbix.
TEST(DataFiles, AnInstalledLayoutWinsOverTheSourceTree) {
    test::TempDir prefix;
    touch(prefix.path() / "share/quibbix/app.json");
    fs::create_directories(prefix.path() / "share/quibbix/scenes");
    const DataFiles found = DataFiles::find(prefix.path() / "bin/quibbix");
    EXPECT_EQ(found.scenesFolder, prefix.path() / "share/quibbix/scenes");
    EXPECT_EQ(found.configFile, prefix.path() / "share/quibbix/app.json");
}

TEST(DataFiles, ABinaryWithNoDataNearbyFallsBackToTheTreeItWasBuiltFrom) {
    test::TempDir elsewhere;
    const DataFiles found = DataFiles::find(elsewhere.path() / "bin/quibbix");
    // Stop here if nothing was found: an empty folder joined with a file name is a relative path,
    // and the next check would then look in the test's own working folder.
    ASSERT_FALSE(found.scenesFolder.empty());
    EXPECT_TRUE(fs::exists(found.scenesFolder / "MainScene.json"));
    EXPECT_TRUE(fs::exists(found.configFile));
}

// Neither --scene nor --config is passed, so the game has to find its own files while its working
// folder is the root. The single quotes protect spaces in the paths, but a path that itself holds
// a single quote would break the command.
TEST(DataFiles, TheGameStartsFromAnyWorkingFolder) {
    test::TempDir dir;
    const std::string command = "cd / && echo 'get GameGlobal.instance' | '" + std::string(QUIBBIX_BINARY) +
                                "' --headless --control --seed 3 --prefs '" + (dir.path() / "p.json").string() +
                                "' > '" + (dir.path() / "out").string() + "' 2>/dev/null";
    // A pipeline reports the status of its last command, so this is the game's own exit status. No
    // quit is sent; the end of echo's output ends the run.
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream out(dir.path() / "out");
    std::string line;
    std::getline(out, line);
    EXPECT_NE(line.find("\"ok\":true"), std::string::npos) << line;
}

struct PreferenceFileCase {
    const char* name;
    // nullptr means the variable is unset, and "" that it is set but empty. Both must lead to the
    // next candidate.
    const char* xdgDataHome;
    const char* home;
    std::optional<std::string> account;  // the password database's home
    std::optional<std::string> expected;
    // Whether the account lookup may run. It is expected only after both variables have failed to
    // give an absolute folder.
    bool asksAccount;
};

// Only the XDG folder takes quibbix/ directly; the two homes get .local/share/ in between. With
// XDG_DATA_HOME "data" and HOME "p", both relative, the account's /home/acct is used and gives
// /home/acct/.local/share/quibbix/preferences.json.
TEST(DataFiles, ThePreferenceFileIsOnlyEverUnderAnAbsoluteFolder) {
    const std::string local = "/.local/share/quibbix/preferences.json";
    const std::vector<PreferenceFileCase> cases = {
        {"XDG_DATA_HOME", "/data", "/home/p", "/home/acct", "/data/quibbix/preferences.json", false},
        {"relative XDG_DATA_HOME", "data", "/home/p", "/home/acct", "/home/p" + local, false},
        {"dot XDG_DATA_HOME", ".", "/home/p", "/home/acct", "/home/p" + local, false},
        {"empty XDG_DATA_HOME", "", "/home/p", "/home/acct", "/home/p" + local, false},
        {"no XDG_DATA_HOME", nullptr, "/home/p", "/home/acct", "/home/p" + local, false},
        {"no HOME", nullptr, nullptr, "/home/acct", "/home/acct" + local, true},
        {"empty HOME", "", "", "/home/acct", "/home/acct" + local, true},
        {"relative HOME", "data", "p", "/home/acct", "/home/acct" + local, true},
        {"no home anywhere", "data", nullptr, std::nullopt, std::nullopt, true},
        {"a relative home in the database", nullptr, nullptr, "acct", std::nullopt, true},
        {"an empty home in the database", nullptr, "", "", std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool asked = false;
        std::string problem;
        const auto found = DataFiles::preferencesFile(
            c.xdgDataHome, c.home,
            [&] {
                // Records the call, so the test can tell a lookup that was made from one that was
                // not needed.
                asked = true;
                return c.account;
            },
            problem);
        EXPECT_EQ(asked, c.asksAccount);
        if (c.expected) {
            ASSERT_TRUE(found.has_value()) << problem;
            EXPECT_EQ(*found, fs::path(*c.expected));
        } else {
            EXPECT_FALSE(found.has_value()) << *found;
            EXPECT_NE(problem.find("no folder for the preferences"), std::string::npos) << problem;
            // The message must carry the user id, the one thing that still identifies a user
            // without a usable home.
            EXPECT_NE(problem.find(std::to_string(::getuid())), std::string::npos) << problem;
        }
    }
}

// Root only: the game runs as users whose home the test chooses.
constexpr uid_t kNobody = 65534;     // home /nonexistent on Debian
constexpr uid_t kNoAccount = 54321;  // not in the password database

struct WorkingFolderCase {
    const char* name;
    // Empty means unset in the child, so the tester's own environment cannot decide the result.
    std::optional<std::string> xdgDataHome;
    bool withHome;  // HOME set to an absolute folder of the test's
    // Empty means the user who runs the test; a value needs root.
    std::optional<uid_t> user;
    int status;
    const char* saidOnStderr;  // empty: nothing
};

// Without --prefs the game must choose the place itself. If the relative "data" were accepted, the
// file would land in work/data, and the empty working folder would show it.
TEST(DataFiles, ThePreferencesNeverLandUnderTheWorkingFolder) {
    const std::vector<WorkingFolderCase> cases = {
        {"relative XDG_DATA_HOME", "data", true, std::nullopt, 0, ""},
        {"no HOME: the account's home", std::nullopt, false, kNobody, 1, "/nonexistent/.local/share/quibbix"},
        {"no HOME and no account", "data", false, kNoAccount, 1, "no folder for the preferences"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.user && ::geteuid() != 0) {
            std::cout << "[ skipped  ] needs root: " << c.name << "\n";
            // Moves on to the next case instead of using GTEST_SKIP, which would leave the whole
            // test and lose the case that needs no root.
            continue;
        }
        // The test on c.user comes first, so the empty optional is never dereferenced.
        if (std::string why; c.user && !test::gameForAnyone(*c.user, why)) {
            std::cout << "[ skipped  ] " << c.name << ": " << why << "\n";
            continue;
        }
        test::TempDir dir;
        const fs::path work = dir.path() / "work";
        const fs::path home = dir.path() / "home";
        fs::create_directories(work);
        fs::create_directories(home);
        // Anyone may write where the old game wrote, so only the rule keeps it out.
        for (const auto& folder : {dir.path(), work, home}) {
            fs::permissions(folder, fs::perms::all);
        }
        test::GameProcess::Options options;
        options.arguments = {"--headless", "--control", "--seed", "1", "--scene", "none"};
        options.stderrFile = dir.path() / "stderr.txt";
        { std::ofstream create(options.stderrFile); }
        // The child may run as a user who does not own this file, so it exists and is open to
        // everyone before the start.
        fs::permissions(options.stderrFile, fs::perms::all);
        options.user = c.user;
        options.folder = work;
        options.environment["XDG_DATA_HOME"] = c.xdgDataHome;
        options.environment["HOME"] = c.withHome ? std::optional<std::string>(home.string()) : std::nullopt;

        const auto run = test::runToEnd(options, "pref A int 1\nstep\nquit\n");
        EXPECT_EQ(run.status, c.status);
        // Holds for failed saves too: a game with nowhere to write must not fall back to the
        // folder it was started in.
        EXPECT_TRUE(fs::is_empty(work)) << "something was written under the working folder";
        if (*c.saidOnStderr == '\0') {
            EXPECT_TRUE(run.err.empty()) << run.err.front();
        } else {
            ASSERT_EQ(run.err.size(), 1U);
            EXPECT_NE(run.err[0].find(c.saidOnStderr), std::string::npos) << run.err[0];
        }
        if (c.withHome) {
            std::ifstream saved(home / ".local/share/quibbix/preferences.json");
            std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
            // The space after the colon is part of the match, so this depends on the file being
            // written in indented form, not compact.
            EXPECT_NE(text.find("\"A\": 1"), std::string::npos) << text;
        }
    }
}

}  // namespace
}  // namespace quibbix
