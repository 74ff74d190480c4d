#pragma once

// The real executable as a child process, for what only a process shows:
// exit status, stderr lines, a SIGKILL, another user's permissions.
//
//   GameProcess game({"--headless", "--control", "--prefs", file});
//   game.send("pref A int 1\nstep\n");
//   std::optional<std::string> reply = game.readLine();
//   game.kill();                // SIGKILL at once
//   int status = game.wait();   // exit status, or -signal

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quibbix::test {

class GameProcess {
public:
    struct Options {
        std::vector<std::string> arguments;
        // Where stderr goes; empty: /dev/null.
        std::filesystem::path stderrFile;
        // Runs the child as this user and group (the parent must be root);
        // without an executable, the game's copy from gameForAnyone().
        std::optional<uid_t> user;
        // Variables the child gets instead of the test's: a value, or none to unset.
        std::map<std::string, std::optional<std::string>> environment;
        // The child's working folder; empty: the test's.
        std::filesystem::path folder;
        // The program to run; empty: the game built with the tests.
        std::filesystem::path executable;
        // The largest file the child may write, in bytes: a write past it
        // fails as on a full disk (EFBIG, with SIGXFSZ ignored).
        std::optional<std::uint64_t> fileSizeLimit;
    };

    explicit GameProcess(Options options);
    ~GameProcess();
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    // False once the child no longer reads its input.
    bool send(const std::string& text);
    void closeInput();
    // One line of stdout without its line feed; nothing at end of output.
    std::optional<std::string> readLine();
    void kill();
    pid_t pid() const { return pid_; }
    // The exit status, or minus the signal that ended it.
    int wait();

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string buffered_;
    std::optional<int> status_;
};

// Runs the executable to the end with `input` on stdin.
struct RunOutcome {
    int status = -1;
    std::vector<std::string> out;
    std::vector<std::string> err;
};
RunOutcome runToEnd(GameProcess::Options options, const std::string& input);

// The game where any user may run it. The build tree may lie where only its
// owner may enter (root's home is 0700), so a test that runs the game as
// another user runs a copy in the temporary folder, laid out as an install
// (bin/quibbix, share/quibbix/) so that it finds its data there too. Made
// once a test process; nothing when `user` cannot run it, and `why` says why.
std::optional<std::filesystem::path> gameForAnyone(uid_t user, std::string& why);

}  // namespace quibbix::test
