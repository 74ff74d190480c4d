#pragma once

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
class FilePreferenceStore final : public MemoryPreferenceStore {
public:
    // Loads `file`, following a symbolic link to its target. A missing file
    // gives an empty store; a bad one is moved aside to "<file>.corrupt-N",
    // logged once, and the store starts empty. One that cannot be read (no
    // permission, a device) is logged and left alone: the store starts empty
    // and never writes over it. Temporary files of writes cut short by a
    // crash are removed.
    FilePreferenceStore(std::filesystem::path file, Log& log);

    FilePreferenceStore(const FilePreferenceStore&) = delete;
    FilePreferenceStore& operator=(const FilePreferenceStore&) = delete;

    // The values of a preference file's text, all or nothing: any bad entry
    // rejects the whole text with a one-line reason.
    static std::optional<Map> parse(const std::string& text, std::string& problem);

    // $XDG_DATA_HOME/quibbix/preferences.json, else
    // $HOME/.local/share/quibbix/preferences.json.
    static std::filesystem::path defaultPath();

    // End of frame: writes when something changed since the last good write.
    void flushIfDirty();
    // At quit: same rule, named for the caller's intent. False when values
    // are left unsaved; the reason was logged (once per streak of failures).
    bool flush();
    // Why values held in memory are not on disk, or nothing when all are.
    std::optional<std::string> unsaved() const;

    const std::filesystem::path& path() const { return file_; }

private:
    void changed() override { dirty_ = true; }
    void load();
    void leaveAlone(const std::string& problem);
    void removeLeftovers(const std::filesystem::path& target);
    void moveAside(const std::filesystem::path& target, const std::string& problem);
    // The reason on failure, nothing on success.
    std::optional<std::string> write() const;

    std::filesystem::path file_;
    Log& log_;
    bool dirty_ = false;
    // True from a failed write until the next good one, so a lasting fault
    // (full disk, folder blocked) is logged once instead of every frame.
    bool failing_ = false;
    // The reason of the last failed write, until a good one.
    std::string problem_;
    // Set when the file exists but could not be read: it is never written over.
    std::string untouchable_;
};

}  // namespace quibbix
