/*
 * Works out where the game's files live: the user's preferences and the leaderboard file beside
 * them, the scenes with app.json, and the desktop module. Each answer comes from an ordered list
 * in which an earlier place wins. Preference folders are judged by their path alone, data folders
 * are probed on disk, and module paths are only listed for the caller to try. Nothing is created
 * here.
 */
#include "host/DataFiles.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace quibbix {

namespace {

// Follows Linux's /proc link to the running binary. An empty path means it could not be read, and
// the callers treat it as "unknown".
std::filesystem::path ownExecutable() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path{} : path;
}

// The home folder the password database gives this process's user.
std::optional<std::string> accountHome() {
    // sysconf gives -1 when the system names no size, so the buffer then starts at 4096 bytes.
    const long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 4096);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the entry did not fit. From 4096 the buffer doubles eight times to reach 1
        // MiB; an entry too large even for that counts as no home.
        if (error == ERANGE && buffer.size() < (1U << 20U)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // A user without an entry is not an error to getpwuid_r: it returns 0 and leaves `found`
        // null.
        if (error != 0 || found == nullptr || found->pw_dir == nullptr) {
            return std::nullopt;
        }
        // Copied into a string because pw_dir points into `buffer`, which is gone after the
        // return.
        return std::string(found->pw_dir);
    }
}

constexpr const char* kDesktopModuleName = "quibbix-desktop.so";

bool isAbsoluteFolder(const char* text) {
    return text != nullptr && std::filesystem::path(text).is_absolute();
}

}  // namespace

std::optional<std::filesystem::path> DataFiles::preferencesFile(std::string& problem) {
    // accountHome is handed over as a function, not called, so the password database is asked only
    // when both variables fail.
    return preferencesFile(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), accountHome, problem);
}

std::optional<std::filesystem::path> DataFiles::preferencesFile(
    const char* xdgDataHome, const char* home, const std::function<std::optional<std::string>()>& accountHome,
    std::string& problem) {
    // With XDG_DATA_HOME=/data the result is /data/quibbix/preferences.json; with only
    // HOME=/home/me it is /home/me/.local/share/quibbix/preferences.json.
    const std::filesystem::path tail = std::filesystem::path("quibbix") / "preferences.json";
    // A relative XDG_DATA_HOME is invalid and ignored, as the XDG rules say.
    if (isAbsoluteFolder(xdgDataHome)) {
        return std::filesystem::path(xdgDataHome) / tail;
    }
    const std::filesystem::path local = std::filesystem::path(".local") / "share" / tail;
    if (isAbsoluteFolder(home)) {
        return std::filesystem::path(home) / local;
    }
    if (const auto account = accountHome(); account && isAbsoluteFolder(account->c_str())) {
        return std::filesystem::path(*account) / local;
    }
    problem =
        "no folder for the preferences: XDG_DATA_HOME and HOME are unset, empty or relative, and the "
        "password database gives no home folder for user " +
        std::to_string(::getuid());
    return std::nullopt;
}

std::vector<std::filesystem::path> DataFiles::candidates(const std::filesystem::path& executable) {
    std::vector<std::filesystem::path> folders;
    if (!executable.empty()) {
        // For /usr/bin/quibbix this gives /usr/share/quibbix, then /usr/bin; the two folders fixed
        // at build time come last.
        const auto bin = executable.parent_path();
        folders.push_back(bin.parent_path() / "share" / "quibbix");
        folders.push_back(bin);
    }
    folders.emplace_back(QUIBBIX_INSTALL_DATADIR);
    folders.emplace_back(QUIBBIX_SOURCE_DIR);
    return folders;
}

std::vector<std::filesystem::path> DataFiles::desktopModules(const std::filesystem::path& executable) {
    const auto self = executable.empty() ? ownExecutable() : executable;
    if (self.empty()) {
        return {};
    }
    const auto bin = self.parent_path();
    return {bin.parent_path() / "lib" / "quibbix" / kDesktopModuleName, bin / kDesktopModuleName};
}

DataFiles DataFiles::find(const std::filesystem::path& executable) {
    const auto self = executable.empty() ? ownExecutable() : executable;
    // An install keeps scenes and app.json side by side; a source tree or a
    // folder beside the binary keeps them under assets/ and config/.
    for (const auto& folder : candidates(self)) {
        // The error_code overloads make an unreadable or missing folder count as "not here"
        // instead of throwing. Scenes and app.json must both be found in one layout, so a folder
        // with only one of them is passed over.
        std::error_code error;
        if (std::filesystem::is_directory(folder / "scenes", error) &&
            std::filesystem::is_regular_file(folder / "app.json", error)) {
            return {folder / "scenes", folder / "app.json"};
        }
        if (std::filesystem::is_directory(folder / "assets" / "scenes", error) &&
            std::filesystem::is_regular_file(folder / "config" / "app.json", error)) {
            return {folder / "assets" / "scenes", folder / "config" / "app.json"};
        }
    }
    // Both paths are empty when no folder fits; the caller has to check for that.
    return {};
}

std::filesystem::path DataFiles::leaderboardFile(const std::filesystem::path& preferencesFile) {
    // Without the empty check, the result would be a bare "leaderboard.json" in the working
    // folder.
    return preferencesFile.empty() ? std::filesystem::path() : preferencesFile.parent_path() / "leaderboard.json";
}

}  // namespace quibbix
