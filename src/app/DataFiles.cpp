/*
 * Picks the scenes folder and app.json that the program reads. The search starts from the caller's
 * executable path or, if that is empty, the running binary's own, and the first folder holding
 * both wins.
 */
#include "app/DataFiles.h"

#include <system_error>

namespace quibbix {

namespace {

std::filesystem::path ownExecutable() {
    std::error_code error;
    // Linux's link to the running binary. With the error code a failure gives an empty path, not
    // an exception, and the search goes on with the built-in folders.
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path{} : path;
}

}  // namespace

// Order is priority: /usr/bin/quibbix gives /usr/share/quibbix, then /usr/bin, then the two
// compiled-in folders.
std::vector<std::filesystem::path> DataFiles::candidates(const std::filesystem::path& executable) {
    std::vector<std::filesystem::path> folders;
    if (!executable.empty()) {
        const auto bin = executable.parent_path();
        folders.push_back(bin.parent_path() / "share" / "quibbix");
        folders.push_back(bin);
    }
    folders.emplace_back(QUIBBIX_INSTALL_DATADIR);
    folders.emplace_back(QUIBBIX_SOURCE_DIR);
    return folders;
}

DataFiles DataFiles::find(const std::filesystem::path& executable) {
    const auto self = executable.empty() ? ownExecutable() : executable;
    // An install keeps scenes and app.json side by side; a source tree or a
    // folder beside the binary keeps them under assets/ and config/.
    for (const auto& folder : candidates(self)) {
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
    // Both paths are empty when no folder has a complete pair.
    return {};
}

}  // namespace quibbix
