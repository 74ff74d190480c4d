#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/Log.h"
#include "services/MemoryPreferenceStore.h"

namespace quibbix {

// Preferences kept in a JSON file: {"MUSIC": 1, "GAMETYPE": "AnswerGameType"}.
// Sets only mark the store dirty; the engine flushes once at the end of each
// frame and at quit, so a burst of sets costs one write. Every write replaces
// the whole file atomically, so a crash leaves either the old or the new file.
// One game at a time: the store holds an advisory lock on "<file>.lock" beside
// the (link-resolved) file for as long as it lives.
class FilePreferenceStore final : public MemoryPreferenceStore {
public:
    // Loads `file`, following a symbolic link to its target. A missing file
    // gives an empty store; a bad one is moved aside to "<file>.corrupt-N",
    // logged once, and the store starts empty. One that cannot be read (no
    // permission, a device) is logged and left alone: the store starts empty
    // and never writes over it. Temporary files of writes cut short by a
    // crash are removed. When another game holds the lock, nothing is read,
    // removed or written, and inUse() says so.
    FilePreferenceStore(std::filesystem::path file, Log& log);

    // Far beyond what the game keeps (a few short values); a larger file is
    // not read but moved aside, and the store never writes one.
    static constexpr std::size_t kLargestFile = 1U << 20U;
    ~FilePreferenceStore() override;

    FilePreferenceStore(const FilePreferenceStore&) = delete;
    FilePreferenceStore& operator=(const FilePreferenceStore&) = delete;

    // The values of a preference file's text, all or nothing: any bad entry
    // rejects the whole text with a one-line reason, as does a text of more
    // than kLargestFile bytes.
    static std::optional<Map> parse(const std::string& text, std::string& problem);

    // One line when another game holds the file: this store must not be used.
    const std::optional<std::string>& inUse() const { return inUse_; }

    // End of the frame at frame time `now` (seconds): writes when something
    // changed since the last good write. After a failed write the next try
    // waits 1 s, then 2, 4, ... up to 30 s, so a lasting fault costs one try
    // now and then instead of a synced write every frame.
    void flushIfDirty(double now) override;
    double idleSeconds(double now) const override;
    // At quit: one more try, whatever the wait. False when values are left
    // unsaved; the reason was logged (once per streak of failures).
    bool flush() override;
    // Why values held in memory are not on disk, or nothing when all are.
    std::optional<std::string> unsaved() const override;
    // Writes tried so far, good or failed.
    std::uint64_t attempts() const override { return attempts_; }

    const std::filesystem::path& path() const { return file_; }

private:
    void changed() override { dirty_ = true; }
    void load();
    void leaveAlone(const std::string& problem);
    void removeLeftovers(const std::filesystem::path& target);
    void moveAside(const std::filesystem::path& target, const std::string& problem);
    void attemptWrite();
    // The reason on failure, nothing on success.
    std::optional<std::string> write();
    std::optional<std::string> holdLockFor(const std::filesystem::path& target);

    std::filesystem::path file_;
    Log& log_;
    bool dirty_ = false;
    // Failed writes since the last good one: a lasting fault (full disk,
    // folder blocked) is logged once per streak, not at every try.
    int failures_ = 0;
    double backOff_ = 0.0;
    double retryAt_ = 0.0;
    // The frame time of the latest flushIfDirty(), which the quit's try counts from.
    double now_ = 0.0;
    std::uint64_t attempts_ = 0;
    // The reason of the last failed write, until a good one.
    std::string problem_;
    // Set when the file exists but could not be read: it is never written over.
    std::string untouchable_;
    std::optional<std::string> inUse_;
    // The lock and the file it guards; -1 until taken (at start, or before
    // the first write when the folder did not exist yet).
    int lockFd_ = -1;
    std::filesystem::path lockedTarget_;
};

}  // namespace quibbix
