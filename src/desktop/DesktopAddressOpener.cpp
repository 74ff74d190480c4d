/*
 * Launches the configured program on an address and reaps it later without blocking. open() checks
 * the address, spawns the child and puts its pid in running_; reap() is where pids leave that
 * list, and it runs from open(), collectFinished() and the destructor. Failed launches and bad
 * exits both add to failures_, while a refused address is logged but not counted.
 */
#include "desktop/DesktopAddressOpener.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <utility>

#include "game/WebAddress.h"

extern char** environ;

namespace quibbix {

namespace {

// Takes an unsigned char because UTF-8 bytes from 0x80 up are negative where char is signed, and
// would then pass the test for under 0x20.
bool isControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

// For the log: no control characters, and not endless.
std::string printable(std::string_view address) {
    std::string out(address.substr(0, 200));
    std::replace_if(
        out.begin(), out.end(), [](unsigned char c) { return isControl(c); }, '?');
    // Replacing keeps the length, so the sizes still tell whether the text was cut: 250 bytes give
    // 200 and the dots, exactly 200 give no dots.
    return address.size() > out.size() ? out + "..." : out;
}

}  // namespace

DesktopAddressOpener::DesktopAddressOpener(Log& log, std::string program) : log_(log), program_(std::move(program)) {}

DesktopAddressOpener::~DesktopAddressOpener() {
    reap();
}

bool DesktopAddressOpener::acceptable(std::string_view address) {
    return isOpenableAddress(address);
}

bool DesktopAddressOpener::open(const std::string& address) {
    reap();
    if (!acceptable(address)) {
        log_.error("Address not opened (only http, https, mailto and market addresses are): " + printable(address));
        return false;
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // Nothing of ours for the opener: no input, no output onto the protocol,
    // no inherited descriptors; its errors still reach the terminal.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // Signals as a freshly started program has them.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    // An exec keeps the blocked mask and ignored signals, so both are reset. The two flags set
    // below are what make the spawn use these sets.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // argv wants writable char pointers, so copies are made that live past the spawn call.
    std::string program = program_;
    std::string argument = address;
    std::array<char*, 3> argv{program.data(), argument.data(), nullptr};
    pid_t child = 0;
    // The error comes back as the result, not in errno, and the pid counts only when it is 0.
    const int error = posix_spawnp(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        log_.error("Address not opened: cannot start " + program_ + " (" + std::strerror(error) + ")");
        ++failures_;
        return false;
    }
    running_.push_back(child);
    return true;
}

std::size_t DesktopAddressOpener::collectFinished() {
    reap();
    return std::exchange(failures_, 0);
}

void DesktopAddressOpener::reap() {
    std::erase_if(running_, [this](pid_t child) {
        int status = 0;
        const pid_t result = waitpid(child, &status, WNOHANG);
        // With WNOHANG the result is 0 while the child still runs, so it stays in the list.
        if (result == child) {
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                log_.error("Address not opened: " + program_ + " failed (" +
                           (WIFEXITED(status) ? "status " + std::to_string(WEXITSTATUS(status))
                                              : std::string("signal ") + std::to_string(WTERMSIG(status))) +
                           ")");
                ++failures_;
            }
            return true;
        }
        // Not ours to wait for any more.
        return result < 0 && errno == ECHILD;
    });
}

}  // namespace quibbix
