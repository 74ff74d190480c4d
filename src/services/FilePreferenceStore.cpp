#include "services/FilePreferenceStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <system_error>
#include <utility>

#include "engine/JsonInput.h"
#include "services/AtomicFile.h"

namespace quibbix {

namespace fs = std::filesystem;
using atomic_file::errorText;
using atomic_file::freeAsideName;
using atomic_file::LockAttempt;
using atomic_file::lockBeside;
using atomic_file::lockFileOf;
using atomic_file::ReadResult;
using atomic_file::readWhole;

namespace {

std::string quoted(const fs::path& path) {
    return quotedName(path.string(), 4096);
}

// All or nothing: one bad entry rejects the file, so a half-understood file is
// never silently rewritten without its other entries.
std::optional<MemoryPreferenceStore::Map> parsePreferences(const std::string& text, std::string& problem) {
    if (text.size() > FilePreferenceStore::kLargestFile) {
        problem = std::to_string(text.size()) + " bytes, more than the " +
                  std::to_string(FilePreferenceStore::kLargestFile) + " it may hold";
        return std::nullopt;
    }
    auto parsed = parseJson(text, problem);
    if (!parsed) {
        return std::nullopt;
    }
    const nlohmann::json& document = *parsed;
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
                problem = quotedName(key) + " is " + jsonPreview(value) + ", outside the 32-bit integer range";
                return std::nullopt;
            }
            values.emplace(key, static_cast<std::int32_t>(value.get<std::int64_t>()));
        } else {
            problem = quotedName(key) + " is " + (value.is_number_float() ? "a fractional number" : value.type_name()) +
                      ", not an integer or a string";
            return std::nullopt;
        }
    }
    return values;
}

// Where the preferences really live: a symbolic link is followed to its
// target (which need not exist yet), so writes replace the target and keep
// the link.
std::optional<fs::path> followLinks(fs::path path, std::string& problem) {
    // As many hops as the kernel itself follows before giving up.
    constexpr int kMaxHops = 40;
    for (int hop = 0; hop < kMaxHops; ++hop) {
        std::error_code error;
        const auto status = fs::symlink_status(path, error);
        // A missing path is not a symlink either, so it is returned as the place to create the
        // file. A failed status check is also returned here, leaving the later read or write to
        // report it.
        if (status.type() != fs::file_type::symlink) {
            return path;
        }
        const fs::path target = fs::read_symlink(path, error);
        if (error) {
            problem = "cannot read the link " + quoted(path) + ": " + error.message();
            return std::nullopt;
        }
        // A relative target counts from the link's own folder, not the working directory:
        // /a/prefs.json pointing to ../b/p.json becomes /a/../b/p.json.
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    // A link that leads back to itself ends here instead of looping forever.
    problem = "cannot follow " + quoted(path) + ": " + errorText(ELOOP);
    return std::nullopt;
}

}  // namespace

FilePreferenceStore::FilePreferenceStore(fs::path file, Log& log) : file_(std::move(file)), log_(log) {
    load();
}

// Closing the descriptor gives up the lock. Nothing is saved here, so flush() has to run before
// destruction if changes are to be kept.
FilePreferenceStore::~FilePreferenceStore() {
    if (lockFd_ >= 0) {
        ::close(lockFd_);
    }
}

std::optional<MemoryPreferenceStore::Map> FilePreferenceStore::parse(const std::string& text, std::string& problem) {
    return parsePreferences(text, problem);
}

void FilePreferenceStore::flushIfDirty(double now) {
    // The time is stored before the early return, so that a later flush(), which gets no time of
    // its own, still sets its retry from the latest frame.
    now_ = now;
    if (!dirty_ || !untouchable_.empty() || inUse_ || (failures_ > 0 && now < retryAt_)) {
        return;
    }
    attemptWrite();
}

// Tells how long the caller may idle before a write is due. Infinity means no write is coming,
// either because nothing changed or because writing is blocked; with retryAt_ at 11.0 and now at
// 10.25 the answer is 0.75.
double FilePreferenceStore::idleSeconds(double now) const {
    if (!dirty_ || !untouchable_.empty() || inUse_) {
        return std::numeric_limits<double>::infinity();
    }
    return failures_ > 0 ? std::max(0.0, retryAt_ - now) : 0.0;
}

void FilePreferenceStore::attemptWrite() {
    constexpr double kFirstWait = 1.0;
    constexpr double kLongestWait = 30.0;
    if (const auto problem = write()) {
        problem_ = *problem;
        if (failures_ == 0) {
            log_.error("could not save preferences to " + quoted(file_) + ": " + *problem);
        }
        ++failures_;
        // Successive failures wait 1, 2, 4, 8, 16 and then 30 seconds, as the doubled 32 is
        // capped. Success resets failures_, which makes the next streak start at 1 again.
        backOff_ = failures_ == 1 ? kFirstWait : std::min(backOff_ * 2.0, kLongestWait);
        retryAt_ = now_ + backOff_;
        return;  // still dirty: the next try writes the whole store again
    }
    dirty_ = false;
    failures_ = 0;
    problem_.clear();
}

bool FilePreferenceStore::flush() {
    if (inUse_) {
        return !dirty_;
    }
    // The empty problem_ check keeps a second flush() from logging the same loss again.
    if (dirty_ && !untouchable_.empty() && problem_.empty()) {
        // Said once, at the end, when there was something to lose.
        problem_ = "the file could not be read at start (" + untouchable_ + "), so it was left as it is";
        log_.error("could not save preferences to " + quoted(file_) + ": " + problem_);
    }
    // The retry wait is not consulted here, unlike in flushIfDirty().
    if (dirty_ && untouchable_.empty()) {
        attemptWrite();
    }
    return !dirty_;
}

std::optional<std::string> FilePreferenceStore::unsaved() const {
    if (!dirty_) {
        return std::nullopt;
    }
    // The store can be dirty before any write was tried, and then there is no recorded reason to
    // show.
    return "could not save preferences to " + quoted(file_) + ": " +
           (problem_.empty() ? std::string("not written yet") : problem_);
}

void FilePreferenceStore::load() {
    std::string problem;
    const auto target = followLinks(file_, problem);
    if (!target) {
        leaveAlone(problem);
        return;
    }
    // A file that cannot be read is never written, so it needs no lock.
    // Anything else is read again under the lock: another game may have
    // replaced it in between.
    if (const ReadResult probe = readWhole(*target, kLargestFile); probe.unreadable) {
        leaveAlone(probe.problem);
        return;
    }
    LockAttempt lock = lockBeside(*target);
    if (lock.busy) {
        inUse_ = "preferences file " + quoted(file_) + " is in use by another game (its lock " +
                 quoted(lockFileOf(*target)) + " is held)";
        return;
    }
    // Without a lock yet (no folder, a read-only one) it is taken before the first write.
    if (lock.fd >= 0) {
        lockFd_ = lock.fd;
        lockedTarget_ = *target;
    }
    removeLeftovers(*target);
    ReadResult read = readWhole(*target, kLargestFile);
    if (read.missing) {
        return;
    }
    if (read.unreadable) {
        leaveAlone(read.problem);
        return;
    }
    problem = std::move(read.problem);
    if (problem.empty()) {
        if (auto values = parsePreferences(read.text, problem)) {
            replaceAll(std::move(*values));
            return;
        }
    }
    moveAside(*target, problem);
}

void FilePreferenceStore::leaveAlone(const std::string& problem) {
    // A non-empty reason is what blocks writing: flushIfDirty(), idleSeconds() and flush() each
    // test it.
    untouchable_ = problem;
    log_.error("preferences file " + quoted(file_) + " cannot be read (" + problem +
               "); it is left as it is and nothing is saved this run; starting with empty preferences");
}

void FilePreferenceStore::removeLeftovers(const fs::path& target) {
    // A write killed between creating its temporary file and renaming it
    // leaves the file behind; only this store's own pattern is touched.
    if (const int removed = atomic_file::removeTemporaries(target); removed > 0) {
        log_.info("removed " + std::to_string(removed) + " unfinished preference write(s) beside " + quoted(target));
    }
}

void FilePreferenceStore::moveAside(const fs::path& target, const std::string& problem) {
    const std::string start = "preferences file " + quoted(target) + " is unusable (" + problem + "); ";
    std::string asideProblem;
    const auto aside = freeAsideName(target, asideProblem);
    if (aside) {
        std::error_code error;
        fs::rename(target, *aside, error);
        if (!error) {
            log_.error(start + "moved it aside to " + quoted(*aside) + ", starting with empty preferences");
            return;
        }
        asideProblem = "cannot rename it to " + quoted(*aside) + ": " + error.message();
    }
    log_.error(start + asideProblem + "; starting with empty preferences");
}

// Makes sure the lock held is the one for this target, returning the reason if it cannot be had.
// The target can differ from the one at start when the link was pointed elsewhere meanwhile.
std::optional<std::string> FilePreferenceStore::holdLockFor(const fs::path& target) {
    if (lockFd_ >= 0 && lockedTarget_ == target) {
        return std::nullopt;
    }
    LockAttempt lock = lockBeside(target);
    if (lock.fd < 0) {
        return lock.problem;
    }
    // The old lock is released only once the new one is held, so a failed attempt leaves lockFd_
    // and lockedTarget_ describing the same file as before.
    if (lockFd_ >= 0) {
        ::close(lockFd_);
    }
    lockFd_ = lock.fd;
    lockedTarget_ = target;
    return std::nullopt;
}

std::optional<std::string> FilePreferenceStore::write() {
    ++attempts_;
    std::string problem;
    const auto target = followLinks(file_, problem);
    if (!target) {
        return problem;
    }
    const fs::path folder = target->parent_path();
    if (!folder.empty()) {
        std::error_code error;
        fs::create_directories(folder, error);
        if (error) {
            return "creating folder " + quoted(folder) + ": " + error.message();
        }
    }
    if (auto lockProblem = holdLockFor(*target)) {
        return lockProblem;
    }
    // Strings are written as given; bytes that are not UTF-8 become U+FFFD
    // rather than making every later write fail.
    const nlohmann::json values = toJson();
    std::string content = values.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    // Indenting may take a file that was read past the limit; written
    // compact it is never larger than the text it was read from.
    if (content.size() > kLargestFile) {
        content = values.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    if (content.size() > kLargestFile) {
        return "the preferences take " + std::to_string(content.size()) + " bytes, more than the " +
               std::to_string(kLargestFile) + " a preference file may hold";
    }
    return atomic_file::replaceFile(*target, content);
}

}  // namespace quibbix
