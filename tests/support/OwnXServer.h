#pragma once

// An X server of the test's own (Xvfb), for the window as a process.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace quibbix::test {

// An X server of its own, on a display number it picks; none without Xvfb.
class OwnXServer {
public:
    OwnXServer() {
        int announce[2];
        if (::access("/usr/bin/Xvfb", X_OK) != 0 || ::pipe(announce) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(announce[0]);
            const int quiet = ::open("/dev/null", O_RDWR);
            ::dup2(quiet, 0);
            ::dup2(quiet, 1);
            ::dup2(quiet, 2);
            const std::string fd = std::to_string(announce[1]);
            ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x1000x24", "-nolisten",
                    "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(announce[1]);
        std::string number;
        char c = 0;
        while (::read(announce[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        ::close(announce[0]);
        if (!number.empty()) {
            display_ = ":" + number;
        }
    }
    ~OwnXServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;

    // Empty when it did not start.
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace quibbix::test
