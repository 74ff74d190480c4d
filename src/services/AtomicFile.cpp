#include "services/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "engine/JsonInput.h"

namespace quibbix::atomic_file {

namespace fs = std::filesystem;

namespace {

std::string quoted(const fs::path& path) {
    return quotedName(path.string(), 4096);
}

constexpr std::string_view kTemporaryInfix = ".tmp-";
// mkostemp's XXXXXX.
constexpr std::size_t kTemporaryTail = 6;

// Writes every byte, then fsyncs once; on failure the caller throws the
// descriptor and the temporary file away (a second fsync could falsely succeed).
std::optional<std::string> writeAndSync(int fd, const std::string& content) {
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t put = ::write(fd, content.data() + done, content.size() - done);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return "writing: " + errorText(errno);
        }
        done += static_cast<std::size_t>(put);
    }
    if (::fsync(fd) != 0) {
        return "syncing: " + errorText(errno);
    }
    return std::nullopt;
}

std::optional<std::string> syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return "opening folder " + quoted(folder) + ": " + errorText(errno);
    }
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    // Some file systems cannot sync a folder at all; treating that as a failure
    // would rewrite the file every frame for nothing.
    if (result != 0 && error != EINVAL && error != ENOTSUP) {
        return "syncing folder " + quoted(folder) + ": " + errorText(error);
    }
    return std::nullopt;
}

}  // namespace

std::string errorText(int error) {
    return std::system_category().message(error);
}

ReadResult readWhole(const fs::path& file, std::size_t largest) {
    ReadResult result;
    // O_NONBLOCK so a FIFO in place of the file cannot hang start-up.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        // ENOTDIR: some folder on the way is a file, so this file cannot exist either.
        if (error == ENOENT || error == ENOTDIR) {
            result.missing = true;
        } else {
            result.unreadable = true;
            result.problem = "cannot open it: " + errorText(error);
        }
        return result;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        result.unreadable = true;
        result.problem = "cannot stat it: " + errorText(errno);
    } else if (S_ISDIR(info.st_mode)) {
        result.problem = "a folder, not a file";
    } else if (!S_ISREG(info.st_mode)) {
        // A device or a pipe is nobody's preferences, and not ours to rename.
        result.unreadable = true;
        result.problem = "not a regular file";
    } else if (static_cast<std::uintmax_t>(info.st_size) > largest) {
        result.problem = std::to_string(info.st_size) + " bytes, more than the " + std::to_string(largest) +
                         " it may hold";
    } else {
        char buffer[8192];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got > 0) {
                result.text.append(buffer, static_cast<std::size_t>(got));
                // It grew while being read.
                if (result.text.size() > largest) {
                    result.text.clear();
                    result.problem = "more than the " + std::to_string(largest) + " bytes it may hold";
                    break;
                }
            } else if (got == 0) {
                break;
            } else if (errno != EINTR) {
                result.unreadable = true;
                result.problem = "cannot read it: " + errorText(errno);
                break;
            }
        }
    }
    ::close(fd);
    return result;
}

// Called under the lock: no other game renames here, so checking for a free
// name and then renaming is good enough.
std::optional<fs::path> freeAsideName(const fs::path& file, std::string& problem) {
    for (int n = 1;; ++n) {
        fs::path candidate = file;
        candidate += ".corrupt-" + std::to_string(n);
        std::error_code error;
        const auto status = fs::symlink_status(candidate, error);
        if (status.type() == fs::file_type::not_found) {
            return candidate;
        }
        if (error) {
            problem = "cannot check " + quoted(candidate) + ": " + error.message();
            return std::nullopt;
        }
    }
}

std::optional<std::string> replaceFile(const fs::path& target, const std::string& content) {
    const fs::path folder = target.parent_path();
    // The temporary file sits beside the real one so the rename stays on one file system.
    std::string temporary = target.string() + std::string(kTemporaryInfix) + std::string(kTemporaryTail, 'X');
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return "creating a temporary file beside it: " + errorText(errno);
    }
    auto discard = [&temporary](std::string reason) {
        ::unlink(temporary.c_str());
        return reason;
    };
    if (auto failure = writeAndSync(fd, content)) {
        ::close(fd);
        return discard(*failure);
    }
    // close() is not retried either: after a failure the descriptor state is unspecified.
    if (::close(fd) != 0) {
        return discard("closing: " + errorText(errno));
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        return discard("replacing the file: " + errorText(errno));
    }
    // Makes the rename itself durable.
    return syncFolder(folder.empty() ? fs::path(".") : folder);
}

bool isTemporaryOf(const std::string& name, const std::string& base) {
    return name.size() == base.size() + kTemporaryInfix.size() + kTemporaryTail && name.starts_with(base) &&
           std::string_view(name).substr(base.size(), kTemporaryInfix.size()) == kTemporaryInfix;
}

int removeTemporaries(const fs::path& target) {
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const std::string base = target.filename().string();
    DIR* entries = ::opendir(folder.c_str());
    if (entries == nullptr) {
        return 0;
    }
    int removed = 0;
    while (const dirent* entry = ::readdir(entries)) {
        if (!isTemporaryOf(entry->d_name, base)) {
            continue;
        }
        // lstat: a link planted under the name is not ours to follow or remove.
        const fs::path file = folder / entry->d_name;
        struct stat info {};
        if (::lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::unlink(file.c_str()) == 0) {
            ++removed;
        }
    }
    ::closedir(entries);
    return removed;
}

fs::path lockFileOf(const fs::path& target) {
    fs::path lock = target;
    lock += ".lock";
    return lock;
}

LockAttempt lockBeside(const fs::path& target, std::chrono::milliseconds wait) {
    const fs::path lockFile = lockFileOf(target);
    LockAttempt result;
    // No write access is needed for flock(), so a lock file that exists can be
    // taken in a read-only folder too. O_NOFOLLOW: a planted link must not
    // create a file elsewhere; O_NONBLOCK: a pipe in its place must not hang.
    const int fd = ::open(lockFile.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0) {
        result.problem = "opening the lock " + quoted(lockFile) + ": " + errorText(errno);
        return result;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        result.problem = "the lock " + quoted(lockFile) + " is not a regular file";
        return result;
    }
    // Polled rather than a blocking flock(): the wait stays bounded without
    // a signal to break it off. Another game holds the lock only for one read
    // and write, a few milliseconds. Counted in polls rather than read off a
    // clock, which would cost the page's download more than the rest of it.
    constexpr long kPollMicroseconds = 5000;
    long pollsLeft = static_cast<long>(wait.count()) * 1000 / kPollMicroseconds;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EINTR) {
            continue;
        }
        if (error == EWOULDBLOCK && pollsLeft-- > 0) {
            ::usleep(kPollMicroseconds);
            continue;
        }
        // A file system without locks (some network ones) cannot lock out
        // another game either: go on unlocked rather than never save.
        if (error == ENOLCK || error == EOPNOTSUPP || error == EINVAL) {
            break;
        }
        ::close(fd);
        result.busy = error == EWOULDBLOCK;
        result.problem = result.busy ? "another game holds its lock " + quoted(lockFile)
                                     : "locking " + quoted(lockFile) + ": " + errorText(error);
        return result;
    }
    result.fd = fd;
    return result;
}

}  // namespace quibbix::atomic_file
