#include "services/FilePreferenceStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <system_error>
#include <utility>

namespace quibbix {

namespace fs = std::filesystem;

namespace {

std::string errorText(int error) {
    return std::system_category().message(error);
}

std::string quoted(const fs::path& path) {
    return "\"" + path.string() + "\"";
}

struct ReadResult {
    bool missing = false;
    std::string problem;  // empty when the text was read
    std::string text;
};

ReadResult readWhole(const fs::path& file) {
    ReadResult result;
    // O_NONBLOCK so a FIFO in place of the file cannot hang start-up.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        // ENOTDIR: some folder on the way is a file, so this file cannot exist either.
        if (error == ENOENT || error == ENOTDIR) {
            result.missing = true;
        } else {
            result.problem = "cannot open: " + errorText(error);
        }
        return result;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        result.problem = "cannot stat: " + errorText(errno);
    } else if (!S_ISREG(info.st_mode)) {
        result.problem = "not a regular file";
    } else {
        char buffer[8192];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got > 0) {
                result.text.append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0) {
                break;
            } else if (errno != EINTR) {
                result.problem = "cannot read: " + errorText(errno);
                break;
            }
        }
    }
    ::close(fd);
    return result;
}

// All or nothing: one bad entry rejects the file, so a half-understood file is
// never silently rewritten without its other entries.
std::optional<MemoryPreferenceStore::Map> parsePreferences(const std::string& text, std::string& problem) {
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& error) {
        problem = error.what();
        // Drop the library's "[json.exception.parse_error.101] " tag.
        if (const auto end = problem.find("] "); problem.starts_with("[") && end != std::string::npos) {
            problem.erase(0, end + 2);
        }
        return std::nullopt;
    }
    if (!document.is_object()) {
        problem = std::string("the top level is ") + document.type_name() + ", not an object";
        return std::nullopt;
    }
    constexpr auto lowest = std::numeric_limits<std::int32_t>::min();
    constexpr auto highest = std::numeric_limits<std::int32_t>::max();
    MemoryPreferenceStore::Map values;
    for (const auto& [key, value] : document.items()) {
        if (value.is_string()) {
            values.emplace(key, value.get<std::string>());
        } else if (value.is_number_integer()) {
            // Positive literals parse as unsigned, negative ones as signed.
            const bool fits = value.is_number_unsigned()
                                  ? value.get<std::uint64_t>() <= static_cast<std::uint64_t>(highest)
                                  : value.get<std::int64_t>() >= lowest && value.get<std::int64_t>() <= highest;
            if (!fits) {
                problem = "\"" + key + "\" is " + value.dump() + ", outside the 32-bit integer range";
                return std::nullopt;
            }
            values.emplace(key, static_cast<std::int32_t>(value.get<std::int64_t>()));
        } else {
            problem = "\"" + key + "\" is " + (value.is_number_float() ? "a fractional number" : value.type_name()) +
                      ", not an integer or a string";
            return std::nullopt;
        }
    }
    return values;
}

// Only one game writes this folder, so checking for a free name and then
// renaming is good enough.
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

FilePreferenceStore::FilePreferenceStore(fs::path file, Log& log) : file_(std::move(file)), log_(log) {
    load();
}

fs::path FilePreferenceStore::defaultPath() {
    const fs::path tail = fs::path("quibbix") / "preferences.json";
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) {
        return fs::path(data) / tail;
    }
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : "") / ".local" / "share" / tail;
}

void FilePreferenceStore::flushIfDirty() {
    if (!dirty_) {
        return;
    }
    if (const auto problem = write()) {
        if (!failing_) {
            log_.error("could not save preferences to " + quoted(file_) + ": " + *problem);
            failing_ = true;
        }
        return;  // still dirty: the next flush writes the whole store again
    }
    dirty_ = false;
    failing_ = false;
}

void FilePreferenceStore::flush() {
    flushIfDirty();
}

void FilePreferenceStore::load() {
    ReadResult read = readWhole(file_);
    if (read.missing) {
        return;
    }
    std::string problem = std::move(read.problem);
    if (problem.empty()) {
        if (auto values = parsePreferences(read.text, problem)) {
            replaceAll(std::move(*values));
            return;
        }
    }
    moveAside(problem);
}

void FilePreferenceStore::moveAside(const std::string& problem) {
    const std::string start = "preferences file " + quoted(file_) + " is unusable (" + problem + "); ";
    std::string asideProblem;
    const auto aside = freeAsideName(file_, asideProblem);
    if (aside) {
        std::error_code error;
        fs::rename(file_, *aside, error);
        if (!error) {
            log_.error(start + "moved it aside to " + quoted(*aside) + ", starting with empty preferences");
            return;
        }
        asideProblem = "cannot rename it to " + quoted(*aside) + ": " + error.message();
    }
    log_.error(start + asideProblem + "; starting with empty preferences");
}

std::optional<std::string> FilePreferenceStore::write() const {
    const fs::path folder = file_.parent_path();
    if (!folder.empty()) {
        std::error_code error;
        fs::create_directories(folder, error);
        if (error) {
            return "creating folder " + quoted(folder) + ": " + error.message();
        }
    }
    // Strings are written as given; bytes that are not UTF-8 become U+FFFD
    // rather than making every later write fail.
    const std::string content = toJson().dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";

    // The temporary file sits beside the real one so the rename stays on one file system.
    std::string temporary = file_.string() + ".tmp-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return "creating a temporary file beside it: " + errorText(errno);
    }
    auto discard = [&temporary](std::string problem) {
        ::unlink(temporary.c_str());
        return problem;
    };
    if (auto problem = writeAndSync(fd, content)) {
        ::close(fd);
        return discard(*problem);
    }
    // close() is not retried either: after a failure the descriptor state is unspecified.
    if (::close(fd) != 0) {
        return discard("closing: " + errorText(errno));
    }
    if (::rename(temporary.c_str(), file_.c_str()) != 0) {
        return discard("replacing the file: " + errorText(errno));
    }
    // Makes the rename itself durable.
    return syncFolder(folder.empty() ? fs::path(".") : folder);
}

}  // namespace quibbix
