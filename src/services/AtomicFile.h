#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quibbix {

// The file handling the game's own data files share (the preferences, the
// desktop leaderboard): whole reads that never hang, atomic replacement, a
// free name to move a bad file aside to, and a lock beside a file.
namespace atomic_file {

struct ReadResult {
    bool missing = false;
    // The file is there but could not be read: nothing is known about its
    // content, so it must be left as it is.
    bool unreadable = false;
    // Set when the file was read but cannot hold data (a folder).
    std::string problem;
    std::string text;
};

// O_NONBLOCK, so a FIFO in place of the file cannot hang the game. A file
// of more than `largest` bytes is not read: its size is checked on the
// opened file first (a sparse file can claim any size), and the read stops
// past the limit; `problem` says so, as for any file that cannot hold data.
ReadResult readWhole(const std::filesystem::path& file, std::size_t largest);

// "<file>.corrupt-N" for the first N not taken. Call it under the file's
// lock: no other game renames there, so checking then renaming is enough.
std::optional<std::filesystem::path> freeAsideName(const std::filesystem::path& file, std::string& problem);

// Replaces `target` with `content` atomically: a temporary file beside it is
// written and fsynced, renamed over it, and the folder fsynced, so a crash
// leaves either the old or the new file. The reason on failure, which leaves
// the old file whole; a failed fsync is never retried on the same descriptor.
std::optional<std::string> replaceFile(const std::filesystem::path& target, const std::string& content);
// A temporary file replaceFile() left behind when it was cut short.
bool isTemporaryOf(const std::string& name, const std::string& base);
// Removes the temporary files of `target` that writes cut short left beside
// it, and says how many. Call it under the file's lock: a write in flight
// holds the lock too.
int removeTemporaries(const std::filesystem::path& target);

// "<target>.lock".
std::filesystem::path lockFileOf(const std::filesystem::path& target);

struct LockAttempt {
    int fd = -1;
    // Another process holds it.
    bool busy = false;
    std::string problem;
};

// flock() on "<target>.lock": the kernel drops the lock when the process ends,
// however it ends, so a killed game never blocks the next start. The lock
// file stays when the game ends: removing it would let a later start lock a
// new file while an older game still holds the removed one. While another
// process holds it, tries again for up to `wait` before saying it is busy.
LockAttempt lockBeside(const std::filesystem::path& target,
                       std::chrono::milliseconds wait = std::chrono::milliseconds(0));

std::string errorText(int error);

}  // namespace atomic_file

}  // namespace quibbix
