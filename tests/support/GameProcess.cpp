/*
 * Runs a program as a child process with pipes on its stdin and stdout, so that a test can feed
 * it, read its lines, signal it and collect its exit status. The constructor prepares arguments
 * and environment before the fork; after it the parent works on its two pipe ends and the pid.
 * runToEnd takes one child through that whole path, and gameForAnyone uses it to try a copy of the
 * game that another user can run.
 */
#include "support/GameProcess.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "host/DataFiles.h"
#include "support/TempDir.h"

namespace quibbix::test {

namespace fs = std::filesystem;

GameProcess::GameProcess(Options options) {
    // gameForAnyone tries its copy through this same constructor with both user and executable
    // set. That run skips this block, which ends the recursion.
    if (options.user && options.executable.empty()) {
        std::string why;
        const auto copy = gameForAnyone(*options.user, why);
        if (!copy) {
            throw std::runtime_error(why);
        }
        options.executable = *copy;
    }
    // A child that dies while we write must not take the test with it.
    std::signal(SIGPIPE, SIG_IGN);
    // O_CLOEXEC closes the four original descriptors at execve, while the dup2 copies on 0 and 1
    // stay open. A child that kept toChild[1] would hold its own stdin open and see no end of
    // input after closeInput().
    int toChild[2];
    int fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const std::string errPath = options.stderrFile.empty() ? "/dev/null" : options.stderrFile.string();
    std::vector<std::string> argv{options.executable.empty() ? std::string(QUIBBIX_BINARY)
                                                             : options.executable.string()};
    argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> raw;
    for (auto& argument : argv) {
        raw.push_back(argument.data());
    }
    raw.push_back(nullptr);
    // Made before the fork: the child only calls what is safe after one.
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        // Compares the name before '=': with A in options.environment, an inherited A=1 is dropped
        // here, and the loop below adds A back if it has a value.
        if (!options.environment.contains(text.substr(0, text.find('=')))) {
            variables.push_back(text);
        }
    }
    for (const auto& [name, value] : options.environment) {
        if (value) {
            variables.push_back(name + "=" + *value);
        }
    }
    std::vector<char*> envp;
    for (auto& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    const std::string folder = options.folder.string();

    pid_ = ::fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        // Opened before the change of folder and user, so a relative path counts from the test's
        // folder and the file is made with the test's rights.
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0 || ::dup2(toChild[0], 0) < 0 || ::dup2(fromChild[1], 1) < 0 || ::dup2(err, 2) < 0) {
            ::_exit(127);
        }
        if (!folder.empty() && ::chdir(folder.c_str()) != 0) {
            ::_exit(127);
        }
        // Groups go first: after setuid to an ordinary user the child may no longer change them.
        // The uid serves as group id too.
        if (options.user &&
            (::setgroups(0, nullptr) != 0 || ::setgid(*options.user) != 0 || ::setuid(*options.user) != 0)) {
            ::_exit(126);
        }
        if (options.fileSizeLimit) {
            const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
            if (std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR || ::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                ::_exit(127);
            }
        }
        ::execve(raw[0], raw.data(), envp.data());
        ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    input_ = toChild[1];
    output_ = fromChild[0];
}

GameProcess::~GameProcess() {
    if (!status_) {
        kill();
        wait();
    }
    closeInput();
    if (output_ >= 0) {
        ::close(output_);
    }
}

bool GameProcess::send(const std::string& text) {
    std::size_t done = 0;
    while (input_ >= 0 && done < text.size()) {
        const ssize_t put = ::write(input_, text.data() + done, text.size() - done);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return input_ >= 0;
}

void GameProcess::closeInput() {
    if (input_ >= 0) {
        ::close(input_);
        input_ = -1;
    }
}

// A read may bring several lines or a piece of one, and the rest waits in buffered_. After "ok", a
// line feed and "ev" it returns "ok" and keeps "ev" for the next call.
std::optional<std::string> GameProcess::readLine() {
    for (;;) {
        if (const auto end = buffered_.find('\n'); end != std::string::npos) {
            std::string line = buffered_.substr(0, end);
            buffered_.erase(0, end + 1);
            return line;
        }
        char chunk[4096];
        const ssize_t got = ::read(output_, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return std::nullopt;
        }
        buffered_.append(chunk, static_cast<std::size_t>(got));
    }
}

void GameProcess::kill() {
    // Once the child is reaped its pid may belong to another process, so no signal goes out after
    // status_ is set.
    if (!status_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
    }
}

int GameProcess::wait() {
    if (!status_) {
        int raw = 0;
        while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
        }
        // Exit status 3 gives 3, death by SIGKILL gives -9. The value is kept because a child can
        // be reaped just once.
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? -WTERMSIG(raw) : -1;
    }
    return *status_;
}

RunOutcome runToEnd(GameProcess::Options options, const std::string& input) {
    const std::filesystem::path errFile = options.stderrFile;
    RunOutcome outcome;
    {
        GameProcess game(options);
        // Small inputs fit the pipe, so writing all first cannot block.
        game.send(input);
        // Ends the child's stdin before the reading starts. A child that reads to end of input
        // would otherwise not finish, and readLine() would wait with it.
        game.closeInput();
        while (auto line = game.readLine()) {
            outcome.out.push_back(*line);
        }
        outcome.status = game.wait();
    }
    if (!errFile.empty()) {
        std::ifstream in(errFile, std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            outcome.err.push_back(line);
        }
    }
    return outcome;
}

namespace {

struct CopyForAnyone {
    TempDir dir;
    fs::path executable;
    std::string problem;

    CopyForAnyone() {
        // The error is kept as text: an exception out of the constructor would leave the static in
        // gameForAnyone unmade and repeat the work at the next call.
        try {
            const fs::path share = dir.path() / "share" / "quibbix";
            fs::create_directories(dir.path() / "bin");
            fs::create_directories(share);
            executable = dir.path() / "bin" / "quibbix";
            // A link shares the build's mode, which a umask may have closed to others.
            std::error_code linkError;
            fs::create_hard_link(QUIBBIX_BINARY, executable, linkError);
            // Opening the mode through the link would change the build's own file, so a separate
            // copy is made. A link that fails, as between two file systems, ends here too.
            if (linkError || (fs::status(executable).permissions() & fs::perms::others_exec) == fs::perms::none) {
                fs::remove(executable);
                fs::copy_file(QUIBBIX_BINARY, executable);
                fs::permissions(executable, fs::perms(0755));
            }
            const DataFiles data = DataFiles::find(QUIBBIX_BINARY);
            fs::copy(data.scenesFolder, share / "scenes", fs::copy_options::recursive);
            fs::copy_file(data.configFile, share / "app.json");
            // Whatever the umask: folders open to all, data readable by all.
            fs::permissions(dir.path(), fs::perms(0755));
            for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
                // The executable may be a link to the build's file, and 0644 would take away its
                // execute right.
                if (entry.path() != executable) {
                    fs::permissions(entry.path(), fs::perms(entry.is_directory() ? 0755 : 0644));
                }
            }
        } catch (const fs::filesystem_error& e) {
            problem = std::string("cannot copy the game for another user: ") + e.what();
            executable.clear();
        }
    }
};

}  // namespace

std::optional<fs::path> gameForAnyone(uid_t user, std::string& why) {
    static const CopyForAnyone copy;
    if (copy.executable.empty()) {
        why = copy.problem;
        return std::nullopt;
    }
    GameProcess::Options options;
    options.arguments = {"--version"};
    options.user = user;
    options.executable = copy.executable;
    // Tried at each call, since the answer depends on the user. A failed switch to that user shows
    // as 126, a failed execve as 127.
    if (const int status = runToEnd(options, "").status; status != 0) {
        why = "user " + std::to_string(user) + " cannot run the game's copy in " + copy.dir.path().string() +
              " (exit " + std::to_string(status) +
              "): the temporary folder (TMPDIR) must be one every user may enter and run programs from";
        return std::nullopt;
    }
    return copy.executable;
}

}  // namespace quibbix::test
