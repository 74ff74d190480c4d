/*
 * Checks which addresses the opener hands to an external program, and how that program is started,
 * watched and collected. A shell script in a temporary folder plays the program: it writes its
 * process id, arguments, standard input and one descriptor's state to a record, which the tests
 * wait for and read back. Process states come from /proc, so a child that ended but was not
 * collected can be told from one that is gone. The tests change the process's own working folder,
 * PATH and standard output and must put them back. Log lines are captured to check that a refusal
 * or failed start is reported once.
 */
#include "desktop/DesktopAddressOpener.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Log.h"

namespace quibbix {
namespace {

namespace fs = std::filesystem;

// A log whose lines go into a vector. The sink holds a pointer to this object, so a copy would go
// on writing to the original; copying is therefore deleted.
struct CapturedLog {
    CapturedLog() {
        log.setEchoToStderr(false);
        log.setSink([this](Log::Level, std::string_view text) { lines.emplace_back(text); });
    }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    Log log;
    std::vector<std::string> lines;
};

// Reads in binary, so the NUL bytes in a record survive. A file that cannot be opened gives an
// empty string.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Waits for something another process does; false if it never happens
// within a generous bound.
bool eventually(const std::function<bool()>& done) {
    // 10000 rounds of at least 1 ms make a bound of 10 seconds or more. The condition is tried
    // once more after the last sleep.
    for (int i = 0; i < 10000; ++i) {
        if (done()) {
            return true;
        }
        ::usleep(1000);
    }
    return done();
}

// The state letter of a process in /proc ('Z' for one that ended and was not
// collected), or 0 when there is no such process.
char processState(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The program name stands in parentheses and may itself contain spaces or parentheses, so the
    // search is for the last one. In "123 (sh) S 1" it is at index 7, and the state is two further
    // on, at 9. A missing file reads as empty text and gives 0.
    const auto close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '\0' : stat[close + 2];
}

// A stand-in for the system opener: a script that records how it was
// started, then does what the test asks.
class FakeOpener {
public:
    // The text in `then` is run by the script after the record is in place, so a test can read the
    // record while the script is still busy.
    explicit FakeOpener(const std::string& then = "") {
        // mkdtemp writes the chosen name over the six X characters, so it needs a string it can
        // modify.
        std::string pattern = (fs::temp_directory_path() / "quibbix-open-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        dir_ = pattern;
        script_ = dir_ / "opener";
        // The script builds record.tmp and renames it only when complete, so a reader that sees
        // "record" never sees half of it. It prints to standard output before the rename, so that
        // text is already written once the record exists.
        std::ofstream out(script_);
        // Each argument ends with a NUL, so spaces and newlines in them show.
        out << "#!/bin/sh\n"
            << "cd '" << dir_.string() << "'\n"
            << "{ echo \"pid $$\"; echo \"count $#\"; read line && echo \"stdin $line\" || echo 'stdin none';\n"
            << "  [ -e /proc/$$/fd/57 ] && echo 'fd57 open' || echo 'fd57 closed';\n"
            << "  for a in \"$@\"; do printf 'arg %s\\0' \"$a\"; done; } > record.tmp\n"
            << "echo 'leaked to stdout'\n"
            << "mv record.tmp record\n"
            << then << "\n";
        // The file must be flushed and closed before it is started: Linux refuses to execute a
        // file that is still open for writing.
        out.close();
        fs::permissions(script_, fs::perms::owner_all);
        // Should a shell ever read an address, its "rm" is this harmless one.
        std::ofstream rm(dir_ / "rm");
        // Running it leaves a file whose name starts with "canary", which is what the shell test
        // searches the folder for.
        rm << "#!/bin/sh\ntouch '" << (dir_ / "canary-rm").string() << "'\n";
        rm.close();
        fs::permissions(dir_ / "rm", fs::perms::owner_all);
    }
    ~FakeOpener() {
        // The error_code form does not throw on a file system error, which matters in a
        // destructor.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    FakeOpener(const FakeOpener&) = delete;
    FakeOpener& operator=(const FakeOpener&) = delete;

    std::string program() const { return script_.string(); }
    const fs::path& dir() const { return dir_; }
    bool ran() const { return fs::exists(dir_ / "record"); }
    // What the script recorded, once it has run.
    std::string record() const {
        // An expectation rather than an assertion, so on a time-out the method still returns, with
        // an empty string.
        EXPECT_TRUE(eventually([this] { return ran(); })) << "the opener never ran";
        return readAll(dir_ / "record");
    }
    pid_t pid() const {
        // The record starts with "pid" and a number. From an empty record nothing is read and the
        // result is 0.
        std::istringstream in(record());
        std::string word;
        pid_t pid = 0;
        in >> word >> pid;
        return pid;
    }

private:
    fs::path dir_;
    fs::path script_;
};

TEST(DesktopAddressOpenerTest, OnlyWebMailAndStoreAddressesAreHandedOver) {
    struct Case {
        std::string address;
        bool accepted;
    };
    // A scheme is accepted in either case but needs something after it, and spaces and shell
    // characters are allowed. Control characters are refused anywhere. The row with a NUL passes
    // its length, 19, because the string would otherwise end at the NUL: 15 characters of address,
    // the NUL and "nul". The last row, 9015 characters, is refused for its length.
    const std::vector<Case> cases{
        {"https://x.test/privacy", true},
        {"http://x.test", true},
        {"HTTPS://X.TEST/Terms", true},
        {"http://localhost:8080/p?q=1&r=2#top", true},
        {"mailto:someone@x.test?subject=Hello there", true},
        {"MailTo:a@x.test", true},
        {"market://details?id=com.x.game", true},
        {"https://x.test/a b;$(rm -rf /)", true},
        {"", false},
        {"ftp://x.test/file", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"x.test/no-scheme", false},
        {"-https://x.test", false},
        {"--help", false},
        {" https://x.test", false},
        {"https:", false},
        {"https:/x.test", false},
        {"https://", false},
        {"https:///etc/passwd", false},
        {"mailto:", false},
        {"market:", false},
        {"https://x.test/\nsecond line", false},
        {"https://x.test/\ttab", false},
        {"https://x.test/\x7f", false},
        {std::string("https://x.test/\0nul", 19), false},
        {"\x1b[2Jhttps://x.test", false},
        {"https://x.test/" + std::string(9000, 'a'), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DesktopAddressOpener::acceptable(c.address), c.accepted) << c.address;
        // Accepted addresses are only judged here; the refused ones are also passed to open(), to
        // show that nothing is started for them.
        if (!c.accepted) {
            FakeOpener fake;
            CapturedLog captured;
            {
                DesktopAddressOpener opener(captured.log, fake.program());
                EXPECT_FALSE(opener.open(c.address)) << c.address;
            }
            EXPECT_FALSE(fake.ran()) << c.address;
            ASSERT_EQ(captured.lines.size(), 1U) << c.address;
            // The single line must not carry a newline or escape character over from the address,
            // which could forge a second line or control a terminal.
            EXPECT_EQ(captured.lines[0].find('\n'), std::string::npos);
            EXPECT_EQ(captured.lines[0].find('\x1b'), std::string::npos);
        }
    }
}

TEST(DesktopAddressOpenerTest, TheAddressIsOneArgumentAndNoShellReadsIt) {
    // Most of these would leave a canary file if a shell read them; the last would be expanded to
    // the file names in the folder.
    const std::vector<std::string> addresses{
        "https://x.test/a b;$(rm -rf /)",
        "https://x.test/?q=`touch canary-backtick`&r=$(touch canary-dollar)",
        "mailto:a@x.test?subject=x'; touch canary-quote; echo '",
        "https://x.test/a|touch canary-pipe&&touch canary-and>canary-redirect",
        "https://x.test/*",
    };
    // PATH is copied into a string before setenv changes it, since the pointer from getenv may not
    // stay valid afterwards.
    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin";
    const fs::path here = fs::current_path();
    for (const std::string& address : addresses) {
        FakeOpener fake;
        CapturedLog captured;
        DesktopAddressOpener opener(captured.log, fake.program());
        // Were a shell started, it would run here, with the stand-in "rm" first.
        ::setenv("PATH", (fake.dir().string() + ":" + path).c_str(), 1);
        // The canary names are relative, so the working folder must be the one that is searched
        // below.
        fs::current_path(fake.dir());
        const bool opened = opener.open(address);
        const std::string record = fake.record();
        // Whatever was started has ended, and anything it ran with it.
        int status = 0;
        ::waitpid(-1, &status, 0);
        // Folder and PATH are restored before the first assertion, which would otherwise leave the
        // test early with both still changed.
        fs::current_path(here);
        ::setenv("PATH", path.c_str(), 1);
        ASSERT_TRUE(opened) << address;
        EXPECT_NE(record.find("count 1\n"), std::string::npos) << record;
        // The closing NUL is part of the match, so an argument that was cut short or had more text
        // after it would not pass. It is built with a count because the literal "\0" would add
        // nothing.
        EXPECT_NE(record.find("arg " + address + std::string(1, '\0')), std::string::npos) << record;
        for (const auto& entry : fs::directory_iterator(fake.dir())) {
            // Searching backwards from position 0 can only match at the start, so this tests for
            // the prefix.
            EXPECT_EQ(entry.path().filename().string().rfind("canary", 0), std::string::npos)
                << "a shell ran: " << entry.path();
        }
        EXPECT_TRUE(captured.lines.empty());
    }
}

TEST(DesktopAddressOpenerTest, TheOpenerGetsNothingOfOursAndNeverHoldsTheGameUp) {
    // Our standard output goes to a file for this test; a descriptor is left
    // open without close-on-exec.
    FakeOpener fake("exec sleep 30");
    const fs::path ourOutput = fake.dir() / "our-stdout";
    // Text still in the buffer must go to the old output before the descriptor is redirected.
    std::fflush(stdout);
    const int savedStdout = ::dup(STDOUT_FILENO);
    // Copies made by dup2 do not have close-on-exec set, so descriptor 57 would reach the started
    // program unless the opener closes it.
    const int file = ::open(ourOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    ::dup2(file, STDOUT_FILENO);
    ::dup2(file, 57);
    ::close(file);

    CapturedLog captured;
    auto opener = std::make_unique<DesktopAddressOpener>(captured.log, fake.program());
    EXPECT_TRUE(opener->open("https://x.test/"));
    const std::string record = fake.record();
    // "exec sleep" replaces the shell without changing the process id, so the recorded id remains
    // that of the running child.
    const pid_t child = fake.pid();

    std::fflush(stdout);
    ::dup2(savedStdout, STDOUT_FILENO);
    ::close(savedStdout);
    ::close(57);

    EXPECT_NE(record.find("stdin none"), std::string::npos) << record;
    EXPECT_NE(record.find("fd57 closed"), std::string::npos) << record;
    // The script printed; none of it reached our output.
    EXPECT_TRUE(eventually([&] { return processState(child) == 'S'; }));
    EXPECT_EQ(readAll(ourOutput).find("leaked"), std::string::npos);

    // It still runs: open came back without waiting for it. Once it ends it is
    // collected, here when the opener goes, leaving no zombie behind.
    ASSERT_GT(child, 0);
    EXPECT_NE(processState(child), '\0');
    EXPECT_NE(processState(child), 'Z');
    ::kill(child, SIGTERM);
    // The ended child stays a zombie while the opener is left alone, so the next lines show that
    // destroying the opener is what collects it.
    EXPECT_TRUE(eventually([&] { return processState(child) == 'Z'; }));
    opener.reset();
    EXPECT_EQ(processState(child), '\0') << "left as a zombie";
}

TEST(DesktopAddressOpenerTest, FinishedOpenersAreCollectedAtTheNextOpen) {
    CapturedLog captured;
    FakeOpener first;
    DesktopAddressOpener opener(captured.log, first.program());
    ASSERT_TRUE(opener.open("https://x.test/1"));
    const pid_t child = first.pid();
    // The first child must have ended before the second open, or there would be nothing for that
    // call to collect.
    ASSERT_TRUE(eventually([&] { return processState(child) == 'Z'; }));
    ASSERT_TRUE(opener.open("https://x.test/2"));
    EXPECT_EQ(processState(child), '\0');
    // The second one runs to its end before its script goes away.
    const pid_t second = [&] {
        pid_t pid = 0;
        // The first run's record stays until the second run renames its own over it, so the old id
        // is read until a different one appears.
        eventually([&] { return (pid = first.pid()) != child; });
        return pid;
    }();
    EXPECT_TRUE(eventually([&] { return processState(second) == 'Z'; }));
}

TEST(DesktopAddressOpenerTest, AMissingOpenerIsOneErrorLine) {
    CapturedLog captured;
    DesktopAddressOpener opener(captured.log, "quibbix-no-such-opener");
    // A program that cannot be started is reported by open() itself, not only later by the child's
    // exit.
    EXPECT_FALSE(opener.open("https://x.test/"));
    ASSERT_EQ(captured.lines.size(), 1U);
    EXPECT_NE(captured.lines[0].find("quibbix-no-such-opener"), std::string::npos) << captured.lines[0];
}

}  // namespace
}  // namespace quibbix
