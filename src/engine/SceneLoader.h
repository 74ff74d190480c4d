#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "engine/Reflection.h"
#include "engine/Runtime.h"

namespace quibbix {

// Builds a scene from its JSON file. Nothing becomes live here: a file with
// any fault yields one line naming the file, the object path and the field,
// and no object at all.
class SceneLoader {
public:
    SceneLoader(Runtime& runtime, std::filesystem::path scenesFolder)
        : runtime_(runtime), scenesFolder_(std::move(scenesFolder)) {}

    // A scene name (scenesFolder/NAME.json) or a path to a .json file.
    std::unique_ptr<SceneData> load(const std::string& nameOrFile, std::string& error) const;
    std::unique_ptr<SceneData> parse(const std::string& text, const std::string& fileName, std::string& error) const;
    std::filesystem::path fileFor(const std::string& nameOrFile) const;
    // From now on every loader of the process reads and parses each file
    // under `folder` once: for a server that starts a game per request on a
    // scenes folder that does not change under it. The game reads its files
    // afresh at every load.
    static void keepParsedFiles(const std::filesystem::path& folder);

private:
    std::unique_ptr<SceneData> build(const Json& document, const std::string& fileName, std::string& error) const;

    Runtime& runtime_;
    std::filesystem::path scenesFolder_;
};

}  // namespace quibbix
